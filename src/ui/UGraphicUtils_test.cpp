#include "ui/UGraphicUtils.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(MixColors, FixedPointWithArithmeticShift)
{
    struct
    {
        TColor a, b;
        double f;
        TColor expected;
    } const cases[] = {
        {clBlack, clWhite, 0.5, 0x7F7F7F},
        // (0 - 255) * 2^19 >> 20 is -128 (the shift rounds down), not -127
        {clWhite, clBlack, 0.5, 0x7F7F7F},
        {RGBColor(10, 200, 30), RGBColor(250, 0, 30), 0.3, RGBColor(81, 140, 30)},
        {RGBColor(1, 2, 3), RGBColor(200, 100, 50), 0.0, RGBColor(1, 2, 3)},
        {RGBColor(1, 2, 3), RGBColor(200, 100, 50), 1.0, RGBColor(200, 100, 50)},
        {0xFAFAFA, 0xD77800, 0.03, 0xF8F6F2},
        {0x80000005, 0x000005, 0.5, 0x000005}, // only the low 24 bits count
        {clBlack, clWhite, 2.0, clWhite},      // clamped per channel
        {RGBColor(100, 100, 100), clWhite, -1.0, RGBColor(0, 0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MixColors(c.a, c.b, c.f), c.expected)
            << std::hex << c.a << " " << c.b << " " << c.f;
}

TEST(DarkenColor, LowersHslLightnessKeepingHue)
{
    struct
    {
        TColor color;
        double amount;
        TColor expected;
    } const cases[] = {
        {clWhite, 0.02, 0xFAFAFA},                                // odd-row shading of a white row
        {RGBColor(0, 120, 215), 0.2, RGBColor(0, 63, 113)},       // drop marker from the highlight
        {RGBColor(20, 20, 20), 0.2, clBlack},                     // not below 0
        {RGBColor(128, 128, 128), -0.1, RGBColor(154, 154, 154)}, // 0.502 + 0.1
        {clWhite, 0.0, clWhite},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DarkenColor(c.color, c.amount), c.expected) << std::hex << c.color;
}

} // namespace
} // namespace qvb
