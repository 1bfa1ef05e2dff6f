// Formatting of texts with typed arguments: "%d", "%u", "%x", "%s", "%f", "%e", "%g" and
// "%%", with an argument index ("%1:s", the following directives go on from there), the "-"
// flag, a width and a precision, as the program's message templates use them ("Line index
// out of bound (%d)", "%.1f k"). Numbers always use "." as the decimal point, whatever the
// locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace qvb {

/// One argument of FormatString: an integer, a floating-point value or a text.
class TFormatArg
{
public:
    TFormatArg(int value)
        : FValue(static_cast<std::int64_t>(value))
    {}
    TFormatArg(unsigned value)
        : FValue(static_cast<std::int64_t>(value))
    {}
    TFormatArg(long value)
        : FValue(static_cast<std::int64_t>(value))
    {}
    TFormatArg(long long value)
        : FValue(static_cast<std::int64_t>(value))
    {}
    TFormatArg(double value)
        : FValue(value)
    {}
    TFormatArg(std::u16string_view value)
        : FValue(std::u16string(value))
    {}
    TFormatArg(const char16_t *value)
        : FValue(std::u16string(value))
    {}
    TFormatArg(const std::u16string &value)
        : FValue(value)
    {}

    const std::variant<std::int64_t, double, std::u16string> &Value() const { return FValue; }

private:
    std::variant<std::int64_t, double, std::u16string> FValue;
};

/// Fills `format` with `args`, one per directive. A directive that is unknown, lacks an
/// argument or does not fit its argument's kind raises EConvertError
/// ("Format '<format>' invalid or incompatible with argument").
std::u16string FormatString(std::u16string_view format, std::initializer_list<TFormatArg> args);

} // namespace qvb
