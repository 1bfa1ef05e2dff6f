// Alpha channels for bitmaps that have none: the colour of the bottom-left pixel stands
// for "transparent", as in the standard image set's 24- and 4-bit glyphs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvb {

/// Above this many pixels the mask is computed in parallel stripes of rows.
constexpr std::int64_t kAlphaMaskParallelPixels = 50000;

/// Sets the alpha byte of every pixel (0xAARRGGBB, `stride` pixels from one row to the
/// next, top row first): 0 for pixels whose red, green and blue equal those of the
/// bottom-left pixel, 255 for all others; the colours stay. Nothing happens for an empty
/// bitmap.
void AlphaMaskPixels(std::uint32_t *pixels, int width, int height, std::ptrdiff_t stride);

} // namespace qvb
