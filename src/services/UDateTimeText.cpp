// Date and time texts: the system clock, the patterns and the process-wide separators.
#include "services/UDateTimeText.h"

#include <chrono>
#include <utility>

namespace qvb {

namespace {

// Holds process-wide state for date and time text: the format settings, plus optional replacements
// for the wall clock and the millisecond tick counter. LocalNow and TickCount64 use a replacement
// when one is set and the system clocks otherwise. FormatDateTime expands a pattern letter run by
// letter run and reads the separators from the shared settings. LocaleDateTimeText joins the short
// date and long time patterns with one space. No lock guards any of these globals.
TFormatSettings gFormatSettings;
std::function<TLocalDateTime()> gClock;
std::function<std::int64_t()> gTickSource;

// Writes the magnitude of value in decimal, dropping any sign, and left-pads with zeros to digits
// without ever cutting. For example, 7 with 2 digits gives "07", and 123 with 2 gives "123".
void AppendNumber(std::u16string &out, int value, int digits)
{
    std::u16string text;
    if (value < 0)
        value = -value;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), u'0');
    out += text;
}

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

const TFormatSettings &ProcessFormatSettings()
{
    return gFormatSettings;
}

void SetProcessFormatSettings(const TFormatSettings &settings)
{
    gFormatSettings = settings;
}

TLocalDateTime LocalDateTimeOf(std::time_t seconds, long nanoseconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    TLocalDateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    // Only whole milliseconds are kept, e.g. 123456789 nanoseconds give 123.
    result.millisecond = static_cast<int>(nanoseconds / 1000000);
    return result;
}

TLocalDateTime LocalNow()
{
    if (gClock)
        return gClock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return LocalDateTimeOf(now.tv_sec, now.tv_nsec);
}

void SetLocalClock(std::function<TLocalDateTime()> clock)
{
    gClock = std::move(clock);
}

std::u16string FormatDateTime(std::u16string_view pattern, const TLocalDateTime &value)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Letters compare without case, and the run of one letter is measured first. Each case
        // consumes only as many letters as it uses, so the rest of a long run is formatted again,
        // e.g. "yyyyyy" gives a four-digit year followed by a two-digit one.
        const char16_t c = Lower(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && Lower(pattern[i + run]) == c)
            ++run;
        std::size_t used = run;
        switch (c) {
        case u'y':
            if (run >= 4) {
                AppendNumber(out, value.year, 4);
                used = 4;
            } else {
                // One or two 'y' both give the last two digits of the year, padded to two.
                AppendNumber(out, value.year % 100, 2);
                used = run >= 2 ? 2 : 1;
            }
            break;
        // 'm' is the month; the minute is 'n'.
        case u'm':
            used = run >= 2 ? 2 : 1;
            AppendNumber(out, value.month, static_cast<int>(used));
            break;
        case u'd':
            used = run >= 2 ? 2 : 1;
            AppendNumber(out, value.day, static_cast<int>(used));
            break;
        case u'h':
            used = run >= 2 ? 2 : 1;
            AppendNumber(out, value.hour, static_cast<int>(used));
            break;
        case u'n':
            used = run >= 2 ? 2 : 1;
            AppendNumber(out, value.minute, static_cast<int>(used));
            break;
        case u's':
            used = run >= 2 ? 2 : 1;
            AppendNumber(out, value.second, static_cast<int>(used));
            break;
        case u'z':
            // "zz" consumes one 'z' at a time, so a millisecond value of 5 prints as "55".
            used = run >= 3 ? 3 : 1;
            AppendNumber(out, value.millisecond, static_cast<int>(used));
            break;
        case u'/':
            used = 1;
            out += gFormatSettings.dateSeparator;
            break;
        case u':':
            used = 1;
            out += gFormatSettings.timeSeparator;
            break;
        // Any other character, including letters not handled above, is copied as written in the
        // pattern, one at a time.
        default:
            used = 1;
            out += pattern[i];
            break;
        }
        i += used;
    }
    return out;
}

std::u16string LocaleDateTimeText(const TLocalDateTime &value)
{
    return FormatDateTime(gFormatSettings.shortDateFormat, value) + u" " +
           FormatDateTime(gFormatSettings.longTimeFormat, value);
}

void SetTickCountSource(std::function<std::int64_t()> source)
{
    gTickSource = std::move(source);
}

std::int64_t TickCount64()
{
    if (gTickSource)
        return gTickSource();
    // steady_clock counts from an unspecified start, so the fallback value is useful only for
    // differences.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace qvb
