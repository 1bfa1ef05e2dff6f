// Number, date and time reading for the smart comparison and the program's own
// text-to-number conversion.
#include "ui/UParseText.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <system_error>

namespace qvb {

namespace {

constexpr int kMaxSignificantDigits = 17;
constexpr int kMaxExponentDigits = 3;
constexpr int kMaxDateTimeDigits = 9; // keeps every field far from int overflow
constexpr double kMillisecondsPerDay = 86400000.0;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsNumberEnd(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Reader over one date or time text, in the manner of the platform's date parser.
class TDateTimeScanner
{
public:
    TDateTimeScanner(std::u16string_view text, const TDateTimeFormat &format)
        : FText(text)
        , FFormat(format)
    {}

    bool AtEnd()
    {
        SkipBlanks();
        return FPos >= FText.size();
    }

    bool ScanDate(double &date)
    {
        int n1 = 0;
        int n2 = 0;
        int n3 = 0;
        int length1 = 0;
        int length3 = 0;
        if (!ScanNumber(n1, length1) || !ScanChar(FFormat.DateSeparator))
            return false;
        int ignored = 0;
        if (!ScanNumber(n2, ignored))
            return false;
        int year = 0;
        int month = 0;
        int day = 0;
        int yearLength = 0;
        if (ScanChar(FFormat.DateSeparator)) {
            if (!ScanNumber(n3, length3))
                return false;
            switch (FFormat.DateOrder) {
            case doMDY:
                month = n1, day = n2, year = n3, yearLength = length3;
                break;
            case doDMY:
                day = n1, month = n2, year = n3, yearLength = length3;
                break;
            case doYMD:
                year = n1, month = n2, day = n3, yearLength = length1;
                break;
            }
        } else {
            year = CurrentYear();
            yearLength = 4;
            if (FFormat.DateOrder == doDMY)
                day = n1, month = n2;
            else
                month = n1, day = n2;
        }
        if (year <= 99 && yearLength <= 2) {
            const int windowStart = CurrentYear() - FFormat.TwoDigitYearCenturyWindow;
            year += windowStart / 100 * 100;
            if (FFormat.TwoDigitYearCenturyWindow > 0 && year < windowStart)
                year += 100;
        }
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
            day > DaysInMonth(year, month))
            return false;
        date = DaysSinceEpoch(year, month, day);
        return true;
    }

    bool ScanTime(double &time)
    {
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        int length = 0;
        if (!ScanNumber(hour, length))
            return false;
        bool hasMinutes = false;
        if (ScanChar(FFormat.TimeSeparator)) {
            if (!ScanNumber(minute, length))
                return false;
            hasMinutes = true;
            if (ScanChar(FFormat.TimeSeparator)) {
                if (!ScanNumber(second, length))
                    return false;
                if (ScanChar(u'.') && !ScanNumber(millisecond, length))
                    return false;
            }
        }
        const int half = ScanHalfDay();
        if (!hasMinutes && half < 0)
            return false;
        if (half >= 0) {
            if (hour < 1 || hour > 12)
                return false;
            hour = hour % 12 + half * 12;
        }
        if (hour > 23 || minute > 59 || second > 59 || millisecond > 999)
            return false;
        time = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
        time /= kMillisecondsPerDay;
        return true;
    }

private:
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos] == u' ')
            ++FPos;
    }

    bool ScanNumber(int &value, int &length)
    {
        SkipBlanks();
        value = 0;
        length = 0;
        while (FPos < FText.size() && IsDigit(FText[FPos])) {
            if (++length > kMaxDateTimeDigits)
                return false;
            value = value * 10 + (FText[FPos++] - u'0');
        }
        return length > 0;
    }

    bool ScanChar(char16_t c)
    {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    // 0 for "AM", 1 for "PM" (any case), -1 when neither follows
    int ScanHalfDay()
    {
        SkipBlanks();
        if (FPos + 1 >= FText.size() || (FText[FPos + 1] != u'M' && FText[FPos + 1] != u'm'))
            return -1;
        const char16_t c = FText[FPos];
        const int half = (c == u'A' || c == u'a') ? 0 : ((c == u'P' || c == u'p') ? 1 : -1);
        if (half >= 0)
            FPos += 2;
        return half;
    }

    static int CurrentYear()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_year + 1900;
    }

    std::u16string_view FText;
    const TDateTimeFormat &FFormat;
    std::size_t FPos = 0;
};

// Appends the fields that one pattern conversion stands for: 'D', 'M', 'Y' or a
// literal separator; composite conversions expand to their parts.
void ReadPattern(std::string_view pattern, std::string &fields, char &separator)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            if (separator == 0 && !fields.empty() && c != ' ')
                separator = c;
            continue;
        }
        // flags, width and the E / O modifiers before the conversion letter
        while (i + 1 < pattern.size() &&
               std::string_view("-_0^#EO123456789").find(pattern[i + 1]) != std::string_view::npos)
            ++i;
        if (++i >= pattern.size())
            break;
        switch (pattern[i]) {
        case 'd':
        case 'e':
            fields += 'D';
            break;
        case 'm':
        case 'b':
        case 'B':
        case 'h':
            fields += 'M';
            break;
        case 'y':
        case 'Y':
        case 'C':
        case 'G':
        case 'g':
            fields += 'Y';
            break;
        case 'D':
            ReadPattern("%m/%d/%y", fields, separator);
            break;
        case 'F':
            ReadPattern("%Y-%m-%d", fields, separator);
            break;
        case 'T':
        case 'R':
            ReadPattern("%H:%M:%S", fields, separator);
            break;
        case 'r':
            ReadPattern("%I:%M:%S %p", fields, separator);
            break;
        default:
            fields += 'T'; // a time field: hours, minutes, seconds
            break;
        }
    }
}

} // namespace

