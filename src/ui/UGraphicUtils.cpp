// Colour mixing in 20-bit fixed point.
#include "ui/UGraphicUtils.h"

#include <algorithm>
#include <cmath>

namespace qvb {

namespace {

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

} // namespace qvb
