// Listings of an archive's tree, written as they are made through a small buffer: an
// archive of 100 000 entries should cost little more memory than its tree.
#include "archive/QVBListing.h"

#include "archive/QVBArchive.h"
#include "base/UText.h"

#include <array>
#include <charconv>
#include <ostream>
#include <sstream>

namespace qvb {

namespace {

// Collects output in FBuffer and hands it to the stream in blocks of about kFlushSize (64 KiB).
// Only Text and JsonString check the threshold; padding added by Spaces waits for the next of
// those checks.
class TListWriter
{
public:
    explicit TListWriter(std::ostream &out)
        : FOut(out)
    {
        // The extra 4096 bytes leave room for whatever is appended after the threshold is passed
        // and before the next check.
        FBuffer.reserve(kFlushSize + 4096);
    }
    TListWriter(const TListWriter &) = delete;
    TListWriter &operator=(const TListWriter &) = delete;
    // Flushing here writes out the last partial block. ArchiveListingJson and ArchiveListingText
    // depend on it, because the writer is destroyed when WriteArchiveListing returns, before they
    // read the string.
    ~TListWriter() { Flush(); }

    void Flush()
    {
        FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
        FBuffer.clear();
    }
    void Text(std::string_view text)
    {
        FBuffer.append(text);
        if (FBuffer.size() >= kFlushSize)
            Flush();
    }
    void Spaces(std::size_t count) { FBuffer.append(count, ' '); }
    // `text` right-aligned in `width` columns (counting bytes, as printf does).
    void Right(std::string_view text, std::size_t width)
    {
        // Text longer than `width` is never cut, only left unpadded; the totals line uses this for
        // sizes of 19 digits.
        if (text.size() < width)
            Spaces(width - text.size());
        Text(text);
    }
    void Left(std::string_view text, std::size_t width)
    {
        Text(text);
        if (text.size() < width)
            Spaces(width - text.size());
    }
    void Integer(std::int64_t value, std::size_t width = 0)
    {
        // 24 chars hold any int64 (at most 20 with the sign). A width of 0 means no padding.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        Right(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
    }
    // A JSON string as nlohmann::json writes it: quotes, backslashes and control
    // characters escaped, everything else (UTF-8 included) as it is.
    void JsonString(std::string_view text)
    {
        FBuffer += '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                FBuffer += "\\\"";
                break;
            case '\\':
                FBuffer += "\\\\";
                break;
            case '\b':
                FBuffer += "\\b";
                break;
            case '\f':
                FBuffer += "\\f";
                break;
            case '\n':
                FBuffer += "\\n";
                break;
            case '\r':
                FBuffer += "\\r";
                break;
            case '\t':
                FBuffer += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    FBuffer += "\\u00";
                    FBuffer += kHex[byte >> 4];
                    FBuffer += kHex[byte & 0xF];
                } else {
                    FBuffer += c;
                }
            }
        }
        FBuffer += '"';
        if (FBuffer.size() >= kFlushSize)
            Flush();
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    std::ostream &FOut;
    std::string FBuffer;
};

// Writes each folder recursively as {"name", "dirs", "files"}, with subfolders before files and
// keys in a fixed order. Each element but the first is preceded by a comma.
void WriteDirectoryJson(const TQVBDirectory &directory, TListWriter &w)
{
    w.Text("{\"name\":");
    w.JsonString(Utf16ToUtf8(directory.Name()));
    w.Text(",\"dirs\":[");
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        if (i > 0)
            w.Text(",");
        WriteDirectoryJson(*directory.GetDirectories(i), w);
    }
    w.Text("],\"files\":[");
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        w.Text(i > 0 ? ",{\"name\":" : "{\"name\":");
        w.JsonString(Utf16ToUtf8(file.Name()));
        w.Text(",\"offset\":");
        w.Integer(file.Offset());
        w.Text(",\"size\":");
        w.Integer(file.Size());
        w.Text(",\"actualSize\":");
        w.Integer(file.ActualSize());
        w.Text(",\"style\":");
        w.Integer(file.CompressionStyle());
        w.Text(",\"styleName\":");
        w.JsonString(CompressionStyleName(file.CompressionStyle()));
        w.Text("}");
    }
    w.Text("]}");
}

// 100 x stored / actual, as printf's "%.1f %%" shows it (to_chars rounds the exact value
// alike); "100.0 %" for nothing to compare with. 100 x stored is formed as a double, which
// is exact below 2^53 and cannot overflow for any 64-bit size.
void WriteRatio(double stored, double actual, TListWriter &w)
{
    // Covers both zero and negative actual sizes, so nothing is ever divided by zero.
    if (actual <= 0) {
        w.Right("100.0 %", 8);
        return;
    }
    // Two bytes are kept back from to_chars for " %". For example, 768 stored of 1536 gives "50.0
    // %", padded to " 50.0 %" in 8 columns.
    char digits[80];
    const double ratio = stored * 100.0 / actual;
    const auto result =
        std::to_chars(digits, digits + sizeof digits - 2, ratio, std::chars_format::fixed, 1);
    char *end = result.ptr;
    *end++ = ' ';
    *end++ = '%';
    w.Right(std::string_view(digits, static_cast<std::size_t>(end - digits)), 8);
}

