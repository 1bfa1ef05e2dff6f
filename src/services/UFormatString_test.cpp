/*
 * Checks FormatString against worked cases: plain and indexed directives, width, "-" and
 * precision, the hex and unsigned kinds, the smallest int64 and non-ASCII text. Then it checks
 * that each malformed format raises EConvertError with its message.
 */
#include "base/UExceptions.h"
#include "services/UFormatString.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(FormatString, FillsDirectives)
{
    EXPECT_EQ(FormatString(u"Line index out of bound (%d)", {-3}), u"Line index out of bound (-3)");
    EXPECT_EQ(FormatString(u"%.1f k", {1.55}), u"1.6 k");
    EXPECT_EQ(FormatString(u"%.2f M|%f", {2.25, 1.0}), u"2.25 M|1.00");
    EXPECT_EQ(FormatString(u"%1:s then %0:s, %s again", {u"a", u"b"}), u"b then a, b again");
    EXPECT_THROW(FormatString(u"%2:s", {u"a", u"b"}), EConvertError);
    EXPECT_EQ(FormatString(u"[%5d|%-4s|%.2s|%.3d|%03d]", {42, u"ab", u"xyz", 7, 7}),
              u"[   42|ab  |xy|007|  7]"); // zeros come from the precision
    EXPECT_EQ(FormatString(u"%x %u %%", {255, 3}), u"FF 3 %");
    EXPECT_EQ(FormatString(u"%d", {static_cast<long long>(INT64_MIN)}), u"-9223372036854775808");
    EXPECT_EQ(FormatString(u"%s \u00E9t\u00E9", {u"\u00C9"}), u"\u00C9 \u00E9t\u00E9");
}

TEST(FormatString, RejectsBadFormats)
{
    // With one text argument each fails in its own way: a kind mismatch, a missing second
    // argument, an unknown kind, a format ending at "%", and a width over the limit.
    for (const std::u16string_view format : {u"%d", u"%s %s", u"%q", u"%", u"%99999d"}) {
        EXPECT_THROW(FormatString(format, {u"one"}), EConvertError) << format.size();
    }
    try {
        FormatString(u"%d", {u"x"});
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
}

} // namespace
} // namespace qvb
