#include "base/UExceptions.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(Exceptions, ReportsShowTheCauseAfterTheMessage)
{
    EXPECT_EQ(ErrorText(Exception("UCL decompression failed")), "UCL decompression failed");
    EXPECT_EQ(ErrorText(Exception("UCL decompression failed", "decoded 10 bytes, stated 12")),
              "UCL decompression failed: decoded 10 bytes, stated 12");
    EXPECT_EQ(ErrorText(std::runtime_error("not ours")), "not ours");

    // the cause survives copying and catching by a base type
    try {
        throw EReadError(EReadError::kMessage, "the header is cut short");
    } catch (const std::exception &e) {
        EXPECT_EQ(ErrorText(e), "Stream read error: the header is cut short");
    }
    const EAssertionFailed original(EAssertionFailed::kMessage, "why");
    const EAssertionFailed copy = original;
    EXPECT_EQ(copy.Cause(), "why");
    EXPECT_STREQ(copy.what(), "Assertion failure");
    EXPECT_EQ(EReadError().Cause(), "");
}

} // namespace
} // namespace qvb
