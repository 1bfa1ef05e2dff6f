// Colour and drawing helpers shared by the owner-drawn controls, as plain values: the
// colours of a gradient and the pixel runs of a soft shadow (UGraphicUtilsQt paints them).
// Colours are TColor values, 0x00BBGGRR; system colours (high byte set) are resolved by
// the caller first.
#pragma once

#include <cstdint>
#include <vector>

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

/// How a gradient moves from its start colour to its end colour.
enum TGradientProfile {
    gpLinear,    ///< d / n
    gpSShaped,   ///< slow at both ends, fast in the middle
    gpSquareRoot ///< fast at both ends, slow in the middle
};

/// The end colour's share in line d of a gradient over lines 0 .. n (n > 0): linear
/// d / n; with g = 1 - 2d / n, S-shaped 0.5 - g^2 / 2 for g >= 0, else 0.5 + g^2 / 2;
/// square-root 0.5 - sqrt(g) / 2 for g >= 0, else 0.5 + sqrt(-g) / 2.
double GradientFraction(TGradientProfile profile, int d, int n);

/// The colour of each of `extent` pixel lines of a gradient: line d mixes `startColor`
/// and `endColor` by GradientFraction(profile, d, extent - 1). Empty when extent - 1 <= 0:
/// such a gradient draws nothing.
std::vector<TColor> GradientColors(TColor startColor, TColor endColor, TGradientProfile profile,
                                   int extent);

/// A rectangle; right and bottom are exclusive.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

/// A one-pixel-wide horizontal or vertical run of pixels from (X1, Y1) to (X2, Y2), both
/// ends included, in one colour.
struct TPixelRun
{
    TColor Color;
    int X1, Y1, X2, Y2;
    bool operator==(const TPixelRun &) const = default;
};

/// The pixels of a soft shadow around `area` in drawing order: a line of `shadowColor`
/// hugging its left, bottom and right edges, then three fainter rings (shadow mixed
/// towards `backgroundColor` by 0.3, 0.6 and 0.9), each further out and starting lower,
/// and a faint line above the top edge. Every line stops one pixel short of its end
/// point, as a pen's line does.
std::vector<TPixelRun> ShadowRuns(const TRect &area, TColor shadowColor, TColor backgroundColor);

} // namespace qvb
