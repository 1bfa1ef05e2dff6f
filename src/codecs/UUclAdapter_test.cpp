#include "base/UTestData.h"
#include "codecs/UUclAdapter.h"

#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

std::string Text(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "record " + std::to_string(i % 73) + " holds " + std::to_string(i % 11) + "\n";
    text.resize(size);
    return text;
}

std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

TEST(UclAdapter, PayloadForms)
{
    EXPECT_EQ(UclCompress("", 9), "");
    const std::string noise = Noise(1000, 1);
    EXPECT_EQ(UclCompress(noise, 9), Le32(0) + noise);
    EXPECT_EQ(UclDecompress(Le32(0) + noise), noise);
    EXPECT_EQ(UclDecompress(Le32(0)), "");
    EXPECT_EQ(UclDecompress("abc"), "");

    const std::string text = Text(100000);
    for (const int level : {3, 9}) {
        const std::string payload = UclCompress(text, level);
        EXPECT_EQ(payload.substr(0, 4), Le32(100000));
        EXPECT_LT(payload.size(), text.size() / 4);
        EXPECT_EQ(UclDecompress(payload), text);
    }
    EXPECT_NE(UclCompress(text, 3), UclCompress(text, 9));
}

TEST(UclAdapter, DamagedPayloadsGiveNothing)
{
    const std::string text = Text(100);
    const std::string payload = UclCompress(text, 9);
    ASSERT_EQ(payload.substr(0, 4), Le32(100));

    // the stream decodes to 100 bytes, not the 99 or 101 stated
    EXPECT_EQ(UclDecompress(Le32(99) + payload.substr(4)), "");
    EXPECT_EQ(UclDecompress(Le32(101) + payload.substr(4)), "");
    // a stated length that the stream could never produce is refused before allocating
    EXPECT_EQ(UclDecompress(Le32(0xFFFFFFFF) + "0123456789"), "");
    EXPECT_EQ(UclDecompress(Le32(5) + ""), "");
    // the caller's limit
    EXPECT_EQ(UclDecompress(payload, 99), "");
    EXPECT_EQ(UclDecompress(payload, 100), text);

    for (std::size_t cut = 4; cut < payload.size(); ++cut)
        EXPECT_EQ(UclDecompress(payload.substr(0, cut)), "") << cut;
    EXPECT_EQ(UclDecompress(payload + "x"), ""); // input left after the end marker
    for (std::size_t at = 4; at < payload.size(); ++at) {
        std::string damaged = payload;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        const std::string out = UclDecompress(damaged); // stays inside its buffers
        EXPECT_TRUE(out.empty() || out.size() == 100u);
    }
}

} // namespace
} // namespace qvb
