/*
 * Table tests for FormatByteSize: each unit range at its lower and upper limits, including the
 * int64 extremes whose magnitude does not fit int64_t, exact halves rounding away from zero with
 * their carries, and the suffix appended unchanged.
 */
#include "ui/UStrings.h"

#include <gtest/gtest.h>
#include <limits>

namespace qvb {
namespace {

TEST(FormatByteSize, EveryRangeAndItsLimits)
{
    struct
    {
        std::int64_t size;
        std::u16string_view expected;
    } const cases[] = {
        {0, u"0 B"},
        {512, u"512 B"},
        {1023, u"1023 B"},
        {-1023, u"-1023 B"},
        {1024, u"1.0 kB"},
        {1536, u"1.5 kB"},
        {-1536, u"-1.5 kB"},
        {-2048, u"-2.0 kB"},
        {1048575, u"1024.0 kB"}, // rounds up but stays below the next limit
        {1048576, u"1.00 MB"},
        {2359296, u"2.25 MB"},
        {1073741823, u"1024.00 MB"},
        {1073741824, u"1.00 GB"},
        {1099511627775, u"1024.00 GB"},
        {1099511627776, u"1.000 TB"},
        {std::numeric_limits<std::int64_t>::max(), u"8388608.000 TB"},
        {std::numeric_limits<std::int64_t>::min(), u"-8388608.000 TB"},
    };
    // Streaming c.size names the failing size.
    for (const auto &c : cases)
        EXPECT_EQ(FormatByteSize(c.size, u"B"), c.expected) << c.size;
}

TEST(FormatByteSize, ExactHalvesRoundAwayFromZero)
{
    // 1280 / 1024 is exactly 1.25, 1029 / 1024 = 1.0048828125 (no half)
    EXPECT_EQ(FormatByteSize(1280, u"B"), u"1.3 kB");
    EXPECT_EQ(FormatByteSize(-1280, u"B"), u"-1.3 kB");
    EXPECT_EQ(FormatByteSize(1029, u"B"), u"1.0 kB");
    // 1179648 / 2^20 is exactly 1.125; 10239 / 1024 = 9.999... carries into the integer part
    EXPECT_EQ(FormatByteSize(1179648, u"B"), u"1.13 MB");
    // 10239 / 1024 is 9.999..., so rounding to one decimal carries through the integer part and
    // gives 10.0.
    EXPECT_EQ(FormatByteSize(10239, u"B"), u"10.0 kB");
}

TEST(FormatByteSize, SuffixIsAppendedAsGiven)
{
    // An empty suffix still leaves the space that follows the number in the byte range.
    EXPECT_EQ(FormatByteSize(5, u""), u"5 ");
    EXPECT_EQ(FormatByteSize(2048, u"o"), u"2.0 ko");
}

} // namespace
} // namespace qvb
