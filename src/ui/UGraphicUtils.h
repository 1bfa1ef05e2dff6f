// Colour helpers shared by the owner-drawn controls. Colours are TColor values,
// 0x00BBGGRR; system colours (high byte set) are resolved by the caller first.
#pragma once

#include <cstdint>

namespace qvb {

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF; // "no colour of its own": use the surrounding one

constexpr TColor RGBColor(int red, int green, int blue)
{
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

/// The colour a + (b - a) * f per red, green and blue channel, in fixed point with 20
/// fraction bits: a + (((b - a) * trunc(f * 2^20)) >> 20), the shift arithmetic. Only
/// the low 24 bits of a and b count; a fraction outside 0..1 is clamped per channel to
/// 0..255.
TColor MixColors(TColor a, TColor b, double f);

/// The colour with its HSL lightness (0..1) lowered by `amount`, not below 0; hue and
/// saturation kept. A negative amount lightens, not above 1.
TColor DarkenColor(TColor color, double amount);

} // namespace qvb
