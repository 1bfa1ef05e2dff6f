#include "app/UExplorerTexts.h"

#include <charconv>
#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <locale>

namespace qvb {
namespace {

struct TSizeCase
{
    std::int64_t actual;
    std::int64_t stored;
    std::u16string actualText;
    std::u16string storedText;
    std::u16string ratioText;
};

/// A C++ locale that writes numbers with a decimal comma, as French users have.
class TCommaPunct : public std::numpunct<char>
{
protected:
    char do_decimal_point() const override { return ','; }
};

TEST(ExplorerTexts, SizesAndRatioUseAPointInEveryLocale)
{
    const std::locale previous = std::locale::global(std::locale(std::locale(), new TCommaPunct));
    // a comma locale of the C library too, where the machine has one
    const char *cLocale = nullptr;
    for (const char *name : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.utf8", "de_DE.utf8"})
        if ((cLocale = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    const TSizeCase cases[] = {
        {0, 0, u"0.0 kB", u"0.0 kB", u"100.0 %"},
        {1536, 512, u"1.5 kB", u"0.5 kB", u"33.3 %"},
        {1024, 1100, u"1.0 kB", u"1.1 kB", u"107.4 %"},
        {-5, 7, u"-0.0 kB", u"0.0 kB", u"100.0 %"},
        // claimed sizes whose 100 x stored passes 64 bits
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 2,
         u"9007199254740992.0 kB", u"4503599627370496.0 kB", u"50.0 %"},
        {1, std::numeric_limits<std::int64_t>::max(), u"0.0 kB", u"9007199254740992.0 kB",
         u"922337203685477580800.0 %"},
    };
    for (const TSizeCase &c : cases) {
        SCOPED_TRACE(c.actual);
        EXPECT_EQ(KiloBytesText(c.actual), c.actualText);
        EXPECT_EQ(KiloBytesText(c.stored), c.storedText);
        EXPECT_EQ(RatioText(c.stored, c.actual), c.ratioText);
    }
    EXPECT_EQ(TotalsText(1536.0L, 512.0L), u"1.5 kB uncompressed ( 0.5 kB compressed )");
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
}

/// "%.1f" of `value` by the general conversion, with `suffix`.
std::u16string GeneralFixed1(double value, const char *suffix)
{
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, result.ptr);
    text += suffix;
    return std::u16string(text.begin(), text.end());
}

TEST(ExplorerTexts, SizeAndRatioTextsRoundAsTheGeneralConversion)
{
    // every size up to 40 kB (ties such as 0.25 kB among them), large and huge sizes, and
    // ratios of sizes whose tenths land on or next to a half
    for (std::int64_t bytes = 0; bytes <= 40960; ++bytes)
        ASSERT_EQ(KiloBytesText(bytes), GeneralFixed1(static_cast<double>(bytes) / 1024, " kB"))
            << bytes;
    for (std::int64_t bytes : {std::int64_t{1} << 40, (std::int64_t{1} << 53) - 1,
                               std::int64_t{1023999999999999999}, std::int64_t{1} << 62})
        EXPECT_EQ(KiloBytesText(bytes), GeneralFixed1(static_cast<double>(bytes) / 1024, " kB"));
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::uint64_t range) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>((seed >> 11) % range);
    };
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t actual = 1 + next(i % 2 ? 5000 : 4000000000);
        const std::int64_t stored = next(static_cast<std::uint64_t>(actual) * 2 + 1);
        const long double ratio =
            static_cast<long double>(stored) * 100 / static_cast<long double>(actual);
        ASSERT_EQ(RatioText(stored, actual), GeneralFixed1(static_cast<double>(ratio), " %"))
            << stored << "/" << actual;
    }
    EXPECT_EQ(RatioText(1, 16), u"6.2 %"); // 6.25: a tie goes to the even tenth
    EXPECT_EQ(RatioText(3, 16), u"18.8 %");
}

TEST(ExplorerTexts, FileCountAndProgress)
{
    EXPECT_EQ(FileCountText(3), u"3 Files");
    EXPECT_EQ(FileCountText(0), u"0 Files");
    // 16384 x 100 div 32769 = 49; the counts right-aligned in six places
    EXPECT_EQ(CompressionProgressText(u"big.bin", 65536, 32768, 16384),
              u"big.bin :  32768 /  65536 bytes ( 49% )");
    EXPECT_EQ(CompressionProgressText(u"a", 10, 0, 0), u"a :      0 /     10 bytes (  0% )");
    // the percentage is formed in 64 bits: no wrap for the largest counts
    EXPECT_EQ(CompressionProgressText(u"x", 2147483647, 2147483646, 2147483647),
              u"x : 2147483646 / 2147483647 bytes ( 100% )");
}

TEST(ExplorerTexts, DoubleClickNameRules)
{
    const struct
    {
        std::u16string name;
        bool picture;
    } pictures[] = {{u"PHOTO.PNG", true}, {u"x.png.txt", false}, {u"a.JpG", true},
                    {u"b.gif", true},     {u"c.bmp", true},      {u"d.jpeg", false},
                    {u"png", false},      {u".png", true},       {u"e.tif", false}};
    for (const auto &c : pictures)
        EXPECT_EQ(IsPictureEntryName(c.name), c.picture)
            << std::string(c.name.begin(), c.name.end());

    EXPECT_TRUE(IsHelpPageEntry(u"Explorer - /tmp/Help.TVH", u"Index.HTML"));
    EXPECT_TRUE(IsHelpPageEntry(u"Explorer - /tmp/a.tvh", u"page.htm"));
    EXPECT_FALSE(IsHelpPageEntry(u"Explorer - /tmp/a.qvb", u"page.htm"));
    EXPECT_FALSE(IsHelpPageEntry(u"Explorer - /tmp/a.tvh", u"page.txt"));
}

TEST(ExplorerTexts, DialogFilter)
{
    EXPECT_EQ(QtDialogFilter(u"Quillvault (*.qvb)|*.qvb|Tarvo's HTML Help (*.tvh)|*.tvh|All Files "
                             u"(*.*)|*.*"),
              u"Quillvault (*.qvb);;Tarvo's HTML Help (*.tvh);;All Files (*.*)");
    EXPECT_EQ(QtDialogFilter(u""), u"");
}

} // namespace
} // namespace qvb
