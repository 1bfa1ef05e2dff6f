// Windows bitmap files (.bmp) without Qt: reading any uncompressed or bit-field bitmap into
// 32-bit pixels that keep the alpha byte of 32-bit files, and writing 32-, 24- and 4-bit
// files. The standard image set is stored in these files; Qt's reader ignores the alpha
// byte of a 32-bit file, which the set's glyphs need.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// A picture as 32-bit pixels 0xAARRGGBB, top row first, Width pixels a row.
struct TBitmapPixels
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    /// Bits a pixel in the file the pixels came from: 1, 4, 8, 16, 24 or 32.
    std::int32_t BitsPerPixel = 32;
    std::vector<std::uint32_t> Pixels;

    std::uint32_t &At(std::int32_t x, std::int32_t y)
    {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint32_t At(std::int32_t x, std::int32_t y) const
    {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
};

/// The 16 colours of a 4-bit bitmap written by EncodeWindowsBitmap, as 0xFFRRGGBB: black,
/// the dark and light red, green, yellow, blue, magenta and cyan, two greys and white.
extern const std::array<std::uint32_t, 16> kStandard16Colors;

/// Decodes a Windows bitmap file. Pixels without alpha in the file are opaque; a 32-bit
/// file whose alpha bytes are all 0 (written by a program that ignores them) is read as
/// opaque too. Raises EInvalidGraphic, its message prefixed by "NAME: " when `fileName`
/// (UTF-8) is given, for a damaged or truncated file, a compressed (RLE, JPEG, PNG) one
/// and a picture above kMaxPictureBytes. Never reads outside `data`.
TBitmapPixels DecodeWindowsBitmap(std::string_view data, const std::string &fileName = {});

/// A Windows bitmap file of `image` (bottom-up rows, BITMAPINFOHEADER) with 32 (alpha
/// kept), 24 (alpha dropped) or 4 bits a pixel (each pixel becomes the nearest of
/// kStandard16Colors). Raises EAssertionFailed for another bit count or an empty image.
std::string EncodeWindowsBitmap(const TBitmapPixels &image, int bitsPerPixel);

} // namespace qvb
