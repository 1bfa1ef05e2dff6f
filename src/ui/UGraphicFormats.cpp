// Picture format detection by signature and by file extension.
#include "ui/UGraphicFormats.h"

#include <array>

namespace qvb {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kBitmapMagic = "BM"sv;
constexpr std::string_view kJpegMagic = "\xFF\xD8"sv;
constexpr std::size_t kJpegHeaderNameOffset = 6; // the APP0/APP1 segment's identifier
constexpr std::string_view kJfifName = "JFIF"sv;
constexpr std::string_view kExifName = "Exif"sv;
constexpr std::string_view kPngMagic = "\x89PNG"sv;
constexpr std::string_view kGifMagic = "GIF"sv;
constexpr std::string_view kMetafileMagic = "\xD7\xCD"sv; // placeable metafile key, low half
constexpr std::string_view kIconMagic = "\x00\x00\x01\x00"sv;

// The length is checked first, so data shorter than offset plus magic never matches, and substr
// never starts past the end.
bool HasAt(std::string_view data, std::size_t offset, std::string_view magic)
{
    return data.size() >= offset + magic.size() && data.substr(offset, magic.size()) == magic;
}

// One known extension: Upper holds it with its dot, upper-cased, as GraphicClassFromFileName
// compares it.
struct TExtension
{
    std::u16string_view Upper;
    TGraphicClass Class;
};

constexpr std::array<TExtension, 8> kExtensions = {{
    {u".JPG", gcJPEG},
    {u".JPEG", gcJPEG},
    {u".PNG", gcPNG},
    {u".BMP", gcBitmap},
    {u".GIF", gcGIF},
    {u".WMF", gcMetafile},
    {u".EMF", gcMetafile},
    {u".ICO", gcIcon},
}};

} // namespace

// The first matching test wins, so bytes starting with the bitmap magic are a bitmap whatever
// follows. JPEG needs both its start magic and one of the two header names at offset 6; the start
// magic alone gives gcNone.
TGraphicClass GraphicClassFromContent(std::string_view data)
{
    if (HasAt(data, 0, kBitmapMagic))
        return gcBitmap;
    if (HasAt(data, 0, kJpegMagic) && (HasAt(data, kJpegHeaderNameOffset, kJfifName) ||
                                       HasAt(data, kJpegHeaderNameOffset, kExifName)))
        return gcJPEG;
    if (HasAt(data, 0, kPngMagic))
        return gcPNG;
    if (HasAt(data, 0, kGifMagic))
        return gcGIF;
    if (HasAt(data, 0, kMetafileMagic))
        return gcMetafile;
    if (HasAt(data, 0, kIconMagic))
        return gcIcon;
    return gcNone;
}

// find_last_of searches for the last dot or path delimiter. When that is a delimiter, the last
// path component has no dot: "dir.png/file" gives gcNone. ".png" finds its dot at 0 and is PNG.
TGraphicClass GraphicClassFromFileName(std::u16string_view fileName)
{
    // the extension starts at the last dot after the last path delimiter
    const std::size_t dot = fileName.find_last_of(u"./\\:");
    if (dot == std::u16string_view::npos || fileName[dot] != u'.')
        return gcNone;
    std::u16string extension(fileName.substr(dot));
    // Only ASCII letters are upper-cased. Any other character stays as it is, so it can match no
    // table entry.
    for (char16_t &c : extension) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - (u'a' - u'A'));
    }
    for (const TExtension &known : kExtensions) {
        // The match is exact, so "a.png " or ".PNGX" gives gcNone.
        if (extension == known.Upper)
            return known.Class;
    }
    return gcNone;
}

std::string GraphicClassMimeType(TGraphicClass graphicClass)
{
    switch (graphicClass) {
    case gcJPEG:
        return "image/jpeg";
    case gcGIF:
        return "image/gif";
    case gcPNG:
        return "image/png";
    case gcBitmap:
        return "image/bmp";
    case gcIcon:
        return "image/x-icon";
    case gcMetafile:
        return "application/x-msmetafile";
    case gcNone:
        break;
    }
    // gcNone, and any value outside the enumeration, falls through to the unknown type.
    return "image/unknown";
}

std::string GraphicClassName(TGraphicClass graphicClass)
{
    switch (graphicClass) {
    case gcJPEG:
        return "JPEG";
    case gcGIF:
        return "GIF";
    case gcPNG:
        return "PNG";
    case gcBitmap:
        return "Windows bitmap";
    case gcIcon:
        return "Windows icon";
    case gcMetafile:
        return "Windows metafile";
    case gcNone:
        break;
    }
    return "unknown";
}

std::string PictureMessage(const std::string &fileName, const std::string &message)
{
    return fileName.empty() ? message : fileName + ": " + message;
}

// The limit is 256 MB / 4 = 67,108,864 pixels. The test is strictly greater, so 8192 × 8192 passes
// and 8193 × 8192 is refused. A zero or negative side never raises. The message gives the limit in
// MB through ">> 20".
void CheckPictureSize(std::int64_t width, std::int64_t height, const std::string &fileName)
{
    constexpr std::int64_t kBytesPerPixel = 4;
    // width and height come from 32-bit header fields, so the product fits in 64 bits
    if (width > 0 && height > 0 && width * height > kMaxPictureBytes / kBytesPerPixel)
        throw EInvalidGraphic(PictureMessage(
            fileName, FormatText("the picture is %lld x %lld pixels, more than the %lld MB this "
                                 "program decodes; scale it down and open it again",
                                 static_cast<long long>(width), static_cast<long long>(height),
                                 static_cast<long long>(kMaxPictureBytes >> 20))));
}

} // namespace qvb
