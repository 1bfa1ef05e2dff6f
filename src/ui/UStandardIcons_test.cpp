/*
 * Checks the standard image set against the program's own container resource and against
 * containers built in memory with test::Container and test::BitmapFile. Most tests make their own
 * set through FromMemory, so its cache starts empty and its order can be predicted exactly. Tests
 * that call GetStandardBitmap or StandardImageSet share the program-wide set, whose cache other
 * tests also fill, so they only check its front entry. The cache tests rely on
 * kStandardImageCacheSize (63) and kStandardImageStablePositions (32), and the thread test checks
 * that the same cache rules hold under concurrent lookups.
 */
#include "ui/UStandardIcons_test.h"

#include "archive/QVBArchive.h"
#include "ui/UModuleResources.h"
#include "ui/UStandardIcons.h"

#include <QBuffer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace qvb {
namespace {

// Every name the program asks for, and the usual tool-bar glyphs.
const std::u16string_view kRequiredNames[] = {
    u"png_error_red_32", u"png_question_green_32", u"png_information_blue_32",
    u"png_SaveQuestion", u"png_ExitQuestion",      u"Sb_Std_Copy",
    u"Sb_Std_Save_As",   u"sb_folder_closed",      u"sb_folder_open",
    u"sb_file",          u"sb_archive_open",       u"sb_archive_new",
    u"sb_folder_export", u"sb_std_exit",           u"sb_std_find",
    u"sb_std_test",      u"sb_std_properties",     u"sb_std_cut",
    u"sb_std_paste",     u"sb_std_delete",         u"sb_std_refresh",
    u"sb_std_help",
};

// Builds "img" plus two decimal digits, so 7 gives "img07" and 42 gives "img42"; the tests only
// pass 0 to 69.
std::u16string NumberedName(int i)
{
    return u"img" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
           std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
}

/// 70 pictures img00 .. img69 of 16 x 8 pixels, 24-bit and 32-bit in turn.
const std::string &SeventyPictures()
{
    // Built once on first use and shared by every test that asks for it, so the container is
    // encoded only once.
    static const std::string container = [] {
        std::vector<std::pair<std::u16string, std::string>> files;
        // Even indexes are 24-bit and odd ones 32-bit, so the cache tests mix both kinds. Each
        // picture's colour carries its index in the low byte, which keeps the 70 files distinct.
        for (int i = 0; i < 70; ++i)
            files.emplace_back(NumberedName(i),
                               test::BitmapFile(16, 8, i % 2 == 0 ? 24 : 32,
                                                0xFF000000U | static_cast<std::uint32_t>(i),
                                                0xFFFF00FF));
        return test::Container(files);
    }();
    return container;
}

// Counts downwards because the cache lists its front first: Names(69, 7) is img69, img68 … img07,
// which is 63 names.
std::vector<std::u16string> Names(int first, int last) // first down to last
{
    std::vector<std::u16string> names;
    for (int i = first; i >= last; --i)
        names.push_back(NumberedName(i));
    return names;
}

TEST(StandardImages, TheProgramCarriesTheSetAsAContainer)
{
    // Every root file of the resource is also fetched through GetStandardBitmap below, which warms
    // the shared set for later tests.
    const auto resource = FindProgramResource("data", "qvb_icons"); // case ignored
    ASSERT_TRUE(resource.has_value());
    const auto archive =
        TQVBObject::CreateFromMemory(resource->data(), static_cast<std::int32_t>(resource->size()));
    const TQVBDirectory &root = *archive->Root();
    EXPECT_EQ(root.DirectoryCount(), 0);
    EXPECT_GE(root.FileCount(), 40);
    for (const std::u16string_view name : kRequiredNames)
        EXPECT_NE(root.FileByName(name), nullptr) << std::string(name.begin(), name.end());
    int bits24 = 0;
    int bits4 = 0;
    // Each file must be UCL-compressed and have a lower-case name with no dot. The decoded size
    // must be 32 for names starting "png_" and 16 for all others.
    for (std::int32_t i = 0; i < root.FileCount(); ++i) {
        const TQVBFile &file = *root.GetFiles(i);
        const std::string name(file.Name().begin(), file.Name().end());
        EXPECT_EQ(file.CompressionStyle(), csUCL) << name;
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || c == '.';
        })) << name;
        const IBitmapPtr bitmap = GetStandardBitmap(file.Name());
        ASSERT_NE(bitmap, nullptr) << name;
        const int size = name.rfind("png_", 0) == 0 ? 32 : 16;
        EXPECT_EQ(bitmap->Width(), size) << name;
        EXPECT_EQ(bitmap->Height(), size) << name;
        // The set must contain at least two 24-bit and two 4-bit pictures, so the colour-key path
        // is covered by real glyphs and not only by 32-bit ones.
        bits24 += bitmap->PixelFormat() == pf24bit;
        bits4 += bitmap->PixelFormat() == pf4bit;
        EXPECT_EQ(bitmap->Transparent(), !bitmap->HasAlpha()) << name;
    }
    EXPECT_GE(bits24, 2);
    EXPECT_GE(bits4, 2);
}

