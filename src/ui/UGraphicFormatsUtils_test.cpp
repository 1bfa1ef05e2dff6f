/*
 * Tests CreateGraphicFromData end to end through Qt's image readers. The pictures are encoded at
 * run time with QImage::save, and one fixed GIF is used because Qt cannot write GIF. The tests
 * cover decoding each format found by content, the file name deciding before the content, null
 * results when nothing is recognised, and each error path with its message text.
 */
#include "base/UBytes.h"
#include "ui/UGraphicFormatsUtils.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace qvb {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// A 3 x 2 GIF (two colours), as ImageMagick writes it: Qt has no GIF writer.
constexpr std::string_view kTinyGif =
    "GIF89a\x03\x00\x02\x00\xf0\x00\x00\xf4\xc3\x56\x3a\x7b\xd5\x21\xf9\x04\x00\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x03\x00\x02\x00\x00\x02\x03\x44\x7e\x05\x00\x3b"sv;

// Encodes a width × height picture in one colour with a different top-left pixel, so lossless
// formats can be checked pixel by pixel. A failed save is reported through EXPECT_TRUE and gives
// an empty string.
std::string Encode(const char *format, int width = 5, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x7B, 0xD5));
    image.setPixel(0, 0, qRgb(0xF4, 0xC3, 0x56));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

// No file name is given, so each format is found from the content alone.
TEST(CreateGraphicFromData, DecodesEachFormatByContent)
{
    struct
    {
        std::string data;
        TGraphicClass graphicClass;
        int width, height;
        const char *mime;
    } const cases[] = {
        {Encode("PNG"), gcPNG, 5, 3, "image/png"},
        {Encode("JPEG"), gcJPEG, 5, 3, "image/jpeg"},
        {Encode("BMP"), gcBitmap, 5, 3, "image/bmp"},
        {Encode("ICO"), gcIcon, 5, 3, "image/x-icon"},
        {std::string(kTinyGif), gcGIF, 3, 2, "image/gif"},
    };
    for (const auto &c : cases) {
        const auto graphic = CreateGraphicFromData(c.data);
        ASSERT_NE(graphic, nullptr) << c.mime;
        EXPECT_EQ(graphic->GraphicClass(), c.graphicClass) << c.mime;
        EXPECT_EQ(graphic->Width(), c.width) << c.mime;
        EXPECT_EQ(graphic->Height(), c.height) << c.mime;
        EXPECT_EQ(GraphicMimeType(*graphic), c.mime);
        // The mask drops the alpha byte, which differs between formats.
        if (c.graphicClass != gcJPEG) { // lossless formats keep the corner's colour
            EXPECT_EQ(graphic->Image().pixel(0, 0) & 0xFFFFFF, 0xF4C356U) << c.mime;
        }
    }
}

// An extension outside the table (".tif") leaves the choice to the content. "photo.Jpeg" shows
// that case is ignored.
TEST(CreateGraphicFromData, TheNameDecidesFirstThenTheContent)
{
    const std::string png = Encode("PNG");
    // an unknown extension falls back to the content
    const auto tif = CreateGraphicFromData(png, u"scan.tif");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->GraphicClass(), gcPNG);
    const auto jpeg = CreateGraphicFromData(Encode("JPEG"), u"photo.Jpeg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->GraphicClass(), gcJPEG);
    // a known extension wins: PNG bytes named .jpg go to the JPEG reader, which refuses them
    try {
        CreateGraphicFromData(png, u"photo.jpg");
        FAIL() << "no error";
    } catch (const EInvalidGraphic &error) {
        const std::string message = error.what();
        // rfind with position 0 finds only a match at the start, so this checks a prefix: the file
        // name and then the text.
        EXPECT_EQ(message.rfind("photo.jpg: the JPEG picture cannot be decoded", 0), 0U) << message;
        EXPECT_NE(message.find("the file is damaged or is no JPEG picture"), std::string::npos);
    }
}

// Empty data, one byte, and a JPEG start magic without a header name match no format, and the
// result is null rather than an error. So is an unknown extension over unknown content.
TEST(CreateGraphicFromData, NothingRecognisedGivesNoPicture)
{
    EXPECT_EQ(CreateGraphicFromData(""), nullptr);
    EXPECT_EQ(CreateGraphicFromData("B"), nullptr);
    EXPECT_EQ(CreateGraphicFromData("\xFF\xD8\xFF\xDB\x00\x43XXXX"sv), nullptr);
    EXPECT_EQ(CreateGraphicFromData("text", u"notes.txt"), nullptr);
    // empty data of a named format is an empty picture
    const auto empty = CreateGraphicFromData("", u"empty.png");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GraphicClass(), gcPNG);
    EXPECT_TRUE(empty->IsEmpty());
}

// Each case must raise EInvalidGraphic whose message holds the text given. The file name leads the
// message only when one is passed.
TEST(CreateGraphicFromData, RefusesMetafilesDamagedAndHugePictures)
{
    std::string hugeBitmap = Encode("BMP", 2, 2);
    // 10000 × 9000 = 90,000,000 pixels, above the 67,108,864 allowed. The size from the header is
    // refused before any pixel is decoded.
    StoreLE32(reinterpret_cast<std::uint8_t *>(hugeBitmap.data()) + 18, 10000); // width
    StoreLE32(reinterpret_cast<std::uint8_t *>(hugeBitmap.data()) + 22, 9000);  // height
    std::string truncatedPng = Encode("PNG");
    // 40 bytes keep the PNG signature, so the PNG reader is chosen and then fails on the cut data.
    truncatedPng.resize(40);
    struct
    {
        std::string data;
        std::u16string_view name;
        const char *message;
    } const cases[] = {
        {"\xD7\xCD\xC6\x9A\x00\x00"s, u"", "Windows metafile pictures (WMF, EMF) cannot be shown"},
        {"anything"s, u"clip.emf", "clip.emf: Windows metafile pictures (WMF, EMF)"},
        {truncatedPng, u"", "the PNG picture cannot be decoded"},
        {"GIF89a\x01"s, u"anim.gif", "anim.gif: the GIF picture cannot be decoded"},
        {hugeBitmap, u"wall.bmp", "wall.bmp: the picture is 10000 x 9000 pixels, more than"},
    };
    for (const auto &c : cases) {
        try {
            CreateGraphicFromData(c.data, c.name);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EInvalidGraphic &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace qvb
