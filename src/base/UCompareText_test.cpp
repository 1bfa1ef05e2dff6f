#include "base/UCompareText.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(CompareText, TableOfCases)
{
    struct
    {
        std::u16string_view a, b;
        int expected;
    } const cases[] = {
        {u"abc", u"ABC", 0},
        {u"ab", u"abc", -1},
        {u"", u"a", -1},
        {u"", u"", 0},
        {u"b", u"A", 1},
        {u"a_", u"A^", 1}, // '_' 0x5F > '^' 0x5E
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", 0},
        {u"\u00E9", u"f", -1},
        {u"\u00E9a", u"\u00C9ab", -1}, // equal over the common length: shorter first
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Sign(CompareTextNoCase(c.a, c.b)), c.expected);
        EXPECT_EQ(Sign(CompareTextNoCase(c.b, c.a)), -c.expected);
    }
}

TEST(CompareText, SameTextNeedsSameLength)
{
    EXPECT_TRUE(SameTextNoCase(u"Read Me.TXT", u"read me.txt"));
    EXPECT_TRUE(SameTextNoCase(u"\u00C5ngstr\u00F6m", u"\u00E5NGSTR\u00D6M"));
    EXPECT_FALSE(SameTextNoCase(u"abc", u"abcd"));
    EXPECT_FALSE(SameTextNoCase(u"\u00E9", u"e"));
}

} // namespace
} // namespace qvb
