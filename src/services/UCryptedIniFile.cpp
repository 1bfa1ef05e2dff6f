// The settings file format, plain and protected.
#include "services/UCryptedIniFile.h"

#include "base/UText.h"
#include "services/UFileUtils.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <zlib.h>

namespace qvb {

namespace {

// Reads and writes a settings file that is held in memory as a list of sections, each an ordered
// list of text lines. The constructor reads the bytes once. A file starting with the protected
// marker has its first line skipped; the rest is base64-decoded, unprotected through the installed
// IDataProtection, inflated with zlib and taken as UTF-8. Any other file goes through
// DecodeIniText. Either way the text is split into lines and parsed by SetStrings, and every
// accessor then works only on FSections. UpdateFile rebuilds the text through GetStrings and
// GetText and, for a file read protected, runs the same steps in reverse.
constexpr std::string_view kProtectedMagic = "!CP";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64LineLength = 76;
// more than any settings file holds; a damaged stream cannot make us allocate without end
constexpr std::size_t kMaxInflatedSize = 64u << 20;

// Builds the reverse lookup for DecodeBase64. Each alphabet character maps to its 6-bit index, and
// every other byte, '=' included, maps to -1 so the decoder skips it.
constexpr std::array<int, 256> MakeBase64Values()
{
    std::array<int, 256> values{};
    for (int &v : values)
        v = -1;
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
    return values;
}
constexpr std::array<int, 256> kBase64Values = MakeBase64Values();

// The protection CurrentProtection installs while nothing else is set. Both calls throw, so
// reading a protected file fails, and Protect raises before UpdateFile can write anything.
class TUnavailableProtection : public IDataProtection
{
public:
    std::string Protect(std::string_view) override { throw Unavailable(); }
    std::string Unprotect(std::string_view) override { throw Unavailable(); }

private:
    static Exception Unavailable()
    {
        return Exception("The data protection service is not available on this system");
    }
};

// Guards gProtection, which SetDataProtection replaces and CurrentProtection reads or fills.
std::mutex gProtectionLock;
std::shared_ptr<IDataProtection> gProtection;

// Returns a shared copy of the installed protection, first installing the unavailable default when
// the slot is empty. The copy keeps the object alive even if SetDataProtection swaps it during a
// call.
std::shared_ptr<IDataProtection> CurrentProtection()
{
    const std::lock_guard<std::mutex> lock(gProtectionLock);
    if (!gProtection)
        gProtection = std::make_shared<TUnavailableProtection>();
    return gProtection;
}

// Every code unit up to and including the space counts as blank, so tabs, CR, LF and other control
// characters are trimmed too.
bool IsBlank(char16_t c)
{
    return c <= u' ';
}

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Only ASCII letters ignore case; other characters must match exactly, so "É" and "é" differ.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

/// The name of a "name=value" line; false for a line without "=".
bool LineName(std::u16string_view line, std::u16string_view &name)
{
    // The first '=' ends the name, so for "k=v=w" the name is "k" and ReadString returns "v=w".
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos)
        return false;
    name = line.substr(0, equals);
    return true;
}

// Pairs bytes into code units in the given order. An odd last byte is dropped, and surrogate pairs
// pass through as two units.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

std::string Deflate(std::string_view bytes)
{
    // compressBound gives the worst-case size, so one compress2 call suffices; the buffer is then
    // cut to the size zlib reports.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                  reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw Exception("The settings could not be compressed");
    packed.resize(size);
    return packed;
}

// Inflates in 16 KiB chunks until zlib reports the end of the stream. Z_BUF_ERROR means no
// progress was possible, as with truncated or empty input, and any other error code also leaves
// the loop. Every exit other than Z_STREAM_END, passing the size cap included, raises the
// damaged-settings error after inflateEnd frees the stream.
std::string Inflate(std::string_view bytes)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw Exception("The settings could not be decompressed");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // The cap is checked after each append, so the output can exceed kMaxInflatedSize by up to
        // one buffer before the loop stops.
        if (status == Z_BUF_ERROR || out.size() > kMaxInflatedSize)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw Exception("The protected settings are damaged");
    return out;
}

// Turns each CR LF of an exception message into one space so the reason fits on one line, e.g.
// "invalid.\r\nIt" becomes "invalid. It". A lone CR or LF is kept.
std::string ReplaceLineBreaks(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, " ");
    return text;
}

} // namespace

// A null pointer empties the slot, so the next CurrentProtection call reinstalls the unavailable
// default.
void SetDataProtection(std::shared_ptr<IDataProtection> protection)
{
    const std::lock_guard<std::mutex> lock(gProtectionLock);
    gProtection = std::move(protection);
}

