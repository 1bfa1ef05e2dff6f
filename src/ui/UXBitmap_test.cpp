/*
 * Tests TXBitmap on pictures from test::BitmapFile and EncodeWindowsBitmap, painted onto an opaque
 * ground so that 0xFF204060 shows where nothing was drawn. The cases cover the alpha byte Qt's own
 * reader drops, DrawTo against BlendTo, and the bottom-left transparent colour. They also cover
 * resizing a clone, SetSize, and loading from a stream position with errors that name the bitmap.
 */
#include "ui/UGraphicFormats.h"
#include "ui/UStandardIcons_test.h"
#include "ui/UXBitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace qvb {
namespace {

// The transparent colour of the fewer-bit tests; both it and 0xFF00FF00 are in kStandard16Colors,
// so a 4-bit file holds them exactly.
constexpr std::uint32_t kMagenta = 0xFFFF00FF;
// Red 0x36, well below the 0x60 limit that catches magenta bleeding in at the edges.
constexpr std::uint32_t kGreen = 0xFF36A852;

QImage Ground(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x40, 0x60));
    return image;
}

TEST(XBitmap, KeepsTheAlphaByteThatQtsReaderDrops)
{
    const std::string file = test::BitmapFile(4, 4, 32, 0x80123456, 0x00000000);
    TXBitmap bitmap(u"half");
    bitmap.LoadFromBytes(file);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_TRUE(bitmap.HasAlpha());
    // The expectations put the first colour at (1, 1) and the second, fully transparent, at the
    // bottom-left (0, 3).
    EXPECT_EQ(bitmap.Image().pixel(1, 1), 0x80123456U);
    EXPECT_EQ(bitmap.Image().pixel(0, 3), 0x00000000U);
    QImage qtRead;
    ASSERT_TRUE(qtRead.loadFromData(reinterpret_cast<const uchar *>(file.data()),
                                    static_cast<int>(file.size()), "BMP"));
    EXPECT_EQ(qtRead.pixel(1, 1), 0xFF123456U); // why the set has its own reader
}

TEST(XBitmap, DrawToIgnoresAlphaBlendToBlends)
{
    TXBitmap bitmap;
    bitmap.LoadFromBytes(test::BitmapFile(4, 4, 32, 0xFFFF0000, 0x0000FF00));
    QImage drawn = Ground(6, 6);
    QImage blended = Ground(6, 6);
    {
        QPainter draw(&drawn);
        bitmap.DrawTo(draw, 1, 1);
        QPainter blend(&blended);
        bitmap.BlendTo(blend, 1, 1);
    }
    // Bitmap pixel (0, 3), the bottom-left one, lands at (1, 4).
    EXPECT_EQ(drawn.pixel(1, 4), 0xFF00FF00U);   // the transparent pixel's colour, copied
    EXPECT_EQ(blended.pixel(1, 4), 0xFF204060U); // the ground shows through
    EXPECT_EQ(blended.pixel(2, 2), 0xFFFF0000U);
    EXPECT_EQ(blended.pixel(0, 0), 0xFF204060U);

    QImage resized = Ground(10, 10);
    {
        QPainter painter(&resized);
        bitmap.BlendTo(painter, 1, 1, 8, 8);
    }
    // The 4 x 4 bitmap is scaled to 8 x 8 at (1, 1), so (4, 4) lies inside the red.
    EXPECT_EQ(resized.pixel(4, 4), 0xFFFF0000U);
    EXPECT_LT(qRed(resized.pixel(1, 8)), 0x80);  // mostly ground: the transparent corner
    EXPECT_EQ(resized.pixel(9, 9), 0xFF204060U); // outside the 8 x 8
}

