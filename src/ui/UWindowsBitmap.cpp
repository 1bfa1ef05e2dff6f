// Windows bitmap reading and writing. Every offset and length read from the file is
// checked against the bytes that remain before it is used.
#include "ui/UWindowsBitmap.h"

#include "base/UBytes.h"
#include "base/UExceptions.h"
#include "ui/UGraphicFormats.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qvb {

// The sixteen standard colours as 0xAARRGGBB, all opaque; the encoder writes them as the 4-bit
// colour table and matches pixels against them.
const std::array<std::uint32_t, 16> kStandard16Colors = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

namespace {

// The file header (BITMAPFILEHEADER) and the info headers that follow it
constexpr std::size_t kFileHeaderSize = 14;
// Position in the file header of the 32-bit offset of the pixel data.
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kV2HeaderSize = 52;    // + red, green, blue masks
constexpr std::uint32_t kV3HeaderSize = 56;    // + alpha mask
constexpr std::uint32_t kMaxHeaderSize = 4096; // V5 is 124; larger is no bitmap
constexpr std::uint32_t kMasksOffset = 40;     // masks inside a header of 52 bytes or more

// Compression codes from the info header; CheckFormat lets only kRgb, kBitFields and
// kAlphaBitFields through to decoding.
enum TCompression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6
};

// Every decoding failure ends here as EInvalidGraphic carrying the file name.
[[noreturn]] void Fail(const std::string &fileName, const std::string &reason)
{
    throw EInvalidGraphic(PictureMessage(fileName, reason));
}

/// A bytes reader that refuses to step outside its data.
class TByteReader
{
public:
    // Holds a reference to fileName, so the reader must not outlive that string; in
    // DecodeWindowsBitmap it is a parameter that lives through the call.
    TByteReader(std::string_view data, const std::string &fileName)
        : FData(data)
        , FFileName(fileName)
    {}
    const std::uint8_t *At(std::size_t offset, std::size_t count, const char *what) const
    {
        // offset is checked first, so size - offset cannot underflow and offset + count is never
        // formed, which could overflow.
        if (offset > FData.size() || count > FData.size() - offset)
            Fail(FFileName,
                 std::string("the bitmap is truncated (") + what + "); the file is damaged");
        return reinterpret_cast<const std::uint8_t *>(FData.data()) + offset;
    }
    std::uint16_t U16(std::size_t offset, const char *what) const
    {
        // Values in the file are little-endian.
        return LoadLE16(At(offset, 2, what));
    }
    std::uint32_t U32(std::size_t offset, const char *what) const
    {
        return LoadLE32(At(offset, 4, what));
    }
    std::size_t Size() const { return FData.size(); }

private:
    std::string_view FData;
    const std::string &FFileName;
};

/// One colour channel of a bit-field pixel: where its bits are and how far they reach.
struct TChannel
{
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint32_t Max = 0;

