// Size, ratio, total and progress texts of the explorer.
#include "app/UExplorerTexts.h"

#include "services/UFormatString.h"
#include "services/UMultiLang.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace qvb {

namespace {

std::u16string AsciiLower(std::u16string_view text)
{
    std::u16string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; });
    return lower;
}

} // namespace

namespace {

/// `tenths` / 10 with one decimal (a point, whatever the locale) followed by `suffix`.
void AssignTenths(std::u16string &out, std::uint64_t tenths, std::string_view suffix)
{
    std::array<char16_t, 24> digits;
    auto first = digits.end();
    *--first = static_cast<char16_t>(u'0' + tenths % 10);
    *--first = u'.';
    tenths /= 10;
    do {
        *--first = static_cast<char16_t>(u'0' + tenths % 10);
        tenths /= 10;
    } while (tenths != 0);
    out.assign(first, digits.end());
    for (const char c : suffix)
        out += static_cast<char16_t>(c);
}

/// `value` as "%.1f" (a point, whatever the locale) followed by `suffix`, into `out`.
void AssignFixed1(std::u16string &out, double value, std::string_view suffix)
{
    // Where long double carries 64 bits of mantissa, value x 10 is exact, and "%.1f"
    // (the nearest tenth, ties to even) is found with integers: far quicker than the
    // general conversion.
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        if (value >= 0 && value < 1e15) {
            const long double tenths = static_cast<long double>(value) * 10;
            auto whole = static_cast<std::uint64_t>(tenths);
            const long double rest = tenths - static_cast<long double>(whole);
            if (rest > 0.5L || (rest == 0.5L && whole % 2 == 1))
                ++whole;
            AssignTenths(out, whole, suffix);
            return;
        }
    }
    std::array<char, 400> buffer; // the widest double in fixed notation fits
    const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                      value, std::chars_format::fixed, 1);
    out.clear();
    for (const char *c = buffer.data(); c != result.ptr; ++c)
        out += static_cast<char16_t>(*c);
    for (const char c : suffix)
        out += static_cast<char16_t>(c);
}

} // namespace

void AssignKiloBytesText(std::u16string &out, std::int64_t bytes)
{
    // the list writes two of these a file: the exact tenths of bytes / 1024 are
    // bytes x 5 / 512, rounded as "%.1f" rounds (ties to even)
    if (bytes >= 0 && bytes < (std::int64_t{1} << 53)) {
        const auto scaled = static_cast<std::uint64_t>(bytes) * 5;
        std::uint64_t tenths = scaled >> 9;
        const std::uint64_t rest = scaled & 511;
        if (rest > 256 || (rest == 256 && tenths % 2 == 1))
            ++tenths;
        AssignTenths(out, tenths, " kB");
        return;
    }
    AssignFixed1(out, static_cast<double>(bytes) / 1024, " kB");
}

void AssignRatioText(std::u16string &out, std::int64_t storedSize, std::int64_t actualSize)
{
    if (actualSize <= 0) {
        out = u"100.0 %";
        return;
    }
    // long double holds every 64-bit integer exactly, so 100 x stored cannot wrap
    const long double ratio =
        static_cast<long double>(storedSize) * 100 / static_cast<long double>(actualSize);
    AssignFixed1(out, static_cast<double>(ratio), " %");
}

std::u16string KiloBytesText(std::int64_t bytes)
{
    std::u16string text;
    AssignKiloBytesText(text, bytes);
    return text;
}

std::u16string RatioText(std::int64_t storedSize, std::int64_t actualSize)
{
    std::u16string text;
    AssignRatioText(text, storedSize, actualSize);
    return text;
}

std::u16string FileCountText(std::int64_t count)
{
    return FormatTranslated(u"%d Files", {static_cast<long long>(count)});
}

std::u16string TotalsText(long double actualBytes, long double storedBytes)
{
    return FormatTranslated(
        u"%.1f kB uncompressed ( %.1f kB compressed )",
        {static_cast<double>(actualBytes / 1024), static_cast<double>(storedBytes / 1024)});
}

std::u16string CompressionProgressText(std::u16string_view fileName, std::int32_t fileSize,
                                       std::int32_t processedSize, std::int32_t compressedSize)
{
    const long long percent =
        static_cast<long long>(compressedSize) * 100 / (static_cast<long long>(processedSize) + 1);
    return FormatString(u"%s : %6d / %6d bytes ( %2d%% )",
                        {fileName, processedSize, fileSize, percent});
}

bool IsPictureEntryName(std::u16string_view name)
{
    const std::u16string lower = AsciiLower(name);
    for (const std::u16string_view extension : {u".png", u".gif", u".jpg", u".bmp"})
        if (lower.ends_with(extension))
            return true;
    return false;
}

bool IsHelpPageEntry(std::u16string_view caption, std::u16string_view name)
{
    return AsciiLower(caption).find(u".tvh") != std::u16string::npos &&
           AsciiLower(name).find(u".htm") != std::u16string::npos;
}

std::u16string QtDialogFilter(std::u16string_view filter)
{
    std::u16string result;
    bool description = true;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t bar = filter.find(u'|', start);
        if (bar == std::u16string_view::npos)
            bar = filter.size();
        if (description) {
            if (!result.empty())
                result += u";;";
            result += filter.substr(start, bar - start);
        }
        description = !description;
        start = bar + 1;
    }
    return result;
}

} // namespace qvb