TEST(XBitmap, BottomLeftColourIsLeftOutByBlendToAndByDrawToWhenTransparent)
{
    for (const int bits : {24, 4}) {
        TXBitmap bitmap;
        bitmap.LoadFromBytes(test::BitmapFile(3, 3, bits, 0xFF00FF00, kMagenta));
        EXPECT_EQ(bitmap.PixelFormat(), bits == 24 ? pf24bit : pf4bit);
        EXPECT_FALSE(bitmap.HasAlpha());
        const auto draw = [&bitmap](bool blend) {
            QImage ground = Ground(3, 3);
            QPainter painter(&ground);
            blend ? bitmap.BlendTo(painter, 0, 0) : bitmap.DrawTo(painter, 0, 0);
            // Ends painting before the image is returned.
            painter.end();
            return ground;
        };
        // BlendTo masks the bottom-left colour of a bitmap without alpha, whether or not it is
        // Transparent.
        EXPECT_EQ(draw(true).pixel(0, 2), 0xFF204060U) << bits;
        EXPECT_EQ(draw(true).pixel(1, 1), 0xFF00FF00U) << bits;
        EXPECT_EQ(draw(false).pixel(0, 2), kMagenta) << bits; // not transparent yet
        bitmap.SetTransparent(true);
        EXPECT_EQ(draw(false).pixel(0, 2), 0xFF204060U) << bits;
        EXPECT_EQ(draw(false).pixel(2, 0), 0xFF00FF00U) << bits;
    }
}

TEST(XBitmap, ResizedCloneLeavesTheOriginalAndDoesNotBleedTheTransparentColour)
{
    // a green square on the transparent colour
    TBitmapPixels pixels;
    pixels.Width = 8;
    pixels.Height = 8;
    pixels.Pixels.assign(64, kMagenta);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x)
            pixels.At(x, y) = kGreen;
    }
    TXBitmap original(u"square");
    original.LoadFromBytes(EncodeWindowsBitmap(pixels, 24));
    original.SetTransparent(true);

    const std::shared_ptr<TXBitmap> copy = original.Clone();
    copy->Resize(13, 11);
    EXPECT_EQ(copy->Width(), 13);
    EXPECT_EQ(copy->Height(), 11);
    EXPECT_EQ(copy->Name(), u"square");
    // Resize masked the transparent 24-bit copy first, so the copy is now 32-bit.
    EXPECT_TRUE(copy->HasAlpha());
    EXPECT_EQ(original.Width(), 8);
    EXPECT_EQ(original.PixelFormat(), pf24bit);
    EXPECT_TRUE(original.Transparent());

    const QImage scaled = copy->BlendImage();
    int visible = 0;
    for (int y = 0; y < scaled.height(); ++y) {
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb pixel = scaled.pixel(x, y);
            // Fully transparent pixels may still hold the magenta colour; only visible ones are
            // checked.
            if (qAlpha(pixel) == 0)
                continue;
            ++visible;
            EXPECT_LT(qRed(pixel), 0x60) << x << ", " << y; // no magenta at the edges
        }
    }
    // The 4 x 4 square, scaled by 13/8 and 11/8, covers about 6.5 x 5.5, some 35 pixels, so more
    // than 16 must stay visible.
    EXPECT_GT(visible, 16);
}

TEST(XBitmap, SetSizeKeepsTheTopLeftPixels)
{
    TXBitmap bitmap;
    bitmap.LoadFromBytes(test::BitmapFile(2, 2, 24, 0xFF112233, 0xFF445566));
    bitmap.SetSize(3, 1);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(bitmap.Image().pixel(1, 0), 0xFF112233U);
    EXPECT_EQ(bitmap.Image().pixel(2, 0), 0xFF000000U);
    bitmap.SetSize(0, 5);
    EXPECT_TRUE(bitmap.Image().isNull());
}

TEST(XBitmap, LoadsFromTheStreamPositionAndNamesItselfInErrors)
{
    // Six bytes of "header" precede the file; SetPosition(6) skips them, so loading starts at the
    // stream position.
    TBlockStringStream stream("header" + test::BitmapFile(2, 3, 24, 0xFF0000FF, 0xFF0000FF));
    stream.SetPosition(6);
    TXBitmap bitmap(u"sb_std_blue");
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 3);

    // Four bytes: a signature and no bitmap header.
    TBlockStringStream damaged(std::string("BM\x10\x00", 4));
    try {
        bitmap.LoadFromStream(damaged);
        FAIL() << "no error";
    } catch (const EInvalidGraphic &error) {
        EXPECT_EQ(std::string(error.what()).rfind("sb_std_blue: the bitmap is truncated", 0), 0U)
            << error.what();
    }
    EXPECT_EQ(bitmap.Width(), 2); // a failed load keeps the picture
}

} // namespace
} // namespace qvb
