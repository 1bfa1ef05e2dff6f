#include "base/UExceptions.h"
#include "ui/UParseText.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(TryParseNumber, TableOfCases)
{
    struct
    {
        std::u16string_view text;
        bool ok;
        double value;
    } const cases[] = {
        {u"1,5", true, 1.5},
        {u"  -3e2", true, -300},
        {u"12abc", false, 0},
        {u".", false, 0},
        {u"12.3 kB", true, 12.3},
        {u"36.6 %", true, 36.6},
        {u"\t+.5", true, 0.5},
        {u"7.", true, 7},
        {u"5\r\n", true, 5},
        {u"1 e5", true, 1},
        {u"00012.50", true, 12.5},
        {u"1e0005", true, 1e5},
        {u"2.5E-3", true, 0.0025},
        {u"3.14159265358979323846", true, 3.141592653589793},
        {u"123456789012345678901", true, 1.2345678901234568e20},
        {u"1e308", true, 1e308},
        {u"9e-400", true, 0},
        {u"", false, 0},
        {u"+", false, 0},
        {u"-", false, 0},
        {u"1e", false, 0},
        {u"1e+", false, 0},
        {u"1e1000", false, 0}, // four exponent digits
        {u"1e309", false, 0},  // beyond the double range
        {u"1,234.5", false, 0},
        {u"12\u00A0kB", false, 0}, // only space, tab, CR and LF end a number
        {u"--1", false, 0},
    };
    for (const auto &c : cases) {
        double value = -1;
        const std::u16string text(c.text);
        EXPECT_EQ(TryParseNumber(c.text, value), c.ok) << std::string(text.begin(), text.end());
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << std::string(text.begin(), text.end());
        }
    }
}

TEST(TryParseNumber, StrToFloatNamesTheText)
{
    EXPECT_EQ(StrToFloat(u" 2,5 kB"), 2.5);
    try {
        StrToFloat(u"12abc");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Invalid floating point value: \"12abc\"");
    }
}

TEST(DateTimeFormat, FromLocalePatterns)
{
    struct
    {
        const char *date;
        const char *time;
        char16_t dateSeparator;
        char16_t timeSeparator;
        TDateOrder order;
    } const cases[] = {
        {"%m/%d/%y", "%H:%M:%S", u'/', u':', doMDY}, // C
        {"%d.%m.%Y", "%T", u'.', u':', doDMY},
        {"%d/%m/%Y", "%H:%M:%S", u'/', u':', doDMY},
        {"%Y-%m-%d", "%H.%M.%S", u'-', u'.', doYMD},
        {"%D", "%r", u'/', u':', doMDY},
        {"%F", "%R", u'-', u':', doYMD},
        {"%e %B %Y", "%H:%M", u'/', u':', doDMY}, // no separator: the default stays
    };
    for (const auto &c : cases) {
        const TDateTimeFormat format = DateTimeFormatFromPatterns(c.date, c.time);
        EXPECT_EQ(format.DateSeparator, c.dateSeparator) << c.date;
        EXPECT_EQ(format.TimeSeparator, c.timeSeparator) << c.time;
        EXPECT_EQ(format.DateOrder, c.order) << c.date;
    }
}

TEST(DateTimeFormat, CLocaleGivesSlashColonMonthDayYear)
{
    ::setenv("LC_ALL", "C", 1);
    const TDateTimeFormat &format = ProcessDateTimeFormat();
    EXPECT_EQ(format.DateSeparator, u'/');
    EXPECT_EQ(format.TimeSeparator, u':');
    EXPECT_EQ(format.DateOrder, doMDY);
    EXPECT_GT(format.TwoDigitYearCenturyWindow, 70); // trunc(days / 365 - 50) in 2020s
}

TEST(TryParseDateTime, DaysSinceEpochMatchesKnownDates)
{
    EXPECT_EQ(DaysSinceEpoch(1899, 12, 30), 0);
    EXPECT_EQ(DaysSinceEpoch(1900, 1, 1), 2);
    EXPECT_EQ(DaysSinceEpoch(2000, 1, 1), 36526);
    EXPECT_EQ(DaysSinceEpoch(1800, 1, 1), -36522);
}

TEST(TryParseDateTime, TableOfCases)
{
    const TDateTimeFormat us{u'/', u':', doMDY, 0};
    const TDateTimeFormat de{u'.', u':', doDMY, 0};
    const TDateTimeFormat iso{u'-', u':', doYMD, 0};
    const double day = DaysSinceEpoch(2024, 3, 14);
    const double half = 0.5;
    struct
    {
        std::u16string_view text;
        const TDateTimeFormat &format;
        bool ok;
        double value;
    } const cases[] = {
        {u"03/14/2024", us, true, day},
        {u"3/14/2024 12:00", us, true, day + half},
        {u"03/14/2024 2:30 PM", us, true, day + 14.5 / 24},
        {u"12:00:00.500", us, true, half + 0.5 / 86400},
        {u"12:00 am", us, true, 0},
        {u"9:05", us, true, (9 * 60 + 5) / 1440.0},
        {u"14.03.2024", de, true, day},
        {u"14.03.2024 12:00", de, true, day + half},
        {u"2024-03-14", iso, true, day},
        {u"02/29/2023", us, false, 0}, // no 29 February in 2023
        {u"13/01/2024", us, false, 0},
        {u"03/14/2024 foo", us, false, 0},
        {u"03/14/2024/1", us, false, 0},
        {u" 03/14/2024", us, false, 0}, // must start with a digit
        {u"03/14", us, false, 0},       // one date separator and no time
        {u"25:00", us, false, 0},
        {u"13:00 PM", us, false, 0},
        {u"12.3 kB", us, false, 0},
        {u"1.5.2", us, false, 0},
        {u"9999999999/1/1", us, false, 0},
        {u"", us, false, 0},
    };
    for (const auto &c : cases) {
        double value = -1;
        const std::u16string text(c.text);
        EXPECT_EQ(TryParseDateTime(c.text, value, c.format), c.ok)
            << std::string(text.begin(), text.end());
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-9) << std::string(text.begin(), text.end());
        }
    }
}

TEST(TryParseDateTime, TwoDigitYearsFallInTheCenturyWindow)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int currentYear = local.tm_year + 1900;
    const TDateTimeFormat windowed{u'/', u':', doMDY, 50};
    for (const int twoDigits : {0, 49, 75, 99}) {
        int expected = 0;
        for (int year = currentYear - 50; year < currentYear + 50; ++year) {
            if (year % 100 == twoDigits)
                expected = year;
        }
        const std::u16string text = u"1/1/" + std::u16string(1, u'0' + twoDigits / 10) +
                                    std::u16string(1, u'0' + twoDigits % 10);
        double value = 0;
        ASSERT_TRUE(TryParseDateTime(text, value, windowed));
        EXPECT_EQ(value, DaysSinceEpoch(expected, 1, 1)) << twoDigits;
    }
    // a four-digit year is taken as written
    double value = 0;
    ASSERT_TRUE(TryParseDateTime(u"1/1/0099", value, windowed));
    EXPECT_EQ(value, DaysSinceEpoch(99, 1, 1));
}

} // namespace
} // namespace qvb
