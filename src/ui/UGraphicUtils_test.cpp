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

TEST(GradientFraction, ProfilesAtTheirKeyPoints)
{
    struct
    {
        TGradientProfile profile;
        int d, n;
        double expected;
    } const cases[] = {
        {gpLinear, 0, 4, 0.0},     {gpLinear, 1, 4, 0.25},
        {gpLinear, 4, 4, 1.0},     {gpSShaped, 0, 4, 0.0},
        {gpSShaped, 1, 4, 0.375},  {gpSShaped, 2, 4, 0.5},
        {gpSShaped, 3, 4, 0.625},  {gpSShaped, 4, 4, 1.0},
        {gpSquareRoot, 0, 4, 0.0}, {gpSquareRoot, 1, 4, 0.5 - 0.3535533905932738},
        {gpSquareRoot, 2, 4, 0.5}, {gpSquareRoot, 3, 4, 0.5 + 0.3535533905932738},
        {gpSquareRoot, 4, 4, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(GradientFraction(c.profile, c.d, c.n), c.expected, 1e-12)
            << c.profile << " " << c.d << "/" << c.n;
}

TEST(GradientColors, OneColourALineNoneForOneLineOrLess)
{
    EXPECT_TRUE(GradientColors(clBlack, clWhite, gpLinear, 1).empty());
    EXPECT_TRUE(GradientColors(clBlack, clWhite, gpLinear, 0).empty());
    EXPECT_TRUE(GradientColors(clBlack, clWhite, gpSShaped, -5).empty());
    EXPECT_EQ(GradientColors(RGBColor(10, 20, 30), RGBColor(40, 50, 60), gpSShaped, 2),
              (std::vector<TColor>{RGBColor(10, 20, 30), RGBColor(40, 50, 60)}));
    EXPECT_EQ(GradientColors(clBlack, clWhite, gpLinear, 5),
              (std::vector<TColor>{0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF, 0xFFFFFF}));
}

TEST(ShadowRuns, FourStepsEachLineStoppingOnePixelShort)
{
    const TColor s = RGBColor(100, 100, 100);
    const TColor b = clWhite;
    const TColor f3 = MixColors(s, b, 0.3);
    const TColor f6 = MixColors(s, b, 0.6);
    const TColor f9 = MixColors(s, b, 0.9);
    // area (10, 10) - (20, 16), right and bottom exclusive
    const std::vector<TPixelRun> expected = {
        {s, 9, 10, 9, 15},    {s, 9, 16, 19, 16},   {s, 20, 16, 20, 11}, {f3, 8, 13, 8, 16},
        {f3, 8, 17, 20, 17},  {f3, 21, 17, 21, 14}, {f3, 10, 9, 19, 9},  {f6, 7, 15, 7, 17},
        {f6, 7, 18, 21, 18},  {f6, 22, 18, 22, 16}, {f9, 6, 17, 6, 18},  {f9, 6, 19, 22, 19},
        {f9, 23, 19, 23, 18},
    };
    EXPECT_EQ(ShadowRuns({10, 10, 20, 16}, s, b), expected);
}

} // namespace
} // namespace qvb