    // Shift is the count of zero bits below the mask and Max the mask moved down: 0x7C00 gives
    // shift 10 and max 31. A zero mask leaves Max 0, marking the channel absent.
    explicit TChannel(std::uint32_t mask)
        : Mask(mask)
    {
        if (mask != 0) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    // Scales the field to 0..255: a 5-bit 31 gives 255 and 16 gives 4080 / 31 = 131. 64-bit, since
    // Max can need 32 bits and v x 255 would overflow.
    std::uint32_t Value(std::uint32_t pixel, std::uint32_t absent) const
    {
        if (Max == 0)
            return absent;
        const std::uint64_t v = (pixel & Mask) >> Shift;
        return static_cast<std::uint32_t>(v * 255 / Max);
    }
};

struct THeader
{
    std::int64_t Width = 0;
    std::int64_t Height = 0; // negative: rows top-down
    std::uint32_t Bits = 0;
    std::uint32_t Compression = kRgb;
    std::uint32_t ColorsUsed = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool HasAlphaMask = false;
    // File offset of the colour table, right after the headers and any masks stored behind them.
    std::size_t PaletteOffset = 0;
    // Entries are four bytes in info headers; ReadHeader sets three for core headers.
    std::size_t PaletteEntrySize = 4;
};

THeader ReadHeader(const TByteReader &in, const std::string &fileName)
{
    THeader h;
    // The header's first field, its own size, chooses the layout.
    const std::uint32_t headerSize = in.U32(kFileHeaderSize, "no bitmap header");
    const std::size_t base = kFileHeaderSize;
    // Core headers hold unsigned 16-bit sizes, so height is never negative (rows bottom-up);
    // compression stays kRgb and ColorsUsed 0.
    if (headerSize == kCoreHeaderSize) {
        h.Width = in.U16(base + 4, "bitmap header");
        h.Height = in.U16(base + 6, "bitmap header");
        h.Bits = in.U16(base + 10, "bitmap header");
        h.PaletteEntrySize = 3;
        h.PaletteOffset = base + kCoreHeaderSize;
        return h;
    }
    // Sizes 13 to 39 and above kMaxHeaderSize are refused.
    if (headerSize < kInfoHeaderSize || headerSize > kMaxHeaderSize)
        Fail(fileName, "the bitmap header has an unknown size; the file is damaged or is no "
                       "Windows bitmap");
    // The whole declared header must be present before fields inside it are read.
    in.At(base, headerSize, "bitmap header");
    // Read through int32 so a negative height survives for top-down rows.
    h.Width = static_cast<std::int32_t>(in.U32(base + 4, "bitmap header"));
    h.Height = static_cast<std::int32_t>(in.U32(base + 8, "bitmap header"));
    h.Bits = in.U16(base + 14, "bitmap header");
    h.Compression = in.U32(base + 16, "bitmap header");
    h.ColorsUsed = in.U32(base + 32, "bitmap header");
    std::size_t after = base + headerSize;
    const bool maskedBits = h.Bits == 16 || h.Bits == 32; // CheckFormat refuses the others
    // Masks are read only for 16 and 32 bits; other pixel sizes with masks fail later in
    // CheckFormat.
    if ((h.Compression == kBitFields || h.Compression == kAlphaBitFields) && maskedBits) {
        const int count = h.Compression == kAlphaBitFields ? 4 : 3;
        // masks inside the larger headers, else right after the info header
        const bool inside = headerSize >= kV2HeaderSize;
        const std::size_t at = inside ? base + kMasksOffset : after;
        // A header of 56 bytes or more always yields four masks; otherwise count masks are read.
        const int available = inside && headerSize >= kV3HeaderSize ? 4 : count;
        for (int i = 0; i < available; ++i)
            h.Masks[i] = in.U32(at + 4 * static_cast<std::size_t>(i), "colour masks");
        // Alpha counts only when a fourth mask was read and is non-zero.
        h.HasAlphaMask = available == 4 && h.Masks[3] != 0;
        // Masks stored after a 40-byte header push the colour table back by 12 or 16 bytes.
        if (!inside)
            after += 4 * static_cast<std::size_t>(count);
    }
    h.PaletteOffset = after;
    return h;
}

// Compression is checked before pixel size and the mask combination before the dimensions, so each
// file gets the first applicable message.
void CheckFormat(const THeader &h, const std::string &fileName)
{
    if (h.Compression == kRle8 || h.Compression == kRle4 || h.Compression == kJpeg ||
        h.Compression == kPng)
        Fail(fileName, "the bitmap is compressed (RLE, JPEG or PNG inside), which this program "
                       "does not read; save it as an uncompressed bitmap or as PNG");
    if (h.Compression != kRgb && h.Compression != kBitFields && h.Compression != kAlphaBitFields)
        Fail(fileName, "the bitmap uses an unknown compression; the file is damaged");
    const bool knownBits =
        h.Bits == 1 || h.Bits == 4 || h.Bits == 8 || h.Bits == 16 || h.Bits == 24 || h.Bits == 32;
    if (!knownBits)
        Fail(fileName, "the bitmap has an unknown number of bits a pixel; the file is damaged");
    if (h.Compression != kRgb && h.Bits != 16 && h.Bits != 32)
        Fail(fileName, "the bitmap's colour masks do not fit its pixel size; the file is damaged");
    // INT32_MIN is refused because its magnitude would not fit the int32 Height of the result.
    if (h.Width <= 0 || h.Height == 0 || h.Height == std::numeric_limits<std::int32_t>::min())
        Fail(fileName, "the bitmap has no pixels (its width or height is 0 or negative); the "
                       "file is damaged");
}

std::vector<std::uint32_t> ReadPalette(const TByteReader &in, const THeader &h)
{
    std::vector<std::uint32_t> palette;
    // More than 8 bits a pixel have no colour table; the result is empty.
    if (h.Bits > 8)
        return palette;
    const std::uint32_t full = 1U << h.Bits;
    // ColorsUsed 0 means a full table, and a larger value is capped: 8 bits with 300 listed reads
    // 256.
    const std::uint32_t count = h.ColorsUsed == 0 ? full : std::min(h.ColorsUsed, full);
    // count x entry size is at most 1024, and the whole table is checked at once.
    const std::uint8_t *p = in.At(h.PaletteOffset, count * h.PaletteEntrySize, "colour table");
    // The vector always has 2^bits entries, so every index a pixel can hold is in range.
    palette.resize(full, 0xFF000000); // an index past the table is black
    for (std::uint32_t i = 0; i < count; ++i, p += h.PaletteEntrySize)
        palette[i] = 0xFF000000 | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    return palette;
}

} // namespace