// At dpi 96 or 0 the cached bitmap itself comes back. At 120 the result is a new 20 x 10 copy (16
// x 120 / 96 by 8 x 120 / 96), and the cached 16 x 8 bitmap is left unchanged. The scaled copy
// does not add a second cache entry.
TEST(StandardImages, SameNameGivesTheSameBitmapOtherDpiACopy)
{
    const auto set = TStandardImageSet::FromMemory(SeventyPictures());
    const IBitmapPtr first = set->Bitmap(u"img05");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(set->Bitmap(u"img05"), first);
    EXPECT_EQ(set->Bitmap(u"img05", 0), first);

    const IBitmapPtr scaled = set->Bitmap(u"img05", 120);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, first);
    EXPECT_EQ(scaled->Width(), 20); // 16 x 1.25
    EXPECT_EQ(scaled->Height(), 10);
    EXPECT_EQ(first->Width(), 16);
    EXPECT_EQ(first->Height(), 8);
    EXPECT_EQ(set->Bitmap(u"img05"), first);
    EXPECT_EQ(set->CachedNames(), std::vector<std::u16string>{u"img05"});
}

// Loads img00 to img69 in order. Only the last 63 stay cached, so img00 to img06 are evicted and
// img69 is at the front.
TEST(StandardImages, CacheKeepsTheSixtyThreeMostRecent)
{
    const auto set = TStandardImageSet::FromMemory(SeventyPictures());
    for (int i = 0; i < 70; ++i)
        ASSERT_NE(set->Bitmap(NumberedName(i)), nullptr) << i;
    EXPECT_EQ(set->CachedNames(), Names(69, 7));
}

// After img00 to img39 are loaded, img39 sits at position 0 and img07 at 32. A hit on img07 keeps
// the order because 32 is a stable position. A hit on img06, at position 33, moves it to the
// front.
TEST(StandardImages, OnlyHitsBeyondPosition32MoveToTheFront)
{
    const auto set = TStandardImageSet::FromMemory(SeventyPictures());
    for (int i = 0; i < 40; ++i)
        set->Bitmap(NumberedName(i));
    // img39 at position 0 ... img07 at 32, img06 at 33
    const IBitmapPtr at32 = set->Bitmap(u"img07");
    EXPECT_EQ(set->CachedNames(), Names(39, 0));
    set->Bitmap(u"img06");
    std::vector<std::u16string> expected = Names(39, 0);
    expected.erase(std::find(expected.begin(), expected.end(), u"img06"));
    expected.insert(expected.begin(), u"img06");
    EXPECT_EQ(set->CachedNames(), expected);
    // Moving img06 to the front must not reload img07: the same pointer comes back.
    EXPECT_EQ(set->Bitmap(u"img07"), at32);
}

// Uses the program-wide set. The lookup ignores case, but the cache stores the name as asked. A
// later request spelt differently therefore misses the cache, decodes again and becomes a new
// front entry.
TEST(StandardImages, NameIsFoundWithoutCaseAndCachedAsAsked)
{
    const IBitmapPtr asked = GetStandardBitmap(u"Sb_Std_Copy");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->Name(), u"Sb_Std_Copy");
    EXPECT_TRUE(StandardImageExists(u"SB_STD_COPY"));
    const std::vector<std::u16string> cached = StandardImageSet().CachedNames();
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(cached.front(), u"Sb_Std_Copy");
    // the cache compares exactly: the stored spelling is a second entry
    const IBitmapPtr stored = GetStandardBitmap(u"sb_std_copy");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, asked);
    EXPECT_EQ(StandardImageSet().CachedNames().front(), u"sb_std_copy");
}

