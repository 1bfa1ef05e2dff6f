// Typed text formatting without the C library's locale: std::to_chars for numbers.
#include "services/UFormatString.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace qvb {

namespace {

// Precision that "%f" uses when none is given, so "%f" of 1.0 gives "1.00". "%e" and "%g" use
// kDefaultFloatPrecision instead.
constexpr int kDefaultFixedPrecision = 2;
constexpr int kDefaultFloatPrecision = 15;
constexpr int kMaxWidth = 4096; // keeps a hostile template from asking for huge padding

[[noreturn]] void ThrowBadFormat(std::u16string_view format)
{
    throw EConvertError("Format '" + Utf16ToUtf8(format) +
                        "' invalid or incompatible with argument");
}

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Gives decimal text for 'd' and 'u' and upper-case hexadecimal for 'x'. Only 'd' treats the value
// as signed, so 'u' and 'x' show the 64-bit two's-complement pattern: -1 under 'x' gives
// "FFFFFFFFFFFFFFFF". A positive precision pads the digits with zeros before the sign is added, so
// -7 with precision 3 gives "-007".
std::u16string IntegerText(std::int64_t value, char kind, int precision)
{
    // 32 chars hold the longest output, which is the 20 decimal digits of 2^64-1.
    std::array<char, 32> buffer{};
    std::to_chars_result result{};
    const bool negative = kind == 'd' && value < 0;
    if (kind == 'x') {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                               static_cast<std::uint64_t>(value), 16);
    } else if (kind == 'u') {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                               static_cast<std::uint64_t>(value));
    } else {
        // magnitude as unsigned, so that the smallest value has no overflow
        const std::uint64_t magnitude =
            negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
        // For INT64_MIN the complement plus one gives 9223372036854775808, which is written here
        // as unsigned digits.
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    }
    // to_chars does not null-terminate, so result.ptr is what marks the end of the written digits.
    std::u16string digits = Widen(std::string_view(buffer.data(), result.ptr - buffer.data()));
    if (kind == 'x') {
        for (char16_t &c : digits) {
            if (c >= u'a' && c <= u'f')
                c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    // A precision of 0, or -1 when none was given, adds no zeros.
    if (precision > 0 && static_cast<std::size_t>(precision) > digits.size())
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), u'0');
    return negative ? u"-" + digits : digits;
}

// 'f' is fixed, 'e' scientific and 'g' general. A precision of -1 means none was given and becomes
// 2 for 'f' and 15 for the others. The exponent's "e" is made upper-case, so 1.5 under "%.1e"
// gives "1.5E+00".
std::u16string FloatText(double value, char kind, int precision)
{
    std::array<char, 400> buffer{};
    std::chars_format style = std::chars_format::fixed;
    if (kind == 'e')
        style = std::chars_format::scientific;
    else if (kind == 'g')
        style = std::chars_format::general;
    if (precision < 0)
        precision = kind == 'f' ? kDefaultFixedPrecision : kDefaultFloatPrecision;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, style, precision);
    if (result.ec != std::errc())
        return u"INF";
    std::u16string text = Widen(std::string_view(buffer.data(), result.ptr - buffer.data()));
    for (char16_t &c : text) {
        if (c == u'e')
            c = u'E';
    }
    return text;
}

} // namespace

// Scans the format once, copying plain characters and turning each directive into a field. A
// directive is an optional "n:" index, a "-" flag, a width, a "." precision, then a kind letter.
// nextArg walks the arguments in order and an index moves it, so "%1:s then %0:s, %s" with
// ("a","b") takes b, then a, then b again.
std::u16string FormatString(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    std::u16string out;
    const TFormatArg *nextArg = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        // "%%" gives one "%" and consumes no argument.
        if (i < format.size() && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // "%1:s": the argument by its index; the ones after it follow on from there
        std::size_t digitsEnd = i;
        while (digitsEnd < format.size() && format[digitsEnd] >= u'0' && format[digitsEnd] <= u'9')
            ++digitsEnd;
        // Digits count as an index only when a ":" follows them. Otherwise i stays put and the
        // same digits are read below as the width, so "%5d" has width 5.
        if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == u':') {
            std::size_t index = 0;
            for (; i < digitsEnd; ++i) {
                index = index * 10 + (format[i] - u'0');
                // The check runs after every digit, so the index never reaches the argument count
                // and cannot overflow. With two arguments, "%2:s" throws.
                if (index >= args.size())
                    ThrowBadFormat(format);
            }
            ++i; // the ":"
            nextArg = args.begin() + index;
        }
        bool leftAlign = false;
        if (i < format.size() && format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        int width = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            width = width * 10 + (format[i++] - u'0');
            // Checking after every digit also keeps width from overflowing int. "%99999d" throws
            // at its fourth digit, 9999.
            if (width > kMaxWidth)
                ThrowBadFormat(format);
        }
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            // A "." with no digits means precision 0, unlike -1 when there is no "." at all. For
            // "%s" it gives an empty field.
            precision = 0;
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
                precision = precision * 10 + (format[i++] - u'0');
                if (precision > kMaxWidth)
                    ThrowBadFormat(format);
            }
        }
        // Throws when the format ends after "%" or its modifiers, or when the directive is past
        // the last argument.
        if (i >= format.size() || nextArg == args.end())
            ThrowBadFormat(format);
        char16_t kind = format[i++];
        // Kind letters are case-insensitive, so "%X" and "%x" both give upper-case hex.
        if (kind >= u'A' && kind <= u'Z')
            kind = static_cast<char16_t>(kind - u'A' + u'a');
        const auto &value = (nextArg++)->Value();
        std::u16string field;
        switch (kind) {
        case u'd':
        case u'u':
        case u'x':
            if (!std::holds_alternative<std::int64_t>(value))
                ThrowBadFormat(format);
            field = IntegerText(std::get<std::int64_t>(value), static_cast<char>(kind), precision);
            break;
        case u'f':
        case u'e':
        case u'g':
            // Integer arguments are converted to double here, so "%.1f" of 3 gives "3.0".
            if (std::holds_alternative<double>(value))
                field = FloatText(std::get<double>(value), static_cast<char>(kind), precision);
            else if (std::holds_alternative<std::int64_t>(value))
                field = FloatText(static_cast<double>(std::get<std::int64_t>(value)),
                                  static_cast<char>(kind), precision);
            else
                ThrowBadFormat(format);
            break;
        case u's':
            if (!std::holds_alternative<std::u16string>(value))
                ThrowBadFormat(format);
            field = std::get<std::u16string>(value);
            // Precision cuts the text to that many UTF-16 code units.
            if (precision >= 0 && static_cast<std::size_t>(precision) < field.size())
                field.resize(static_cast<std::size_t>(precision));
            break;
        default:
            ThrowBadFormat(format);
        }
        // Width pads with spaces only, on the left unless "-" was given, so "%5d" of 42 gives "
        // 42". A field already as wide or wider is left as it is.
        if (static_cast<std::size_t>(width) > field.size()) {
            const std::size_t pad = static_cast<std::size_t>(width) - field.size();
            if (leftAlign)
                field.append(pad, u' ');
            else
                field.insert(0, pad, u' ');
        }
        out += field;
    }
    return out;
}

} // namespace qvb
