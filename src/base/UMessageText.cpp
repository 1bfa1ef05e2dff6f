// Escaping and shortening names for messages.
#include "base/UMessageText.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <sys/stat.h>

namespace qvb {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // "…"

// One character of UTF-8 bytes at `i` (advanced past it): its code point, or -1 for a
// byte that does not begin a valid sequence (then one byte is taken).
long NextCharacter(std::string_view bytes, std::size_t &i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::u16string unit;
    if (i + length <= bytes.size() && TryUtf8ToUtf16(bytes.substr(i, length), unit)) {
        i += length;
        if (unit.size() == 2)
            return 0x10000 + ((static_cast<long>(unit[0]) - 0xD800) << 10) +
                   (static_cast<long>(unit[1]) - 0xDC00);
        return unit[0];
    }
    ++i;
    return -1 - static_cast<long>(lead);
}

// One character of UTF-16 at `i` (advanced past it): its code point; an unpaired
// surrogate is returned as itself.
long NextCharacter(std::u16string_view text, std::size_t &i)
{
    const char16_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((static_cast<long>(c) - 0xD800) << 10) +
               (static_cast<long>(text[i++]) - 0xDC00);
    return c;
}

// Appends one character as a message shows it; `character` below 0 is the invalid byte
// -1 - character.
void AppendShown(std::string &out, long character)
{
    if (character < 0) {
        out += FormatText("\\x%02X", static_cast<unsigned>(-1 - character));
    } else if (character < 0x20 || character == 0x7F) {
        out += FormatText("\\x%02X", static_cast<unsigned>(character));
    } else if ((character >= 0x80 && character <= 0x9F) ||
               (character >= 0xD800 && character <= 0xDFFF)) {
        out += FormatText("\\u%04X", static_cast<unsigned>(character));
    } else if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (character >> 18));
        out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

template <typename TView> std::string Shown(TView text, std::size_t limit)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        NextCharacter(text, i);
    const std::size_t head = count > limit ? limit / 2 : count;
    const std::size_t tailStart = count > limit ? count - (limit - head - 1) : count;
    std::string out;
    std::size_t index = 0;
    for (std::size_t i = 0; i < text.size(); ++index) {
        const long character = NextCharacter(text, i);
        if (index < head || index >= tailStart)
            AppendShown(out, character);
        else if (index == head)
            out += kEllipsis;
    }
    return out;
}

} // namespace

std::string MessagePath(std::string_view bytes, std::size_t limit)
{
    return Shown(bytes, limit);
}

std::string MessageName(std::u16string_view name, std::size_t limit)
{
    return Shown(name, limit);
}

std::string MessageLine(std::string_view text, std::size_t limit)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        out += Shown(text.substr(start, end - start), limit);
        if (end < text.size())
            out += ' ';
        start = end + 1;
    }
    return Shown(std::string_view(out), 4 * limit);
}

std::string FileKindText(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace qvb
