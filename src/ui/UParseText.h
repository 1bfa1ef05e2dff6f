// Reading numbers, dates and times out of display texts ("12.3 kB", "36.6 %",
// "03/14/2024 10:30"), with the process-wide date and time separators and date order
// taken once from the user's locale.
#pragma once

#include <string_view>

namespace qvb {

/// Reads a number: leading spaces and tabs, an optional sign, digits with an optional
/// "." or "," decimal separator (a digit on at least one side), an optional exponent
/// ("e", sign, one to three digits). The number must end the text or be followed by a
/// space, tab, CR or LF; what follows that is ignored. At most 17 significant digits
/// count. False when the text is no number or the value exceeds the double range.
bool TryParseNumber(std::u16string_view text, double &value);

/// The program's text-to-number conversion: TryParseNumber, or EConvertError with the
/// message "Invalid floating point value: \"<text>\"".
double StrToFloat(std::u16string_view text);

enum TDateOrder : int { doMDY, doDMY, doYMD };

/// The date and time rules that date texts are read with.
struct TDateTimeFormat
{
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    TDateOrder DateOrder = doMDY;
    /// Two-digit years fall within the 100 years that start this many years before the
    /// current year (0: the current century).
    int TwoDigitYearCenturyWindow = 0;
};

/// Separators and date order from the locale's date and time patterns
/// (nl_langinfo(D_FMT) and T_FMT, e.g. "%d.%m.%Y" and "%H:%M:%S"); the C locale's
/// patterns give "/", ":" and month-day-year.
TDateTimeFormat DateTimeFormatFromPatterns(std::string_view datePattern,
                                           std::string_view timePattern);

/// The process-wide rules, read once from the user's locale (LC_TIME of the
/// environment) on first use. The century window is trunc(days since 1899-12-30 / 365
/// - 50) at that moment.
const TDateTimeFormat &ProcessDateTimeFormat();

/// Reads a date, a time or both. The text must start with a digit and hold the date
/// separator at least twice or the time separator at least once: two date separators
/// and a time separator read a date and a time, two date separators alone a date, and
/// anything else a time. `value` is the number of days since 1899-12-30 plus the
/// fraction of the day. False when the text is not such a date or time.
bool TryParseDateTime(std::u16string_view text, double &value, const TDateTimeFormat &format);
inline bool TryParseDateTime(std::u16string_view text, double &value)
{
    return TryParseDateTime(text, value, ProcessDateTimeFormat());
}

/// Days since 1899-12-30 of a valid date (year 1..9999).
int DaysSinceEpoch(int year, int month, int day);

} // namespace qvb
