#include "base/UText.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(Text, Utf8RoundTripsThroughUtf16)
{
    const std::string samples[] = {"", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC",
                                   "\xF0\x9F\x98\x80 smile"};
    for (const std::string &s : samples)
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

TEST(Text, UnpairedSurrogateBecomesReplacementCharacter)
{
    const std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD");
}

TEST(Text, StrictUtf8RejectsInvalidSequences)
{
    std::u16string out;
    EXPECT_TRUE(TryUtf8ToUtf16("caf\xC3\xA9", out));
    EXPECT_EQ(out, u"café");
    for (const char *bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(TryUtf8ToUtf16(bad, out)) << bad;
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
}

TEST(Text, Windows1252BothWays)
{
    EXPECT_EQ(AnsiToUtf16("\x80\x81\x8D\x8F\x90\x9D\x9F\xE9"),
              u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00E9");
    // every byte survives the round trip
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
    // characters outside the code page become "?"; a surrogate pair is one character
    EXPECT_EQ(Utf16ToAnsi(u"a\u0100\U0001F600\u0080z"), "a???z");
}

} // namespace
} // namespace qvb