std::string EncodeBase64Lines(std::string_view bytes)
{
    std::string text;
    std::size_t lineLength = 0;
    // CR LF goes in before a character only once the current line already holds 76. The output
    // therefore never ends with a line break, and up to 57 input bytes stay on one line.
    auto put = [&](char c) {
        if (lineLength == kBase64LineLength) {
            text += "\r\n";
            lineLength = 0;
        }
        text += c;
        ++lineLength;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Each group takes three bytes, zero-filled past the end. count+1 of the four characters
        // carry data and the rest are '=', e.g. "f" gives "Zg==" and "fo" gives "Zm8=".
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            put(k <= count ? kBase64Alphabet[group >> (18 - 6 * k) & 63] : '=');
    }
    return text;
}

std::string DecodeBase64(std::string_view text)
{
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    // "=" and every other character outside the alphabet are skipped: only whole bytes are
    // emitted, so the bits that the padding stands for never are
    for (const char c : text) {
        const int value = kBase64Values[static_cast<unsigned char>(c)];
        if (value < 0)
            continue;
        // Only the low 24 bits are kept, which covers the at most 13 pending bits. A byte is
        // emitted whenever 8 bits are pending, e.g. "Zg" yields 12 bits: one byte, plus 4 bits
        // that are dropped.
        group = (group << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(group >> bits & 0xFF);
        }
    }
    return bytes;
}

// Each byte-order mark is stripped from the bytes before decoding, so it never reaches the parsed
// text.
std::u16string DecodeIniText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return Utf8ToUtf16(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return DecodeUtf16(bytes.substr(2), true);
    std::u16string text;
    if (TryUtf8ToUtf16(bytes, text))
        return text;
    return AnsiToUtf16(bytes);
}

// CR LF counts as one break, and a lone CR or LF as one each. Empty lines in between are kept, but
// a final break adds no empty line, e.g. "a\r\n\nb\r" gives "a", "", "b".
std::vector<std::u16string> SplitLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

TCryptedIniFile::TCryptedIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    struct stat info
    {
    };
    // Only ENOENT counts as a missing file. Any other stat failure falls through so that
    // ReadFileBytes reports why the file cannot be read, as happens for a directory.
    if (::stat(FFileName.c_str(), &info) != 0 && errno == ENOENT)
        return;
    const std::string bytes = ReadFileBytes(FFileName);
    if (bytes.empty())
        return;
    std::u16string text;
    if (bytes.starts_with(kProtectedMagic)) {
        try {
            // A header without CR LF leaves an empty body, which still goes through Unprotect so
            // that its error is the one reported.
            const std::size_t lineEnd = bytes.find("\r\n");
            const std::string_view body = lineEnd == std::string::npos
                                              ? std::string_view()
                                              : std::string_view(bytes).substr(lineEnd + 2);
            // Reverses UpdateFile: base64, then Unprotect, then Inflate, then UTF-8.
            const std::string packed = CurrentProtection()->Unprotect(DecodeBase64(body));
            text = Utf8ToUtf16(Inflate(packed));
        } catch (const std::exception &e) {
            // Any failure in the steps above, from the protection or from zlib, is rewrapped with
            // the file name and the one-line reason.
            throw ECryptedIniFileError("Unable to read crypted ini file \"" + FFileName + "\" (" +
                                       ReplaceLineBreaks(e.what()) + ")");
        }
        // Set only after a successful unprotect, so UpdateFile writes the protected form only for
        // a file that was read that way.
        FCrypted = true;
    } else {
        text = DecodeIniText(bytes);
    }
    // Both the protected and the plain path end in the same parser, so trimming and comment
    // removal apply to either.
    SetStrings(SplitLines(text));
}

TCryptedIniFile::TSection *TCryptedIniFile::FindSection(std::u16string_view section)
{
    for (TSection &candidate : FSections) {
        if (SameName(candidate.name, section))
            return &candidate;
    }
    return nullptr;
}

const TCryptedIniFile::TSection *TCryptedIniFile::FindSection(std::u16string_view section) const
{
    // The non-const overload only reads FSections, so casting away const here changes nothing.
    return const_cast<TCryptedIniFile *>(this)->FindSection(section);
}

std::u16string TCryptedIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                           std::u16string_view defaultValue) const
{
    // Only the first section with the name is searched, so a key that exists only in a later
    // duplicate yields the default.
    if (const TSection *found = FindSection(section)) {
        for (const std::u16string &line : found->lines) {
            std::u16string_view name;
            if (LineName(line, name) && SameName(name, key))
                return line.substr(name.size() + 1);
        }
    }
    return std::u16string(defaultValue);
}

void TCryptedIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view value)
{
    TSection *found = FindSection(section);
    if (found == nullptr) {
        // The section is created before the value is checked, so even removing a key leaves a new
        // empty section behind.
        FSections.push_back({std::u16string(section), {}});
        found = &FSections.back();
    }
    std::vector<std::u16string> &lines = found->lines;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        std::u16string_view name;
        if (!LineName(*line, name) || !SameName(name, key))
            continue;
        // Only the first matching line is changed, and the return right after keeps the loop from
        // using the iterator that erase invalidates. A replaced line takes the key's spelling from
        // this call.
        if (value.empty())
            lines.erase(line);
        else
            *line = std::u16string(key) + u"=" + std::u16string(value);
        return;
    }
    // An empty value for a missing key adds nothing.
    if (!value.empty())
        lines.push_back(std::u16string(key) + u"=" + std::u16string(value));
}

