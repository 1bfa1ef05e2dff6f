#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvb {
namespace {

// The hand-written JSON must read back as the same document, for names that need escapes.
TEST(ListJson, ReadsBackWithEveryKindOfName)
{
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
    const auto json = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(json.dump() + "\n", text); // same bytes as the library writes
    EXPECT_EQ(json["label"], "L\xC3\xA9\"bel");
    const auto &files = json["root"]["dirs"][0]["files"];
    ASSERT_EQ(files.size(), std::size(names));
    EXPECT_EQ(files[1]["name"], "quote\"back\\slash");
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
        file->SetData(std::string(1536, 'a'));
        archive->Finish();
    }
    const auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    const std::string text = ArchiveListingText(*archive);
    const std::size_t size = static_cast<std::size_t>(archive->Root()->GetFiles(0)->Size());
    EXPECT_NE(text.find(FormatText(
                  "      1536 %10zu %8s fastest     x\n", size,
                  FormatText("%.1f %%", 100.0 * static_cast<double>(size) / 1536).c_str())),
              std::string::npos)
        << text;
}

} // namespace
} // namespace qvb
