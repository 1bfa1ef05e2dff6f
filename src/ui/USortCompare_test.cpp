#include "ui/UParseText.h"
#include "ui/USortCompare.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>

namespace qvb {
namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

TEST(CompareText, CaseAndLength)
{
    EXPECT_EQ(CompareText(u"abc", u"ABC"), 0);
    EXPECT_LT(CompareText(u"ab", u"abc"), 0);
    EXPECT_LT(CompareText(u"", u"ab"), 0);
    EXPECT_LT(CompareText(u"", u"ABC"), 0);
    EXPECT_EQ(CompareText(u"", u""), 0);
}

TEST(VersionText, RecognisesAndCompares)
{
    struct
    {
        std::u16string_view text;
        bool isVersion;
    } const kinds[] = {
        {u"v1.2.3", true}, {u"1.2", true},           {u"10", true},    {u"v", false},
        {u"", false},      {u"v1..2", false},        {u"v1.a", false}, {u"vv1", false},
        {u"v1.2.", false}, {u"v99999999999", false}, {u"v1.-2", false}};
    for (const auto &c : kinds)
        EXPECT_EQ(IsVersionText(c.text), c.isVersion) << Narrow(c.text);

    struct
    {
        std::u16string_view a, b;
        int expected;
    } const orders[] = {{u"v1.9", u"v1.10", -1},
                        {u"v1.2", u"v1.2.0", -1},
                        {u"v2", u"v1.9.9", 1},
                        {u"v3.04", u"v3.4", 0},
                        {u"v1.x", u"v1.0", -1}}; // an unreadable group counts -1
    for (const auto &c : orders) {
        EXPECT_EQ(Sign(CompareVersionTexts(c.a, c.b)), c.expected) << Narrow(c.a);
        EXPECT_EQ(Sign(CompareVersionTexts(c.b, c.a)), -c.expected) << Narrow(c.a);
    }
}

TEST(CompareSmartText, TableOfCases)
{
    // dates in the process's own order and separators
    const TDateTimeFormat &format = ProcessDateTimeFormat();
    const auto date = [&](std::u16string_view y, std::u16string_view m, std::u16string_view d) {
        const std::u16string sep(1, format.DateSeparator);
        switch (format.DateOrder) {
        case doDMY:
            return std::u16string(d) + sep + std::u16string(m) + sep + std::u16string(y);
        case doYMD:
            return std::u16string(y) + sep + std::u16string(m) + sep + std::u16string(d);
        default:
            return std::u16string(m) + sep + std::u16string(d) + sep + std::u16string(y);
        }
    };
    // built by appending: "literal" + string trips a false -Wrestrict in g++ 12
    std::u16string time = u"9";
    time += format.TimeSeparator;
    time += u"05";
    std::u16string laterTime = u"10";
    laterTime += format.TimeSeparator;
    laterTime += u"00";
    struct
    {
        std::u16string a, b;
        int expected;
    } const cases[] = {
        {u"9.5 kB", u"10.0 kB", -1},
        {u"36.6 %", u"100.0 %", -1},
        {u"1.00 MB", u"1.0 MB", 0},
        {u"File10", u"file9", -1}, // text: the digit 1 before the digit 9
        {u"v1.9", u"v1.10", -1},   // versions
        {u"v1.10", u"V1.9", -1},   // "V" is no version prefix: text order
        {u"1.9", u"1.10", 1},      // plain numbers, not versions
        {date(u"2023", u"12", u"31"), date(u"2024", u"01", u"02"), -1}, // as text: the other way
        {date(u"2024", u"01", u"02"), date(u"2024", u"1", u"2"), 0},
        {time, laterTime, -1},
        {u"abc", u"10", 1},
        {u"", u"0", -1},
        {u"Readme", u"README", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Sign(CompareSmartText(c.a, c.b)), c.expected)
            << Narrow(c.a) << " " << Narrow(c.b);
        EXPECT_EQ(Sign(CompareSmartText(c.b, c.a)), -c.expected)
            << Narrow(c.a) << " " << Narrow(c.b);
    }
}

TEST(CompareSmartText, KeysGiveTheSameOrder)
{
    const std::u16string_view texts[] = {
        u"9.5 kB", u"10.0 kB",    u"",           u"v1.9", u"v1.10", u"V1.9",
        u"1.9",    u"01/02/2024", u"12/31/2023", u"9:05", u"10:00", u"abc",
        u"ABC",    u"File10",     u"file9",      u"-3e2", u"1,5",   u"\u00E9t\u00E9",
        u"v",      u"v1..2",      u"12abc",      u"."};
    for (const auto a : texts) {
        for (const auto b : texts) {
            EXPECT_EQ(Sign(CompareSmartTextKeys(MakeSmartTextKey(a), MakeSmartTextKey(b))),
                      Sign(CompareSmartText(a, b)))
                << Narrow(a) << " " << Narrow(b);
        }
    }
}

TEST(MergeSortStable, MatchesStableSortWithTiesKeptInBothDirections)
{
    std::mt19937 random(7);
    for (std::size_t size = 0; size < 70; ++size) {
        std::vector<std::pair<int, std::size_t>> items;
        for (std::size_t i = 0; i < size; ++i)
            items.emplace_back(static_cast<int>(random() % 5), i);
        const auto byKey = [](const auto &a, const auto &b) {
            return (a.first > b.first) - (a.first < b.first);
        };

        auto ascending = items;
        MergeSortStable(ascending, byKey, false);
        auto expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        EXPECT_EQ(ascending, expected) << size;

        auto descending = items;
        MergeSortStable(descending, byKey, true);
        expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        EXPECT_EQ(descending, expected) << size;
    }
}

TEST(MergeSortStable, TakesRightOnlyOnStrictOrder)
{
    // a comparison that calls everything equal leaves the order as it was
    std::vector<int> items = {5, 3, 9, 1, 7};
    MergeSortStable(
        items, [](int, int) { return 0; }, false);
    EXPECT_EQ(items, (std::vector<int>{5, 3, 9, 1, 7}));
    MergeSortStable(
        items, [](int, int) { return 0; }, true);
    EXPECT_EQ(items, (std::vector<int>{5, 3, 9, 1, 7}));
}

} // namespace
} // namespace qvb
