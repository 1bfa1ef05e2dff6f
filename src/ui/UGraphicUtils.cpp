// Colour mixing in 20-bit fixed point, gradient colours and shadow pixel runs.
#include "ui/UGraphicUtils.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qvb {

namespace {

// Mix factors are fixed point with 20 fraction bits: f = 0.5 becomes 524,288.
constexpr int kFractionBits = 20;
constexpr double kFractionOne = 1 << kFractionBits;
constexpr double kMaxFactor = 1e12; // keeps (b - a) * F inside 64 bits

} // namespace

TColor MixColors(TColor a, TColor b, double f)
{
    double scaled = std::trunc(f * kFractionOne);
    if (std::isnan(scaled))
        scaled = 0;
    scaled = std::fmax(-kMaxFactor, std::fmin(kMaxFactor, scaled));
    const auto factor = static_cast<std::int64_t>(scaled);
    TColor result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::int64_t x = (a >> shift) & 0xFF;
        const std::int64_t y = (b >> shift) & 0xFF;
        std::int64_t channel = x + (((y - x) * factor) >> kFractionBits);
        channel = channel < 0 ? 0 : (channel > 255 ? 255 : channel);
        result |= static_cast<TColor>(channel) << shift;
    }
    return result;
}

TColor DarkenColor(TColor color, double amount)
{
    const double red = static_cast<double>(color & 0xFF) / 255;
    const double green = static_cast<double>((color >> 8) & 0xFF) / 255;
    const double blue = static_cast<double>((color >> 16) & 0xFF) / 255;
    const double high = std::max({red, green, blue});
    const double low = std::min({red, green, blue});
    const double lightness = (high + low) / 2;
    double hue = 0;
    double saturation = 0;
    if (high > low) {
        const double range = high - low;
        saturation = lightness > 0.5 ? range / (2 - high - low) : range / (high + low);
        if (high == red)
            hue = (green - blue) / range + (green < blue ? 6 : 0);
        else if (high == green)
            hue = (blue - red) / range + 2;
        else
            hue = (red - green) / range + 4;
        hue /= 6;
    }
    const double newLightness = std::clamp(lightness - amount, 0.0, 1.0);
    const double q = newLightness < 0.5 ? newLightness * (1 + saturation)
                                        : newLightness + saturation - newLightness * saturation;
    const double p = 2 * newLightness - q;
    const auto channel = [p, q](double t) {
        t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
        double value = p;
        if (t < 1.0 / 6)
            value = p + (q - p) * 6 * t;
        else if (t < 0.5)
            value = q;
        else if (t < 2.0 / 3)
            value = p + (q - p) * (2.0 / 3 - t) * 6;
        return static_cast<int>(std::lround(value * 255));
    };
    return RGBColor(channel(hue + 1.0 / 3), channel(hue), channel(hue - 1.0 / 3));
}

// The position is d / n, so n must not be 0. Each profile gives 0 at d = 0, 0.5 midway and 1 at d
// = n. At d = n/4 the S-shaped profile gives 0.375, easing in, while the square-root profile gives
// about 0.146.
double GradientFraction(TGradientProfile profile, int d, int n)
{
    const double position = static_cast<double>(d) / n;
    const double g = 1 - 2 * position;
    switch (profile) {
    case gpSShaped:
        return g >= 0 ? 0.5 - g * g / 2 : 0.5 + g * g / 2;
    // For g < 0, sqrt takes −g, which keeps the argument positive.
    case gpSquareRoot:
        return g >= 0 ? 0.5 - std::sqrt(g) / 2 : 0.5 + std::sqrt(-g) / 2;
    case gpLinear:
        break;
    }
    return position;
}

// Gives one colour for each of `extent` pixels, the first startColor and the last endColor. With
// extent 3 and the linear profile, the fractions are 0, 0.5 and 1. An extent of 1 or less gives no
// colours, which also keeps GradientFraction from dividing by 0.
std::vector<TColor> GradientColors(TColor startColor, TColor endColor, TGradientProfile profile,
                                   int extent)
{
    std::vector<TColor> colors;
    const int n = extent - 1;
    if (n <= 0)
        return colors;
    colors.reserve(static_cast<std::size_t>(extent));
    for (int d = 0; d <= n; ++d)
        colors.push_back(MixColors(startColor, endColor, GradientFraction(profile, d, n)));
    return colors;
}

namespace {

/// Appends the pixels a pen draws along the polyline `points` (x, y pairs): each segment
/// from its start up to one pixel before its end.
void AddPolyline(std::vector<TPixelRun> &runs, TColor color, std::initializer_list<int> points)
{
    // Consecutive x, y pairs form the segments. A trailing odd value is ignored, and fewer than
    // four values add nothing.
    const int *p = points.begin();
    for (std::size_t i = 2; i + 1 < points.size(); i += 2) {
        const int x1 = p[i - 2];
        const int y1 = p[i - 1];
        const int x2 = p[i];
        const int y2 = p[i + 1];
        // A zero-length segment draws no pixel, so no run is added for it.
        if (x1 == x2 && y1 == y2)
            continue;
        // one step back from the end point, towards the start
        const int endX = x2 - (x2 > x1) + (x2 < x1);
        const int endY = y2 - (y2 > y1) + (y2 < y1);
        runs.push_back({color, x1, y1, endX, endY});
    }
}

} // namespace

// Adds rings around the outside of the area, each one pixel further out and paler towards the
// background: the plain shadow colour, then mixes at 0.3, 0.6 and 0.9. Each ring runs down the
// left, along the bottom and up the right. The outer rings start 3, 5 and 7 pixels below the top,
// and one faint line lies just above the top edge.
std::vector<TPixelRun> ShadowRuns(const TRect &area, TColor shadowColor, TColor backgroundColor)
{
    const int l = area.Left;
    const int t = area.Top;
    const int r = area.Right;
    const int b = area.Bottom;
    std::vector<TPixelRun> runs;
    AddPolyline(runs, shadowColor, {l - 1, t, l - 1, b, r, b, r, t});
    const TColor faint = MixColors(shadowColor, backgroundColor, 0.3);
    AddPolyline(runs, faint, {l - 2, t + 3, l - 2, b + 1, r + 1, b + 1, r + 1, t + 3});
    AddPolyline(runs, faint, {l, t - 1, r, t - 1});
    AddPolyline(runs, MixColors(shadowColor, backgroundColor, 0.6),
                {l - 3, t + 5, l - 3, b + 2, r + 2, b + 2, r + 2, t + 5});
    AddPolyline(runs, MixColors(shadowColor, backgroundColor, 0.9),
                {l - 4, t + 7, l - 4, b + 3, r + 3, b + 3, r + 3, t + 7});
    return runs;
}

} // namespace qvb