TEST(StandardImages, MissingDamagedAndUnreadableGiveNothing)
{
    EXPECT_FALSE(StandardImageExists(u"sb_no_such_picture"));
    EXPECT_EQ(GetStandardBitmap(u"sb_no_such_picture"), nullptr);

    // The second file starts like a bitmap but is cut short, and the third is not a bitmap at all.
    // Both decode to null and neither enters the cache, even though both exist in the root.
    const std::string container = test::Container({{u"good", test::BitmapFile(2, 2, 32, 0, 0)},
                                                   {u"damaged", "BM\x01\x02"},
                                                   {u"notes.txt", "just text"}});
    const auto set = TStandardImageSet::FromMemory(container);
    EXPECT_NE(set->Bitmap(u"good"), nullptr);
    EXPECT_TRUE(set->Exists(u"damaged"));
    EXPECT_EQ(set->Bitmap(u"damaged"), nullptr);
    EXPECT_EQ(set->Bitmap(u"notes.txt"), nullptr);
    EXPECT_EQ(set->CachedNames(), std::vector<std::u16string>{u"good"});

    // A header with no directory behind it cannot be opened. FromMemory then gives an empty set
    // instead of raising, and every query on it finds nothing.
    const auto broken = TStandardImageSet::FromMemory("QVBv1.01 but nothing else");
    EXPECT_TRUE(broken->IsEmpty());
    EXPECT_FALSE(broken->Exists(u"good"));
    EXPECT_EQ(broken->Bitmap(u"good"), nullptr);
    EXPECT_EQ(broken->Collection().Count(), 0);
}

TEST(StandardImages, AlphaMasksOfTheTwentyFourAndFourBitGlyphs)
{
    // sb_std_ok is a 24-bit glyph and sb_std_add a 4-bit one. AlphaMaskBitmap must make the
    // bottom-left colour fully transparent and every other pixel fully opaque, and BlendImage must
    // give the same masked picture.
    for (const std::u16string_view name : {u"sb_std_ok", u"sb_std_add"}) {
        const IBitmapPtr bitmap = GetStandardBitmap(name);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->PixelFormat(), name == u"sb_std_ok" ? pf24bit : pf4bit);
        QImage masked = bitmap->Image();
        AlphaMaskBitmap(masked);
        ASSERT_EQ(masked.format(), QImage::Format_ARGB32);
        // The key is the colour without alpha of the unmasked bitmap's bottom-left pixel, as
        // AlphaMaskBitmap picks it.
        const QRgb key = bitmap->Image().pixel(0, bitmap->Height() - 1) & 0xFFFFFF;
        int transparent = 0;
        int opaque = 0;
        for (int y = 0; y < masked.height(); ++y) {
            for (int x = 0; x < masked.width(); ++x) {
                const QRgb pixel = masked.pixel(x, y);
                const bool isKey = (pixel & 0xFFFFFF) == key;
                EXPECT_EQ(qAlpha(pixel), isKey ? 0 : 255);
                (isKey ? transparent : opaque) += 1;
            }
        }
        EXPECT_GT(transparent, 100);
        EXPECT_GT(opaque, 20);
        EXPECT_EQ(masked, bitmap->BlendImage());
    }
}

