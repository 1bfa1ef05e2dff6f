/*
 * Checks DecodeWindowsBitmap and EncodeWindowsBitmap in three ways. Round trips go through the
 * encoder at 32, 24 and 4 bits. Hand-built files cover layouts the encoder never writes. Damaged
 * files must raise an EInvalidGraphic whose message starts with the given name and contains a key
 * phrase. MakeBitmap, PutLE32 and Le32 assemble the bytes field by field, so each case sets exact
 * header values.
 */
#include "base/UBytes.h"
#include "ui/UGraphicFormats.h"
#include "ui/UWindowsBitmap.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TBitmapPixels Pixels(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels)
{
    TBitmapPixels image;
    image.Width = width;
    image.Height = height;
    image.Pixels = std::move(pixels);
    return image;
}

void PutLE32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    StoreLE32(reinterpret_cast<std::uint8_t *>(bytes.data()) + at, value);
}

/// A bitmap file with a BITMAPINFOHEADER: `extra` (masks, colour table) follows the header
/// and the pixel rows follow `extra`.
std::string MakeBitmap(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                       const std::string &extra, const std::string &rows,
                       std::uint32_t colorsUsed = 0)
{
    // A 14-byte file header and a 40-byte BITMAPINFOHEADER, all zero; the file-size and image-size
    // fields stay zero, and only the fields written below are set.
    std::string bytes(14 + 40, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The pixel data offset: rows start right after `extra`, e.g. at 62 for a two-entry colour
    // table.
    PutLE32(bytes, 10, static_cast<std::uint32_t>(54 + extra.size()));
    PutLE32(bytes, 14, 40);
    PutLE32(bytes, 18, static_cast<std::uint32_t>(width));
    PutLE32(bytes, 22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    PutLE32(bytes, 30, compression);
    PutLE32(bytes, 46, colorsUsed);
    return bytes + extra + rows;
}

std::string Le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    PutLE32(bytes, 0, value);
    return bytes;
}

TEST(WindowsBitmap, ThirtyTwoBitRoundTripKeepsAlphaAndHasTheIconSize)
{
    std::vector<std::uint32_t> pixels(32 * 32);
    // i * 0x01030507 varies all four bytes; pixel 1 already has alpha 0x01, so the alpha bytes are
    // not all zero and come back as stored rather than opaque.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 0x01030507U);
    const std::string file = EncodeWindowsBitmap(Pixels(32, 32, pixels), 32);
    EXPECT_EQ(file.size(), 4150U); // 14 + 40 + 32 * 32 * 4
    const TBitmapPixels read = DecodeWindowsBitmap(file);
    EXPECT_EQ(read.Width, 32);
    EXPECT_EQ(read.Height, 32);
    EXPECT_EQ(read.BitsPerPixel, 32);
    EXPECT_EQ(read.Pixels, pixels);
}

TEST(WindowsBitmap, TwentyFourBitRoundTripPadsRowsAndDropsAlpha)
{
    const std::vector<std::uint32_t> pixels = {0x11223344, 0x80FF0000, 0x0000FF00,
                                               0xFF0000FF, 0x00ABCDEF, 0x7F010203};
    const std::string file = EncodeWindowsBitmap(Pixels(3, 2, pixels), 24);
    EXPECT_EQ(file.size(), 54U + 2 * 12); // 9 bytes a row padded to 12
    const TBitmapPixels read = DecodeWindowsBitmap(file);
    EXPECT_EQ(read.BitsPerPixel, 24);
    // Every alpha byte, from 0x00 to 0xFF, reads back as 0xFF, since a 24-bit file has no room for
    // it.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(read.Pixels[i], pixels[i] | 0xFF000000) << i;
}

TEST(WindowsBitmap, FourBitMapsToTheNearestStandardColour)
{
    // 0xFF10F010 is nearest 0xFF00FF00, 0xFF7F0101 nearest 0xFF800000 and 0xFF0000FE nearest
    // 0xFF0000FF; the other seven are standard colours and come back unchanged.
    const std::vector<std::uint32_t> pixels = {0xFFFF00FF, 0xFF008000, 0xFF00FF00, 0xFFC0C0C0,
                                               0xFF000000, 0xFFFFFFFF, 0xFF10F010, 0xFF7F0101,
                                               0xFF0000FE, 0xFF800080};
    const TBitmapPixels read = DecodeWindowsBitmap(EncodeWindowsBitmap(Pixels(5, 2, pixels), 4));
    EXPECT_EQ(read.BitsPerPixel, 4);
    const std::vector<std::uint32_t> expected = {0xFFFF00FF, 0xFF008000, 0xFF00FF00, 0xFFC0C0C0,
                                                 0xFF000000, 0xFFFFFFFF, 0xFF00FF00, 0xFF800000,
                                                 0xFF0000FF, 0xFF800080};
    EXPECT_EQ(read.Pixels, expected);
}

TEST(WindowsBitmap, ReadsTheOtherLayouts)
{
    // 2 x 2, 1 bit, top-down (negative height): rows 0b10, 0b01
    const std::string palette1 = Le32(0x000000FF) + Le32(0x0000FF00);
    // Table entries are stored blue, green, red, reserved, so entry 0 is blue and entry 1 green.
    // Each two-pixel row is padded to four bytes. 0x80 gives index 1 then 0 on the top row, and
    // 0x40 gives 0 then 1 below.
    const std::string rows1 = std::string("\x80\0\0\0\x40\0\0\0", 8);
    const TBitmapPixels mono = DecodeWindowsBitmap(MakeBitmap(2, -2, 1, 0, palette1, rows1));
    EXPECT_EQ(mono.Pixels,
              (std::vector<std::uint32_t>{0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00}));

    // 8 bits with a 2-colour table: index 5 lies past it and is black; bottom-up rows
    const std::string palette8 = Le32(0x00112233) + Le32(0x00445566);
    // The first stored row is the bottom one: indices 1 and 5 become 0xFF445566 and black, while
    // the second stored row, 0 and 1, is the top.
    const std::string rows8 = std::string("\x01\x05\0\0\x00\x01\0\0", 8);
    const TBitmapPixels indexed = DecodeWindowsBitmap(MakeBitmap(2, 2, 8, 0, palette8, rows8, 2));
    EXPECT_EQ(indexed.Pixels,
              (std::vector<std::uint32_t>{0xFF112233, 0xFF445566, 0xFF445566, 0xFF000000}));

    // 16 bits without masks are 5-5-5; with masks 5-6-5
    const std::string rows555 = std::string("\x00\x7C\xE0\x03", 4);
    // 0x7C00 fills the five red bits and 0x03E0 the five green ones; expecting 0xFF shows that a
    // full five-bit field widens to 0xFF, not 0xF8.
    EXPECT_EQ(DecodeWindowsBitmap(MakeBitmap(2, 1, 16, 0, "", rows555)).Pixels,
              (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00}));
    // Compression 3 reads the red, green and blue masks from the 12 bytes after the header.
    const std::string masks565 = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
    const std::string rows565 = std::string("\xE0\x07\x1F\x00", 4);
    EXPECT_EQ(DecodeWindowsBitmap(MakeBitmap(2, 1, 16, 3, masks565, rows565)).Pixels,
              (std::vector<std::uint32_t>{0xFF00FF00, 0xFF0000FF}));

    // 32 bits with bit fields and an alpha mask (BI_ALPHABITFIELDS)
    const std::string masksArgb =
        Le32(0x0000FF00) + Le32(0x00FF0000) + Le32(0xFF000000) + Le32(0x000000FF);
    // Compression 6 reads a fourth, alpha, mask: in 0x11223380 red is 0x33, green 0x22, blue 0x11
    // and alpha 0x80, giving 0x80332211.
    EXPECT_EQ(DecodeWindowsBitmap(MakeBitmap(1, 1, 32, 6, masksArgb, Le32(0x11223380))).Pixels,
              (std::vector<std::uint32_t>{0x80332211}));
}

