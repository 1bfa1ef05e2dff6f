// Colour mixing in 20-bit fixed point.
#include "ui/UGraphicUtils.h"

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

} // namespace qvb