bool TryParseNumber(std::u16string_view text, double &value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // significant digits as ASCII, and the power of ten that scales them
    std::array<char, kMaxSignificantDigits + 24> digits{}; // digits, then "e" and the scale
    int digitCount = 0;
    std::int64_t scale = 0;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        anyDigit = true;
        if (digitCount == 0 && text[i] == u'0')
            continue;
        if (digitCount < kMaxSignificantDigits)
            digits[static_cast<std::size_t>(digitCount++)] = static_cast<char>(text[i]);
        else
            ++scale;
    }
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            anyDigit = true;
            if (digitCount == 0 && text[i] == u'0') {
                --scale;
                continue;
            }
            if (digitCount < kMaxSignificantDigits) {
                digits[static_cast<std::size_t>(digitCount++)] = static_cast<char>(text[i]);
                --scale;
            }
        }
    }
    if (!anyDigit)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        int exponent = 0;
        int exponentDigits = 0;
        bool anyExponentDigit = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            anyExponentDigit = true;
            if (exponentDigits == 0 && text[i] == u'0')
                continue;
            if (++exponentDigits > kMaxExponentDigits)
                return false;
            exponent = exponent * 10 + (text[i] - u'0');
        }
        if (!anyExponentDigit)
            return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i < text.size() && !IsNumberEnd(text[i]))
        return false;
    if (digitCount == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // "<digits>e<scale>", read with correct rounding
    char *end = digits.data() + digitCount;
    *end++ = 'e';
    end = std::to_chars(end, digits.data() + digits.size(), scale).ptr;
    double magnitude = 0;
    const auto result =
        std::from_chars(digits.data(), end, magnitude, std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range) {
        if (scale > 0)
            return false; // beyond the double range
        magnitude = 0;    // too small to be told from zero
    } else if (result.ec != std::errc() || !std::isfinite(magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

double StrToFloat(std::u16string_view text)
{
    double value = 0;
    if (!TryParseNumber(text, value))
        throw EConvertError(
            FormatText("Invalid floating point value: \"%s\"", Utf16ToUtf8(text).c_str()));
    return value;
}

TDateTimeFormat DateTimeFormatFromPatterns(std::string_view datePattern,
                                           std::string_view timePattern)
{
    TDateTimeFormat format;
    std::string fields;
    char separator = 0;
    ReadPattern(datePattern, fields, separator);
    if (separator != 0)
        format.DateSeparator = static_cast<char16_t>(static_cast<unsigned char>(separator));
    const auto day = fields.find('D');
    const auto month = fields.find('M');
    const auto year = fields.find('Y');
    if (year != std::string::npos && year < day && year < month)
        format.DateOrder = doYMD;
    else if (day != std::string::npos && day < month)
        format.DateOrder = doDMY;
    else
        format.DateOrder = doMDY;
    fields.clear();
    separator = 0;
    ReadPattern(timePattern, fields, separator);
    if (separator != 0)
        format.TimeSeparator = static_cast<char16_t>(static_cast<unsigned char>(separator));
    return format;
}

const TDateTimeFormat &ProcessDateTimeFormat()
{
    static const TDateTimeFormat format = [] {
        // the user's LC_TIME without touching the process's own C locale
        locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        TDateTimeFormat result;
        if (locale != static_cast<locale_t>(nullptr)) {
            result = DateTimeFormatFromPatterns(nl_langinfo_l(D_FMT, locale),
                                                nl_langinfo_l(T_FMT, locale));
            freelocale(locale);
        } else {
            result = DateTimeFormatFromPatterns("%m/%d/%y", "%H:%M:%S");
        }
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const double days = DaysSinceEpoch(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        result.TwoDigitYearCenturyWindow = static_cast<int>(days / 365.0 - 50.0);
        return result;
    }();
    return format;
}

bool TryParseDateTime(std::u16string_view text, double &value, const TDateTimeFormat &format)
{
    if (text.empty() || !IsDigit(text.front()))
        return false;
    int dateSeparators = 0;
    int timeSeparators = 0;
    for (const char16_t c : text) {
        dateSeparators += c == format.DateSeparator;
        timeSeparators += c == format.TimeSeparator;
    }
    if (dateSeparators < 2 && timeSeparators < 1)
        return false;
    TDateTimeScanner scanner(text, format);
    double date = 0;
    double time = 0;
    if (dateSeparators >= 2) {
        if (!scanner.ScanDate(date))
            return false;
        if (timeSeparators > 0 && !scanner.ScanTime(time))
            return false;
    } else if (!scanner.ScanTime(time)) {
        return false;
    }
    if (!scanner.AtEnd())
        return false;
    value = date + time;
    return true;
}

int DaysSinceEpoch(int year, int month, int day)
{
    // days from the civil calendar (proleptic Gregorian), shifted to 1899-12-30
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int daysSince1970 = era * 146097 + dayOfEra - 719468;
    return daysSince1970 + 25569;
}

} // namespace qvb