TEST(StandardImages, CollectionNamesUpperCaseWithoutExtensionAndKeepsIndexes)
{
    QImage png(3, 3, QImage::Format_ARGB32);
    png.fill(0x80FF0000);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    // The collection keeps file order and includes an undecodable file as an item with a null
    // picture, so indexes match the container's directory. A PNG is decoded too, and a 32-bit
    // bitmap keeps its own alpha.
    const std::string container =
        test::Container({{u"sb_Glyph.bmp", test::BitmapFile(4, 4, 24, 0xFF00FF00, 0xFFFF00FF)},
                         {u"broken", "BM"},
                         {u"photo.png", pngBytes.toStdString()},
                         {u"alpha", test::BitmapFile(2, 2, 32, 0x40102030, 0x00000000)}});
    const auto set = TStandardImageSet::FromMemory(container);
    const TImageCollection &collection = set->Collection();
    ASSERT_EQ(collection.Count(), 4);
    EXPECT_EQ(collection.Item(0).Name, u"SB_GLYPH");
    EXPECT_EQ(collection.Item(1).Name, u"BROKEN");
    EXPECT_EQ(collection.Item(2).Name, u"PHOTO");
    EXPECT_EQ(collection.Item(3).Name, u"ALPHA");
    EXPECT_EQ(collection.IndexOf(u"photo"), 2);
    EXPECT_EQ(collection.IndexOf(u"missing"), -1);
    // The 4 x 4 picture's bottom-left pixel (0, 3) holds the corner colour 0xFFFF00FF, which
    // masking turns into 0x00FF00FF.
    EXPECT_EQ(collection.Item(0).Source.pixel(0, 3), 0x00FF00FFU); // masked bottom-left
    EXPECT_EQ(collection.Item(0).Source.pixel(1, 1), 0xFF00FF00U);
    EXPECT_TRUE(collection.Item(1).Source.isNull());
    EXPECT_EQ(collection.Item(2).Source.pixel(1, 1), 0x80FF0000U);
    EXPECT_EQ(collection.Item(3).Source.pixel(1, 0), 0x40102030U); // its own alpha kept
    EXPECT_EQ(collection.Image(0, 8, 8).size(), QSize(8, 8));
    EXPECT_TRUE(collection.Image(1, 8, 8).isNull());
    EXPECT_TRUE(collection.Image(9, 8, 8).isNull());
    // The collection is built once: a second call returns the same object.
    EXPECT_EQ(&set->Collection(), &collection);
}

// A readable container named by the variable replaces the resource. A readable file that is not a
// container gives an empty set and does not fall back. A file that cannot be opened, or no
// variable at all, falls back to the program's resource. setenv and unsetenv are POSIX calls.
TEST(StandardImages, EnvironmentFileReplacesTheResourceWhenReadable)
{
    const std::string container =
        test::Container({{u"only_this_one", test::BitmapFile(2, 2, 24, 0xFF000000, 0xFFFFFFFF)}});
    const std::string path = testing::TempDir() + "qvb-standard-icons.qvb";
    std::ofstream(path, std::ios::binary) << container;
    const std::string garbage = testing::TempDir() + "qvb-standard-icons.txt";
    std::ofstream(garbage, std::ios::binary) << "not a container";

    setenv(kStandardIconsVariable, path.c_str(), 1);
    EXPECT_EQ(OpenStandardImageSet()->Names(), std::vector<std::u16string>{u"only_this_one"});
    setenv(kStandardIconsVariable, garbage.c_str(), 1);
    EXPECT_TRUE(OpenStandardImageSet()->IsEmpty());
    setenv(kStandardIconsVariable, (path + ".missing").c_str(), 1);
    EXPECT_TRUE(OpenStandardImageSet()->Exists(u"sb_std_copy")); // the program's own
    unsetenv(kStandardIconsVariable);
    EXPECT_TRUE(OpenStandardImageSet()->Exists(u"sb_std_copy"));
    std::remove(path.c_str());
    std::remove(garbage.c_str());
}

/// Threads asking for overlapping names at once: every answer is right, each name is
/// cached at most once and the cache never exceeds its size. Runs under ThreadSanitizer.
TEST(StandardImagesThreads, LookupsFromManyThreadsShareTheCache)
{
    const auto set = TStandardImageSet::FromMemory(SeventyPictures());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&set, &failures, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < 70; ++i) {
                    const int n = (t % 2 == 0) ? i : 69 - i;
                    const std::u16string name = NumberedName(n);
                    const IBitmapPtr bitmap = set->Bitmap(name, n % 7 == 0 ? 120 : 96);
                    if (bitmap == nullptr || bitmap->Name() != name ||
                        bitmap->Width() != (n % 7 == 0 ? 20 : 16))
                        ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 70 names have passed through, so the cache must be full at exactly 63 entries. None may be
    // repeated, and each cached name must return one stable bitmap.
    const std::vector<std::u16string> cached = set->CachedNames();
    EXPECT_EQ(cached.size(), kStandardImageCacheSize);
    EXPECT_EQ(std::set<std::u16string>(cached.begin(), cached.end()).size(), cached.size());
    for (const std::u16string &name : cached)
        EXPECT_EQ(set->Bitmap(name), set->Bitmap(name));
}

} // namespace
} // namespace qvb
