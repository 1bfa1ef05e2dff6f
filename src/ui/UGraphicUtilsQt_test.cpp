#include "ui/UGraphicUtilsQt.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace qvb {
namespace {

TColor PixelAt(const QImage &image, int x, int y)
{
    return FromQColor(QColor(image.pixel(x, y)));
}

TEST(DrawShadow, PaintsTheRingsAndStopsShortOfEachEndPoint)
{
    QImage image(30, 25, QImage::Format_RGB32);
    image.fill(Qt::white);
    const TColor shadow = RGBColor(100, 100, 100);
    {
        QPainter painter(&image);
        DrawShadow(painter, QRect(10, 10, 10, 6), shadow, clWhite);
    }
    const TColor faint = MixColors(shadow, clWhite, 0.3);
    struct
    {
        int x, y;
        TColor expected;
    } const cases[] = {
        {9, 10, shadow},
        {9, 16, shadow},
        {19, 16, shadow},
        {20, 16, shadow},
        {20, 11, shadow},
        {20, 10, clWhite}, // the right line stops below its end point
        {10, 9, faint},
        {19, 9, faint},
        {20, 9, clWhite},
        {9, 9, clWhite},
        {8, 12, clWhite},
        {8, 13, faint},
        {21, 13, clWhite},
        {21, 14, faint},
        {7, 15, MixColors(shadow, clWhite, 0.6)},
        {6, 16, clWhite},
        {6, 17, MixColors(shadow, clWhite, 0.9)},
        {23, 17, clWhite},
        {15, 12, clWhite}, // the area itself is not touched
    };
    for (const auto &c : cases)
        EXPECT_EQ(PixelAt(image, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(DrawGradient, FillsRowsOrColumnsAndNothingForOneLine)
{
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        DrawGradient(painter, QRect(1, 0, 4, 5), clBlack, gpLinear, true, clWhite);
    }
    const TColor rows[] = {0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF, 0xFFFFFF};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(PixelAt(image, 1, y), rows[y]) << y;
        EXPECT_EQ(PixelAt(image, 4, y), rows[y]) << y;
        EXPECT_EQ(PixelAt(image, 0, y), RGBColor(255, 0, 0)) << y; // outside the rectangle
        EXPECT_EQ(PixelAt(image, 5, y), RGBColor(255, 0, 0)) << y;
    }

    image.fill(Qt::red);
    {
        QPainter painter(&image);
        DrawGradient(painter, QRect(0, 1, 3, 2), clBlack, gpSShaped, false, clWhite);
        DrawGradient(painter, QRect(4, 0, 1, 5), clBlack, gpLinear, false, clWhite);
        DrawGradient(painter, QRect(0, 4, 6, 1), clBlack, gpLinear, true, clWhite);
    }
    EXPECT_EQ(PixelAt(image, 0, 1), clBlack);
    EXPECT_EQ(PixelAt(image, 1, 2), MixColors(clBlack, clWhite, 0.5));
    EXPECT_EQ(PixelAt(image, 2, 1), clWhite);
    EXPECT_EQ(PixelAt(image, 4, 2), RGBColor(255, 0, 0)); // one column: nothing drawn
    EXPECT_EQ(PixelAt(image, 3, 4), RGBColor(255, 0, 0)); // one row: nothing drawn
}

} // namespace
} // namespace qvb
