// The size text. Printed with std::to_chars, which no locale changes.
#include "ui/UStrings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace qvb {

namespace {

constexpr std::uint64_t kKilo = 1024;
constexpr std::uint64_t kMega = kKilo * 1024;
constexpr std::uint64_t kGiga = kMega * 1024;
constexpr double kTera = 1099511627776.0; // 2^40

/// `value` with `decimals` digits after the point, an exact half rounded away from zero.
/// The value's exact decimal expansion is printed first (a double in this range has at
/// most 52 fraction digits), so no rounding happens before the one asked for.
std::string FixedText(double value, int decimals)
{
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, 60);
    std::string text(digits.data(), result.ptr);
    const std::size_t point = text.find('.');
    const std::size_t keep = point + 1 + static_cast<std::size_t>(decimals);
    const bool roundUp = text[keep] >= '5';
    text.resize(keep);
    if (roundUp) {
        std::size_t i = text.size();
        while (true) {
            if (i == 0 || text[i - 1] == '-') {
                text.insert(i, 1, '1');
                break;
            }
            --i;
            if (text[i] == '.')
                continue;
            if (text[i] != '9') {
                ++text[i];
                break;
            }
            text[i] = '0';
        }
    }
    return text;
}

} // namespace

std::u16string FormatByteSize(std::int64_t size, std::u16string_view unitSuffix)
{
    // the magnitude of INT64_MIN does not fit in int64_t
    const std::uint64_t magnitude =
        size < 0 ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
    const auto value = static_cast<double>(size);
    std::string text;
    if (magnitude < kKilo)
        text = std::to_string(size) + " ";
    else if (magnitude < kMega)
        text = FixedText(value * (1.0 / kKilo), 1) + " k";
    else if (magnitude < kGiga)
        text = FixedText(value * (1.0 / kMega), 2) + " M";
    else if (std::fabs(value) < kTera)
        text = FixedText(value * (1.0 / kGiga), 2) + " G";
    else
        text = FixedText(value * (1.0 / kTera), 3) + " T";
    std::u16string result(text.begin(), text.end());
    result += unitSuffix;
    return result;
}

} // namespace qvb
