/*
 * Tests of the listings: each archive is written into a TBlockStringStream, reopened with
 * CreateFromString and listed. The JSON listing is parsed with nlohmann and compared byte for byte
 * with its own dump. The text listing is checked for its column layout, for ratios of extreme
 * sizes written straight into a hand-built tree, and for its totals line.
 */
#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"
#include "archive/UBinaryFiler.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvb {
namespace {

// The hand-written JSON must read back as the same document, for names that need escapes.
TEST(ListJson, ReadsBackWithEveryKindOfName)
{
    // The names cover quotes and backslashes, named and numeric control escapes, DEL, two- and
    // three-byte UTF-8, a surrogate pair and a lone surrogate. The NUL name is built with an
    // explicit length of 7 so that the embedded \0 and the bytes after it are kept.
    const std::u16string names[] = {u"plain",
                                    u"quote\"back\\slash",
                                    u"tab\tnl\ncr\r",
                                    std::u16string(u"nul\0x\x1f\x7f", 7),
                                    u"caf\u00e9 \u4e2d",
                                    u"\U0001F600",
                                    std::u16string(1, u'\xD800')};
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        archive->SetIDString("L\xE9\"bel"); // Windows-1252 é
        TQVBDirectory *folder = archive->Root()->CreateDirectory(u"d\"ir");
        for (const std::u16string &name : names) {
            TQVBFile *file = folder->CreateFile(name);
            file->SetCompressionStyle(csNoCompression);
            file->SetData("12345");
        }
        archive->Finish();
    }
    const auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    const std::string text = ArchiveListingJson(*archive);
    // ordered_json keeps keys in the order the library wrote them, so dump() can reproduce the
    // text exactly, trailing newline aside.
    const auto json = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(json.dump() + "\n", text); // same bytes as the library writes
    EXPECT_EQ(json["label"], "L\xC3\xA9\"bel");
    const auto &files = json["root"]["dirs"][0]["files"];
    ASSERT_EQ(files.size(), std::size(names));
    EXPECT_EQ(files[1]["name"], "quote\"back\\slash");
    // DEL (0x7f) passes through JsonString unescaped and still reads back as the same byte.
    EXPECT_EQ(files[3]["name"], std::string("nul\0x\x1f\x7f", 7));
    EXPECT_EQ(files[6]["name"], "\xEF\xBF\xBD"); // an unpaired surrogate shows as U+FFFD
    EXPECT_EQ(files[0]["offset"], 12);
    EXPECT_EQ(files[0]["actualSize"], 5);
}

TEST(ListText, RatioAndColumns)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBFile *file = archive->Root()->CreateFile(u"x");
        file->SetCompressionStyle(csFastest);
        // The stored size is read back from the archive instead of fixed, so the expected line
        // does not depend on how well csFastest compresses 1536 bytes.
        file->SetData(std::string(1536, 'a'));
        archive->Finish();
    }
    const auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    const std::string text = ArchiveListingText(*archive);
    const std::size_t size = static_cast<std::size_t>(archive->Root()->GetFiles(0)->Size());
    // Columns: 1536 right-aligned in 10, the stored size in 10, the ratio in 8, then "fastest"
    // padded to 9, one space, no indent for a root file and two spaces before the name, which
    // gives five spaces before "x".
    EXPECT_NE(text.find(FormatText(
                  "      1536 %10zu %8s fastest     x\n", size,
                  FormatText("%.1f %%", 100.0 * static_cast<double>(size) / 1536).c_str())),
              std::string::npos)
        << text;
}

// A root holding one entry "f" with the sizes a hostile writer may claim.
std::string ArchiveClaiming(std::int64_t size, std::int64_t actualSize)
{
    TBlockStringStream tree;
    // The tree is written by hand so that any size, even a negative one, reaches the archive
    // exactly as given.
    tree.WriteBytes(std::string("\x02\x00\x06\x01\\\x02\x00\x01\x00\x02\x00\x01\x06\x08", 14) +
                    "TQVBFile" + std::string("\x02\x00\x06\x01", 4) + "f");
    TBinaryWriter writer(tree);
    writer.WriteInteger("Offset", kQVBHeaderSize);
    writer.WriteInteger("Size", size);
    writer.WriteInteger("ActualSize", actualSize);
    writer.WriteInteger("Compression", csNoCompression);
    writer.WriteListEnd();
    return ComposeArchive("x", tree.ToByteString());
}

TEST(ListText, RatioOfHugeClaimsDoesNotOverflow)
{
    // Traces: 2^62 stored over 1 actual is 2^62 x 100 = 461168601842738790400.0; 1 over INT64_MAX
    // rounds to 0.0 and is padded to 8; an actual size of 0 takes the "100.0 %" branch; a negative
    // stored size gives a negative ratio.
    const struct
    {
        std::int64_t size, actualSize;
        const char *ratio;
    } cases[] = {
        {std::int64_t{1} << 62, 1, "461168601842738790400.0 %"},
        {INT64_MAX, INT64_MAX, "100.0 %"},
        {1, INT64_MAX, "  0.0 %"},
        {-5, 10, "-50.0 %"},
        {7, 0, "100.0 %"},
    };
    for (const auto &c : cases) {
        const auto archive = TQVBObject::CreateFromString(ArchiveClaiming(c.size, c.actualSize));
        const std::string text = ArchiveListingText(*archive);
        // The spaces around the ratio pin its column: it follows the stored-size column's
        // separator and precedes the style name "none".
        EXPECT_NE(text.find(std::string(" ") + c.ratio + " none "), std::string::npos) << text;
    }
    // the totals line holds the largest sizes
    const auto archive = TQVBObject::CreateFromString(ArchiveClaiming(INT64_MAX, INT64_MAX));
    // The 19-digit sizes are wider than their 10 columns and are printed in full, with the single
    // separating space.
    EXPECT_NE(ArchiveListingText(*archive).find(
                  "9223372036854775807 9223372036854775807  100.0 % total     1 file, 0 folders\n"),
              std::string::npos);
}

TEST(ListText, TotalsLineAndStyleNames)
{
    const auto archive = TQVBObject::CreateFromString(WriteArchive([](TQVBObject &a) {
        TQVBFile *one = a.Root()->CreateDirectory(u"d")->CreateFile(u"one");
        one->SetCompressionStyle(csNoCompression);
        one->SetData("1234");
        TQVBFile *two = a.Root()->CreateFile(u"two");
        two->SetCompressionStyle(csNoCompression);
        two->SetData("123456");
        a.Root()->CreateDirectory(u"e");
    }));
    const std::string text = ArchiveListingText(*archive);
    // Searching back for '\n' from size() - 2 skips the final newline, leaving just the last line:
    // 4 + 6 = 10 bytes both actual and stored, and two folders, d and e, since the root is not
    // counted.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "        10         10  100.0 % total     2 files, 2 folders\n");
    const auto json = nlohmann::json::parse(ArchiveListingJson(*archive));
    // Root's own files hold only "two"; "one" sits in folder d.
    EXPECT_EQ(json["root"]["files"][0]["styleName"], "none");
    EXPECT_EQ(json["root"]["files"][0]["style"], 0);
}

} // namespace
} // namespace qvb
