/*
 * Table tests for format detection from the first bytes and from the file name, for the MIME type
 * of each format, and for the picture size limit with its exact message.
 */
#include "ui/UGraphicFormats.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

using namespace std::string_view_literals;

// Cases cover the order of the tests and data shorter than each compared run. One bitmap case
// follows its magic with the PNG magic, and the first test wins.
TEST(GraphicClassFromContent, SignatureTable)
{
    struct
    {
        std::string_view data;
        TGraphicClass expected;
    } const cases[] = {
        {""sv, gcNone},
        {"B"sv, gcNone}, // the test needs two bytes
        {"BM"sv, gcBitmap},
        {"BM\x89PNG whatever follows"sv, gcBitmap},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"sv, gcJPEG},
        {"\xFF\xD8\xFF\xE1\x12\x34"
         "Exif\x00"sv,
         gcJPEG},
        {"\xFF\xD8\xFF\xDB\x00\x43XXXX"sv, gcNone}, // neither JFIF nor Exif at 6
        {"\xFF\xD8\xFF\xE0\x00\x10JFI"sv, gcNone},  // too short for the name
        {"\x89PNG\r\n\x1A\n"sv, gcPNG},
        {"\x89PN"sv, gcNone},
        {"GIF89a"sv, gcGIF},
        {"GIF"sv, gcGIF},
        {"GI"sv, gcNone},
        {"\xD7\xCD\xC6\x9A"sv, gcMetafile},
        {"\x00\x00\x01\x00\x01\x00"sv, gcIcon},
        {"\x00\x00\x02\x00\x01\x00"sv, gcNone}, // a cursor
        {"\x00\x00\x01"sv, gcNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GraphicClassFromContent(c.data), c.expected) << testing::PrintToString(c.data);
}

// Only the text after the last dot of the last path component counts. It is compared exactly, with
// ASCII case ignored: a trailing blank, "pngx" or "jpe" matches nothing.
TEST(GraphicClassFromFileName, ExtensionTableCaseIgnored)
{
    struct
    {
        std::u16string_view name;
        TGraphicClass expected;
    } const cases[] = {
        {u"photo.Jpeg", gcJPEG},   {u"photo.JPG", gcJPEG}, {u"a.png", gcPNG},
        {u"A.BMP", gcBitmap},      {u"anim.gif", gcGIF},   {u"clip.wmf", gcMetafile},
        {u"clip.EMF", gcMetafile}, {u"app.ico", gcIcon},   {u"scan.tif", gcNone},
        {u"noextension", gcNone},  {u"", gcNone},          {u"archive.tar.png", gcPNG},
        {u".png", gcPNG},          {u"a.png ", gcNone},    {u"dir.png\\file", gcNone},
        {u"dir.png/file", gcNone}, {u"a.pngx", gcNone},    {u"a.jpe", gcNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GraphicClassFromFileName(c.name), c.expected)
            << std::string(c.name.begin(), c.name.end());
}

TEST(GraphicClassMimeType, OneTextEachFormat)
{
    EXPECT_EQ(GraphicClassMimeType(gcJPEG), "image/jpeg");
    EXPECT_EQ(GraphicClassMimeType(gcGIF), "image/gif");
    EXPECT_EQ(GraphicClassMimeType(gcPNG), "image/png");
    EXPECT_EQ(GraphicClassMimeType(gcBitmap), "image/bmp");
    EXPECT_EQ(GraphicClassMimeType(gcIcon), "image/x-icon");
    EXPECT_EQ(GraphicClassMimeType(gcMetafile), "application/x-msmetafile");
    EXPECT_EQ(GraphicClassMimeType(gcNone), "image/unknown");
}

TEST(CheckPictureSize, RefusesMoreThanTheLimitNamingTheFile)
{
    // 8192 × 8192 × 4 bytes is exactly the limit, and the test is strictly greater.
    EXPECT_NO_THROW(CheckPictureSize(8192, 8192, "big.png")); // exactly 256 MB
    // A zero side is never refused, however large the other side is.
    EXPECT_NO_THROW(CheckPictureSize(2147483647, 0, "flat.png"));
    try {
        CheckPictureSize(8193, 8192, "big.png");
        FAIL() << "no error";
    } catch (const EInvalidGraphic &error) {
        EXPECT_STREQ(error.what(), "big.png: the picture is 8193 x 8192 pixels, more than the "
                                   "256 MB this program decodes; scale it down and open it "
                                   "again");
    }
    // (2^31 − 1)² stays below 2^62, so the product is compared without overflow and refused.
    EXPECT_THROW(CheckPictureSize(2147483647, 2147483647, ""), EInvalidGraphic);
}

} // namespace
} // namespace qvb