std::vector<std::u16string> TCryptedIniFile::ReadSection(std::u16string_view section) const
{
    std::vector<std::u16string> names;
    if (const TSection *found = FindSection(section)) {
        for (const std::u16string &line : found->lines) {
            std::u16string_view name;
            if (LineName(line, name))
                names.emplace_back(name);
        }
    }
    return names;
}

std::vector<std::u16string> TCryptedIniFile::ReadSections() const
{
    std::vector<std::u16string> names;
    names.reserve(FSections.size());
    for (const TSection &section : FSections)
        names.push_back(section.name);
    return names;
}

std::vector<std::u16string> TCryptedIniFile::ReadSectionValues(std::u16string_view section) const
{
    const TSection *found = FindSection(section);
    return found != nullptr ? found->lines : std::vector<std::u16string>();
}

void TCryptedIniFile::EraseSection(std::u16string_view section)
{
    // Only the first matching section is erased; a later duplicate then becomes the one found by
    // name.
    for (auto candidate = FSections.begin(); candidate != FSections.end(); ++candidate) {
        if (SameName(candidate->name, section)) {
            FSections.erase(candidate);
            return;
        }
    }
}

void TCryptedIniFile::DeleteKey(std::u16string_view section, std::u16string_view key)
{
    TSection *found = FindSection(section);
    if (found == nullptr)
        return;
    // Removes only the first line with the key, and the section stays even if it becomes empty.
    for (auto line = found->lines.begin(); line != found->lines.end(); ++line) {
        std::u16string_view name;
        if (LineName(*line, name) && SameName(name, key)) {
            found->lines.erase(line);
            return;
        }
    }
}

void TCryptedIniFile::Clear()
{
    FSections.clear();
}

std::vector<std::u16string> TCryptedIniFile::GetStrings() const
{
    std::vector<std::u16string> lines;
    for (const TSection &section : FSections) {
        // Each section, the last included, is followed by one empty line. An object without
        // sections gives no lines.
        lines.push_back(u"[" + section.name + u"]");
        lines.insert(lines.end(), section.lines.begin(), section.lines.end());
        lines.emplace_back();
    }
    return lines;
}

void TCryptedIniFile::SetStrings(const std::vector<std::u16string> &lines)
{
    FSections.clear();
    for (const std::u16string &rawLine : lines) {
        const std::u16string_view line = Trim(rawLine);
        // Comment lines are dropped wherever they stand, inside sections too, and are never
        // written back.
        if (line.empty() || line.front() == u';')
            continue;
        // The name between the brackets is trimmed, so "[ Error.log ]" becomes "Error.log". A
        // repeated name opens a second section rather than merging.
        if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
            FSections.push_back({std::u16string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // Lines before the first section header have no section to go to and are discarded.
        if (FSections.empty())
            continue;
        // A line without '=' is kept as trimmed text. With one, blanks around the first '=' are
        // removed, e.g. "Name  =error.log" becomes "Name=error.log".
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos)
            FSections.back().lines.emplace_back(line);
        else
            FSections.back().lines.push_back(std::u16string(Trim(line.substr(0, equals))) + u"=" +
                                             std::u16string(Trim(line.substr(equals + 1))));
    }
}

std::u16string TCryptedIniFile::GetText() const
{
    std::u16string text;
    // Ends every line, trailing empty ones included, with CR LF; an empty object gives an empty
    // text.
    for (const std::u16string &line : GetStrings())
        text += line + u"\r\n";
    return text;
}

void TCryptedIniFile::UpdateFile() const
{
    const std::u16string text = GetText();
    if (!FCrypted) {
        // Plain files are rewritten as UTF-8 with permissions 0600, whatever encoding they were
        // read in.
        WriteFileReplacing(FFileName, Utf16ToUtf8(text), 0600);
        return;
    }
    // An empty text becomes a single CR LF before compressing, so an emptied protected file still
    // holds one line break in its payload.
    const std::string plain = Utf16ToUtf8(text.empty() ? std::u16string(u"\r\n") : text);
    // Compression comes before protection, the reverse of the constructor's Unprotect then
    // Inflate. The header line carries the current user and computer names and is skipped on
    // reading.
    const std::string body = EncodeBase64Lines(CurrentProtection()->Protect(Deflate(plain)));
    WriteFileReplacing(FFileName,
                       "!CP " + CurrentUserName() + " on " + ComputerName() + "\r\n" + body, 0600);
}

} // namespace qvb
