// Local date and time values for logs and reports, the program's date-time patterns
// ("yyyy-mm-dd hh:nn:ss.zzz", "dd/mm/yy - hh:nn:ss") and the process-wide date and time
// separators that those patterns use.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace qvb {

/// A local date and time broken into fields (month and day from 1).
struct TLocalDateTime
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// The date and time rules of the process, fixed once at start (the ui layer hands down
/// what it read from the user's locale). Before that: "/", ":" and month-day-year.
struct TFormatSettings
{
    char16_t dateSeparator = u'/';
    char16_t timeSeparator = u':';
    /// pattern of a date alone and of a time alone, as FormatDateTime reads them
    std::u16string shortDateFormat = u"m/d/yyyy";
    std::u16string longTimeFormat = u"hh:nn:ss";
};

const TFormatSettings &ProcessFormatSettings();
/// Called once at start, before other threads run.
void SetProcessFormatSettings(const TFormatSettings &settings);

/// The local time now: the system clock, or the clock a test installed.
TLocalDateTime LocalNow();
/// Replaces the clock behind LocalNow (an empty function restores the system clock).
/// Only while no other thread reads the clock.
void SetLocalClock(std::function<TLocalDateTime()> clock);

/// The local time of a file time or any other moment since 1970.
TLocalDateTime LocalDateTimeOf(std::time_t seconds, long nanoseconds = 0);

/// Fills a pattern: "yyyy", "yy", "mm", "m", "dd", "d", "hh", "h", "nn", "n", "ss", "s",
/// "zzz" (letters in either case; "m" is always the month, minutes are "n"), "/" and ":"
/// become the process's date and time separators, anything else is copied.
std::u16string FormatDateTime(std::u16string_view pattern, const TLocalDateTime &value);

/// The locale's date and time of a moment: short date, a blank, long time.
std::u16string LocaleDateTimeText(const TLocalDateTime &value);

/// Milliseconds of a monotonic clock (the process's tick count), or of the source a test
/// installed.
std::int64_t TickCount64();
/// Replaces the source behind TickCount64 (empty: the monotonic clock again). Only while
/// no other thread reads it.
void SetTickCountSource(std::function<std::int64_t()> source);

} // namespace qvb