void WriteRatio(const TQVBFile &file, TListWriter &w)
{
    WriteRatio(static_cast<double>(file.Size()), static_cast<double>(file.ActualSize()), w);
}

// What a listing adds up: its files and folders (the root not counted) and their sizes,
// kept exact past 64 bits.
struct TListingTotals
{
    std::int64_t files = 0;
    std::int64_t folders = 0;
    __extension__ __int128 actual = 0;
    __extension__ __int128 stored = 0;
};

// Builds the digits least significant first, each one inserted at the front. The magnitude is
// negated as unsigned so that the most negative value does not overflow. At least one digit is
// always produced, so 0 gives "0".
__extension__ std::string DecimalText(__int128 value)
{
    const bool negative = value < 0;
    __extension__ unsigned __int128 magnitude =
        negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

// Walks the tree depth-first, subfolders before the folder's own files, and counts every folder
// except the root. A folder line leaves the four 41-column value fields blank and ends its name
// with a backslash, so the nameless root shows as a lone "\". Files are indented two more columns
// than their folder.
void WriteDirectoryText(const TQVBDirectory &directory, TListWriter &w, TListingTotals &totals)
{
    if (directory.Parent() != nullptr)
        ++totals.folders;
    const std::size_t indent = 2 * static_cast<std::size_t>(directory.Depth());
    w.Spaces(10 + 1 + 10 + 1 + 8 + 1 + 9 + 1 + indent);
    if (directory.Parent() != nullptr)
        w.Text(DisplayName(directory.Name()));
    w.Text("\\\n");
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        WriteDirectoryText(*directory.GetDirectories(i), w, totals);
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        ++totals.files;
        // The sums are kept in __int128, so adding many sizes near INT64_MAX cannot wrap.
        totals.actual += file.ActualSize();
        totals.stored += file.Size();
        w.Integer(file.ActualSize(), 10);
        w.Spaces(1);
        w.Integer(file.Size(), 10);
        w.Spaces(1);
        WriteRatio(file, w);
        w.Spaces(1);
        // Width 9 fits the longest known name, "automatic"; a longer "style N" name pushes the
        // rest of the line to the right.
        w.Left(CompressionStyleName(file.CompressionStyle()), 9);
        w.Spaces(1 + indent + 2);
        w.Text(DisplayName(file.Name()));
        w.Text("\n");
    }
}

} // namespace

void WriteArchiveListing(const TQVBObject &archive, bool json, std::ostream &out)
{
    TListWriter w(out);
    if (json) {
        w.Text("{\"magic\":");
        w.JsonString(archive.QVBVersion());
        w.Text(",\"label\":");
        // The label is stored as ANSI text and is converted through UTF-16 so that the JSON
        // carries UTF-8.
        w.JsonString(Utf16ToUtf8(AnsiToUtf16(archive.IDString())));
        w.Text(",\"root\":");
        WriteDirectoryJson(*archive.Root(), w);
        w.Text("}\n");
    } else {
        w.Text(archive.QVBVersion() + " \"" + DisplayName(AnsiToUtf16(archive.IDString())) +
               "\"\n");
        // The header uses the same widths as the rows: 10, 10, 8 and 9 columns.
        w.Text(FormatText("%10s %10s %8s %-9s %s\n", "actual", "stored", "ratio", "style", "name"));
        TListingTotals totals;
        WriteDirectoryText(*archive.Root(), w, totals);
        w.Right(DecimalText(totals.actual), 10);
        w.Spaces(1);
        w.Right(DecimalText(totals.stored), 10);
        w.Spaces(1);
        // Passing the totals as double can round them, but only the ratio's one decimal is shown.
        WriteRatio(static_cast<double>(totals.stored), static_cast<double>(totals.actual), w);
        w.Text(FormatText(" total     %lld %s, %lld %s\n", static_cast<long long>(totals.files),
                          totals.files == 1 ? "file" : "files",
                          static_cast<long long>(totals.folders),
                          totals.folders == 1 ? "folder" : "folders"));
    }
}

// Looks the code up in a table of 8 names; a code outside 0..7, negative ones included, becomes
// "style N", e.g. 9 gives "style 9".
std::string CompressionStyleName(int style)
{
    static constexpr std::array<const char *, 8> kNames = {
        "none", "fastest", "automatic", "rc5", "ucl", "deflate", "lzma", "lzmaexe"};
    if (style >= 0 && style < static_cast<int>(kNames.size()))
        return kNames[static_cast<std::size_t>(style)];
    return FormatText("style %d", style);
}

std::string ArchiveListingJson(const TQVBObject &archive)
{
    std::ostringstream out;
    WriteArchiveListing(archive, true, out);
    return out.str();
}

std::string ArchiveListingText(const TQVBObject &archive)
{
    std::ostringstream out;
    WriteArchiveListing(archive, false, out);
    return out.str();
}

// Each UTF-16 unit that is a C0 control, DEL or a C1 control (0x80 to 0x9F) becomes '?'.
// Surrogates are left to Utf16ToUtf8. The JSON listing does not use this function: it escapes
// names instead.
std::string DisplayName(const std::u16string &name)
{
    std::u16string shown = name;
    for (char16_t &c : shown)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            c = u'?';
    return Utf16ToUtf8(shown);
}

} // namespace qvb