TEST(WindowsBitmap, ThirtyTwoBitWithoutAnyAlphaIsOpaque)
{
    const std::string rows = Le32(0x00102030) + Le32(0x00405060);
    EXPECT_EQ(DecodeWindowsBitmap(MakeBitmap(2, 1, 32, 0, "", rows)).Pixels,
              (std::vector<std::uint32_t>{0xFF102030, 0xFF405060}));
    // one pixel with alpha: the zeros are real
    const std::string some = Le32(0x00102030) + Le32(0x01405060);
    EXPECT_EQ(DecodeWindowsBitmap(MakeBitmap(2, 1, 32, 0, "", some)).Pixels,
              (std::vector<std::uint32_t>{0x00102030, 0x01405060}));
}

TEST(WindowsBitmap, ReadsTheCoreHeader)
{
    std::string bytes(14 + 12, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLE32(bytes, 10, 26);
    PutLE32(bytes, 14, 12);
    bytes[18] = 1; // width
    bytes[20] = 1; // height
    bytes[22] = 1; // planes
    bytes[24] = 24;
    // One pixel stored blue, green, red as 0x01, 0x02, 0x03, plus a pad byte to reach four; it
    // reads as 0xFF030201.
    bytes += std::string("\x01\x02\x03\0", 4);
    EXPECT_EQ(DecodeWindowsBitmap(bytes).Pixels, (std::vector<std::uint32_t>{0xFF030201}));
}

TEST(WindowsBitmap, DamagedFilesGiveClearErrorsNamingTheFile)
{
    // Six bytes a row padded to eight, so 16 bytes of pixels; one byte fewer is the truncated
    // case.
    const std::string good = MakeBitmap(2, 2, 24, 0, "", std::string(16, '\0'));
    std::string hugeHeader = good;
    PutLE32(hugeHeader, 14, 0x7FFFFFFF);
    struct
    {
        std::string data;
        const char *message;
    } const cases[] = {
        {"", "no Windows bitmap"},
        {"BM", "truncated (no bitmap header)"},
        {good.substr(0, 40), "truncated (bitmap header)"},
        {good.substr(0, good.size() - 1), "truncated (pixel data)"},
        {hugeHeader, "unknown size"},
        {MakeBitmap(2, 2, 8, 1, "", ""), "compressed (RLE"},
        {MakeBitmap(2, 2, 24, 9, "", ""), "unknown compression"},
        {MakeBitmap(2, 2, 7, 0, "", ""), "unknown number of bits"},
        {MakeBitmap(2, 2, 24, 3, "", ""), "masks do not fit"},
        {MakeBitmap(0, 2, 24, 0, "", ""), "no pixels"},
        {MakeBitmap(2, 0, 24, 0, "", ""), "no pixels"},
        {MakeBitmap(-2, 2, 24, 0, "", ""), "no pixels"},
        {MakeBitmap(2, std::numeric_limits<std::int32_t>::min(), 24, 0, "", ""), "no pixels"},
        {MakeBitmap(100000, 100000, 1, 0, "", ""), "more than the 256 MB"},
        {MakeBitmap(2, 2, 8, 0, "", ""), "truncated (colour table)"},
    };
    // Messages are matched as substrings. The 100000 x 100000 case, 40 GB as 32-bit pixels,
    // expects the size error even though no rows follow. A height of INT32_MIN has no positive
    // counterpart in int32.
    for (const auto &c : cases) {
        try {
            DecodeWindowsBitmap(c.data, "sb_bad");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EInvalidGraphic &error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("sb_bad: ", 0), 0U) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace qvb