TBitmapPixels DecodeWindowsBitmap(std::string_view data, const std::string &fileName)
{
    const TByteReader in(data, fileName);
    // The signature is checked before any header field is read.
    if (data.size() < 2 || data.substr(0, 2) != "BM")
        Fail(fileName, "the data is no Windows bitmap (it does not start with \"BM\")");
    const THeader h = ReadHeader(in, fileName);
    CheckFormat(h, fileName);
    // Rows are counted by the magnitude; the sign only sets their order.
    const std::int64_t height = h.Height < 0 ? -h.Height : h.Height;
    CheckPictureSize(h.Width, height, fileName);
    const std::vector<std::uint32_t> palette = ReadPalette(in, h);

    // Taken from the file header as stored.
    std::size_t pixelOffset = in.U32(kPixelOffsetField, "file header");
    if (pixelOffset == 0) // some writers leave it out: the pixels follow the colour table
        pixelOffset = h.PaletteOffset + palette.size() * h.PaletteEntrySize;
    // Rows are padded to a multiple of four bytes: width 3 at 24 bits gives (72 + 31) / 32 x 4 =
    // 12.
    const auto stride = static_cast<std::size_t>((h.Width * h.Bits + 31) / 32 * 4);
    // The whole pixel block is checked once, so the row reads in the loop need no further checks.
    const std::uint8_t *rows =
        in.At(pixelOffset, stride * static_cast<std::size_t>(height), "pixel data");

    TBitmapPixels image;
    image.Width = static_cast<std::int32_t>(h.Width);
    image.Height = static_cast<std::int32_t>(height);
    image.BitsPerPixel = static_cast<std::int32_t>(h.Bits);
    image.Pixels.resize(static_cast<std::size_t>(h.Width) * static_cast<std::size_t>(height));

    // 16- and 32-bit pixels without masks are 5-5-5 and 8-8-8 with the alpha byte on top
    const bool masked = h.Compression != kRgb;
    // Without masks, 16 bits are 5-5-5 and 32 bits 8-8-8.
    const TChannel red(masked ? h.Masks[0] : (h.Bits == 16 ? 0x7C00 : 0x00FF0000));
    const TChannel green(masked ? h.Masks[1] : (h.Bits == 16 ? 0x03E0 : 0x0000FF00));
    const TChannel blue(masked ? h.Masks[2] : (h.Bits == 16 ? 0x001F : 0x000000FF));
    // Masked files take alpha only from a declared non-zero alpha mask; unmasked 32-bit pixels
    // take the top byte.
    const TChannel alpha(masked ? (h.HasAlphaMask ? h.Masks[3] : 0)
                                : (h.Bits == 32 ? 0xFF000000 : 0));
    // Set once any pixel has a non-zero alpha.
    bool anyAlpha = false;
    for (std::int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first, so output row y reads file row height - 1 - y
        // unless the height was negative.
        const std::uint8_t *row =
            rows + stride * static_cast<std::size_t>(h.Height < 0 ? y : height - 1 - y);
        std::uint32_t *out = &image.At(0, static_cast<std::int32_t>(y));
        for (std::int64_t x = 0; x < h.Width; ++x) {
            std::uint32_t pixel = 0;
            switch (h.Bits) {
            case 1:
                // One bit a pixel, highest bit first: x = 9 reads byte 1, bit 6.
                pixel = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // Two pixels a byte, the high nibble first.
                pixel = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
                break;
            case 8:
                pixel = palette[row[x]];
                break;
            case 24:
                // Stored blue, green, red; always opaque.
                pixel = 0xFF000000 | (std::uint32_t{row[3 * x + 2]} << 16) |
                        (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
                break;
            default: {
                const std::uint32_t raw =
                    h.Bits == 16 ? LoadLE16(row + 2 * x) : LoadLE32(row + 4 * x);
                // Without an alpha channel a pixel is opaque.
                const std::uint32_t a = alpha.Value(raw, 255);
                anyAlpha = anyAlpha || (alpha.Max != 0 && a != 0);
                pixel = (a << 24) | (red.Value(raw, 0) << 16) | (green.Value(raw, 0) << 8) |
                        blue.Value(raw, 0);
            }
            }
            out[x] = pixel;
        }
    }
    // An alpha channel that is zero everywhere is taken as unused, so the picture is made opaque
    // rather than fully transparent.
    if (alpha.Max != 0 && !anyAlpha) {
        for (std::uint32_t &pixel : image.Pixels)
            pixel |= 0xFF000000;
    }
    return image;
}

namespace {

// The least squared distance over red, green and blue; alpha is ignored, and a tie keeps the lower
// index because the comparison is strict.
std::uint8_t NearestStandardColor(std::uint32_t pixel)
{
    int best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t c = kStandard16Colors[static_cast<std::size_t>(i)];
        std::int64_t distance = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::int64_t d =
                static_cast<std::int64_t>((pixel >> shift) & 0xFF) - ((c >> shift) & 0xFF);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The caller must leave four bytes at at; no room is checked here.
void PutLE32(std::string &out, std::size_t at, std::uint32_t value)
{
    StoreLE32(reinterpret_cast<std::uint8_t *>(out.data()) + at, value);
}

} // namespace

std::string EncodeWindowsBitmap(const TBitmapPixels &image, int bitsPerPixel)
{
    // Only 32, 24 and 4 bits a pixel are written.
    Check(bitsPerPixel == 32 || bitsPerPixel == 24 || bitsPerPixel == 4);
    Check(image.Width > 0 && image.Height > 0 &&
          image.Pixels.size() ==
              static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));
    // Four-bit files carry a 16-entry table of four bytes each.
    const std::size_t paletteSize = bitsPerPixel == 4 ? 16 * 4 : 0;
    // Width 5 at 4 bits gives (20 + 31) / 32 x 4 = 4 bytes a row.
    const auto stride = static_cast<std::size_t>(
        (static_cast<std::int64_t>(image.Width) * bitsPerPixel + 31) / 32 * 4);
    const std::size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + paletteSize;
    // The size must fit the header's 32-bit size field, which the next line checks.
    const std::size_t fileSize = pixelOffset + stride * static_cast<std::size_t>(image.Height);
    Check(fileSize <= std::numeric_limits<std::uint32_t>::max());

    // Zero-filled, so padding and unset fields stay 0, and the 4-bit packing below can OR nibbles
    // into clean bytes.
    std::string out(fileSize, '\0');
    out[0] = 'B';
    out[1] = 'M';
    PutLE32(out, 2, static_cast<std::uint32_t>(fileSize));
    PutLE32(out, kPixelOffsetField, static_cast<std::uint32_t>(pixelOffset));
    const std::size_t h = kFileHeaderSize;
    constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 DPI
    PutLE32(out, h, kInfoHeaderSize);
    PutLE32(out, h + 4, static_cast<std::uint32_t>(image.Width));
    // A positive height marks rows bottom-up, which is why the row address below is reversed.
    PutLE32(out, h + 8, static_cast<std::uint32_t>(image.Height));
    // The planes and bit-count fields are 16-bit little-endian; their high bytes are already 0
    // from the fill.
    out[h + 12] = 1; // planes
    out[h + 14] = static_cast<char>(bitsPerPixel);
    // The pixel data size: stride x height.
    PutLE32(out, h + 20,
            static_cast<std::uint32_t>(stride * static_cast<std::size_t>(image.Height)));
    PutLE32(out, h + 24, kPixelsPerMetre);
    PutLE32(out, h + 28, kPixelsPerMetre);
    if (bitsPerPixel == 4) {
        // Colours used: the full 16-entry table.
        PutLE32(out, h + 32, 16);
        for (std::size_t i = 0; i < 16; ++i)
            PutLE32(out, h + kInfoHeaderSize + 4 * i, kStandard16Colors[i] & 0x00FFFFFF);
    }
    for (std::int32_t y = 0; y < image.Height; ++y) {
        auto *row = reinterpret_cast<std::uint8_t *>(out.data()) + pixelOffset +
                    stride * static_cast<std::size_t>(image.Height - 1 - y);
        for (std::int32_t x = 0; x < image.Width; ++x) {
            const std::uint32_t pixel = image.At(x, y);
            if (bitsPerPixel == 32) {
                // The pixel is stored whole, alpha included, giving blue, green, red, alpha in the
                // file.
                StoreLE32(row + 4 * x, pixel);
            } else if (bitsPerPixel == 24) {
                // Alpha is dropped; bytes are written blue, green, red.
                row[3 * x] = static_cast<std::uint8_t>(pixel);
                row[3 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(pixel >> 16);
            } else {
                const std::uint8_t index = NearestStandardColor(pixel);
                // Even columns take the high nibble and odd the low, matching how the decoder
                // reads 4-bit rows.
                row[x / 2] |= static_cast<std::uint8_t>((x & 1) ? index : index << 4);
            }
        }
    }
    return out;
}

} // namespace qvb
