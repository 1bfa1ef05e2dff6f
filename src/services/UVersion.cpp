// Version numbers and texts. QVB_VERSION_MAJOR/MINOR/PATCH/TWEAK come from the project
// version in CMakeLists.txt.
#include "services/UVersion.h"

#include "services/UDateTimeText.h"
#include "services/UFileUtils.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sys/stat.h>

namespace qvb {

namespace {

// Widens each byte to one char16_t, which gives the right text only for ASCII, such as the digits
// and dots built here.
std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Reads one dotted piece as an int, or gives -1 when the piece is not one.
int ReadPiece(std::u16string_view piece)
{
    std::string ascii;
    for (const char16_t c : piece) {
        if (c > 0x7F)
            return -1;
        ascii += static_cast<char>(c);
    }
    // an integer as the platform reads it: leading blanks, an optional sign, decimal digits,
    // nothing more
    const char *first = ascii.data();
    const char *last = first + ascii.size();
    while (first != last && *first == ' ')
        ++first;
    if (first != last && *first == '+')
        ++first;
    // The value is read into 64 bits so that one past int's range is noticed and refused:
    // "99999999999" fits here but gives -1. std::from_chars accepts a leading '-', so "-2" gives
    // -2, while "1 " fails because end stops at the blank.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(value);
}

} // namespace

bool ApplicationFileVersion(TVersionNumbers &numbers)
{
#if defined(QVB_VERSION_MAJOR)
    numbers = {QVB_VERSION_MAJOR, QVB_VERSION_MINOR, QVB_VERSION_PATCH, QVB_VERSION_TWEAK};
    return true;
#else
    numbers = {};
    return false;
#endif
}

std::u16string VersionTextFor(const std::optional<TVersionNumbers> &numbers,
                              const std::string &executablePath)
{
    std::u16string text = u"?.?.???";
    if (numbers)
        text = Ascii(std::to_string(numbers->Major) + "." + std::to_string(numbers->Minor) + "." +
                     std::to_string(numbers->Release) + "." + std::to_string(numbers->Build));
    // A leading '?' marks that no numbers were given; a text made from numbers starts with a digit
    // or '-'.
    if (text.front() == u'?') {
        struct stat info
        {
        };
        if (!executablePath.empty() && ::stat(executablePath.c_str(), &info) == 0) {
            const TLocalDateTime fileTime = LocalDateTimeOf(info.st_mtim.tv_sec);
            // "yyyy.m.d.hhnn" with literal dots, whatever the date separator
            text = Ascii(std::to_string(fileTime.year) + "." + std::to_string(fileTime.month) +
                         "." + std::to_string(fileTime.day) + ".") +
                   FormatDateTime(u"hhnn", fileTime);
        }
    }
    return text;
}

std::u16string ApplicationVersionText()
{
    static std::once_flag once;
    static std::u16string text = u"?";
    // call_once lets the first caller, on any thread, compute the text while the others wait;
    // every later call only returns the cached text.
    std::call_once(once, [] {
        TVersionNumbers numbers;
        text =
            VersionTextFor(ApplicationFileVersion(numbers) ? std::optional<TVersionNumbers>(numbers)
                                                           : std::nullopt,
                           ExecutablePath());
    });
    return text;
}

TVersionNumbers ParseVersionText(std::u16string_view text)
{
    if (!text.empty() && text.front() == u'v')
        text.remove_prefix(1);
    int pieces[4] = {0, 0, 0, 0};
    // The loop stops after the piece with no dot behind it, so the later pieces keep 0; pieces
    // past the fourth are never read. "3." gives 3, then -1 for the empty piece.
    for (int &piece : pieces) {
        const std::size_t dot = text.find(u'.');
        piece = ReadPiece(text.substr(0, dot));
        if (dot == std::u16string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return {pieces[0], pieces[1], pieces[2], pieces[3]};
}

// The fields are compared rather than subtracted, so INT_MAX against INT_MIN still gives 1 with no
// overflow; the only results are -1, 0 and 1.
int CompareVersionNumbers(const TVersionNumbers &a, const TVersionNumbers &b)
{
    const int left[4] = {a.Major, a.Minor, a.Release, a.Build};
    const int right[4] = {b.Major, b.Minor, b.Release, b.Build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

} // namespace qvb
