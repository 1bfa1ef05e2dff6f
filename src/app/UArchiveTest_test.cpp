// Testing an archive: damaged, enciphered and digest-checked entries, and the properties
// of an entry with a good and a bad digest.
#include "app/UArchiveTest.h"
#include "app/UEntryProperties.h"
#include "app/UExplorerJobs.h"
#include "codecs/USha3.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

std::string DigestOf(const std::string &bytes)
{
    // The 32-byte hash is returned as a string, the same bytes a companion entry stores.
    const TSHA3_256_Hash hash = Sha3_256(bytes.data(), bytes.size());
    return {hash.begin(), hash.end()};
}

void Add(TQVBDirectory &directory, const std::u16string &name, const std::string &data,
         TQVBCompressionStyle style = csNoCompression)
{
    // The compression style is set before the data is given to the file.
    TQVBFile *file = directory.CreateFile(name);
    file->SetCompressionStyle(style);
    file->SetData(data);
}

/// An archive whose "damaged.txt" (a block stream) has one stored byte changed; beside it
/// an enciphered entry, a file with a matching digest and one with a wrong digest.
std::string MixedArchive()
{
    std::string bytes = WriteArchive([](TQVBObject &archive) {
        archive.SetCryptKey("key");
        TQVBDirectory &root = *archive.Root();
        Add(root, u"marker", "MARK");
        Add(root, u"damaged.txt", std::string(6000, 'd'), csFastest);
        Add(root, u"secret.txt", "hidden", csCryptRC5);
        TQVBDirectory *docs = root.CreateDirectory(u"docs");
        Add(*docs, u"good.txt", "good bytes", csDeflate);
        Add(*docs, u"good.txt.sha3", DigestOf("good bytes"));
        Add(*docs, u"bad.txt", "changed bytes");
        Add(*docs, u"bad.txt.sha3", DigestOf("original bytes"));
    });
    const std::size_t damaged = bytes.find("MARK") + 4 + 12; // inside the first block
    // XOR with a nonzero constant always changes the byte, so the stored stream is certain to
    // differ.
    bytes[damaged] = static_cast<char>(bytes[damaged] ^ 0x5A);
    return bytes;
}

// Of 7 files, secret.txt is untested, leaving 6 tested. damaged.txt fails its CRC and bad.txt its
// digest, and both companions count as compared. The problems follow the test's order: the root's
// files, then docs.
TEST(ArchiveTest, ReportsTheDamagedEntryTheBadDigestAndTheEncipheredEntryWithoutKey)
{
    const auto archive = TQVBObject::CreateFromString(MixedArchive());
    std::vector<std::u16string> tested;
    const TArchiveTestReport report =
        TestArchive(*archive, [&](const TQVBFile &file) { tested.push_back(file.Name()); });
    EXPECT_EQ(report.tested, 6);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(report.notTested, 1);
    EXPECT_EQ(report.digestsCompared, 2);
    EXPECT_FALSE(report.AllGood());
    ASSERT_EQ(report.problems.size(), 3U);
    EXPECT_EQ(report.problems[0].path, u"\\damaged.txt");
    EXPECT_FALSE(report.problems[0].notTested);
    EXPECT_NE(report.problems[0].message.find(u"failed CRC test"), std::u16string::npos)
        << std::string(report.problems[0].message.begin(), report.problems[0].message.end());
    EXPECT_EQ(report.problems[1].path, u"\\secret.txt");
    EXPECT_TRUE(report.problems[1].notTested);
    EXPECT_EQ(report.problems[2].path, u"\\docs\\bad.txt");
    EXPECT_EQ(report.problems[2].message, u"the SHA3-256 digest does not match bad.txt.sha3");
    EXPECT_EQ(report.Summary(), u"2 of 6 entries tested failed. 1 enciphered entries were not "
                                u"tested: open the archive with its key to test them.");
    // An entry skipped for lack of a key never reaches onFile.
    EXPECT_EQ(std::count(tested.begin(), tested.end(), u"secret.txt"), 0);
}

TEST(ArchiveTest, WithTheKeyTheEncipheredEntryIsTestedAndAWrongKeyFails)
{
    auto archive = TQVBObject::CreateFromString(MixedArchive());
    // With the right key all 7 entries are tested and the same 2 fail. With "wrong", secret.txt
    // fails as well and its message asks whether the key is right.
    archive->SetCryptKey("key");
    TArchiveTestReport report = TestArchive(*archive);
    EXPECT_EQ(report.tested, 7);
    EXPECT_EQ(report.notTested, 0);
    EXPECT_EQ(report.failed, 2);

    archive->SetCryptKey("wrong");
    report = TestArchive(*archive);
    EXPECT_EQ(report.failed, 3);
    ASSERT_EQ(report.problems.size(), 3U);
    EXPECT_EQ(report.problems[1].path, u"\\secret.txt");
    EXPECT_NE(report.problems[1].message.find(u"is the key right?"), std::u16string::npos);
}

TEST(ArchiveTest, AllGoodSaysHowManyDigestsMatchedAndACancelStops)
{
    const auto archive = TQVBObject::CreateFromString(WriteArchive([](TQVBObject &a) {
        // a.txt has a matching companion and b.txt has none, so 3 entries pass and 1 digest is
        // compared.
        Add(*a.Root(), u"a.txt", std::string(100000, 'a'), csLZMA);
        Add(*a.Root(), u"a.txt.sha3", DigestOf(std::string(100000, 'a')));
        Add(*a.Root(), u"b.txt", "b");
    }));
    const TArchiveTestReport report = TestArchive(*archive);
    EXPECT_TRUE(report.AllGood());
    EXPECT_EQ(report.Summary(), u"All 3 entries are good; 1 digests match.");

    // onFile sets the flag before the first entry is decoded, so the sink's first write raises
    // EWorkCancelled.
    std::atomic<bool> cancel{false};
    EXPECT_THROW(TestArchive(
                     *archive, [&](const TQVBFile &) { cancel = true; }, &cancel),
                 EWorkCancelled);
}

TEST(EntryProperties, AFileWithAGoodAndABadDigest)
{
    const auto archive = TQVBObject::CreateFromString(MixedArchive());
    // The stored digest is shown as hex, 64 characters for 32 bytes.
    const TEntryProperties good = FileProperties(*archive->GetFile(u"\\docs\\good.txt"));
    EXPECT_EQ(good.name, u"good.txt");
    EXPECT_EQ(good.folder, u"\\docs");
    EXPECT_EQ(StyleDisplayName(good.style), u"Deflate");
    EXPECT_EQ(good.actualSize, 10);
    EXPECT_GT(good.offset, 0);
    EXPECT_FALSE(good.enciphered);
    EXPECT_EQ(good.digestState, TDigestState::dsGood);
    EXPECT_EQ(good.storedDigest, HexText(DigestOf("good bytes")));
    EXPECT_EQ(good.storedDigest.size(), 64U);

    const TEntryProperties bad = FileProperties(*archive->GetFile(u"\\docs\\bad.txt"));
    EXPECT_EQ(bad.digestState, TDigestState::dsBad);
    // For a bad digest, the actual digest is the hash of the entry's own bytes, "changed bytes".
    EXPECT_EQ(bad.actualDigest, HexText(DigestOf("changed bytes")));
    const auto rows = bad.Rows();
    EXPECT_EQ(rows.back().first, u"SHA3-256");
    EXPECT_NE(rows.back().second.find(u"Bad: the entry's SHA3-256 is "), std::u16string::npos);

    // An enciphered entry gets no digest state, and its Position row begins with "bytes ".
    const TEntryProperties secret = FileProperties(*archive->GetFile(u"\\secret.txt"));
    EXPECT_TRUE(secret.enciphered);
    EXPECT_EQ(StyleDisplayName(secret.style), u"RC5 (enciphered)");
    EXPECT_EQ(secret.digestState, TDigestState::dsNone);
    const auto secretRows = secret.Rows();
    const auto position = std::find_if(secretRows.begin(), secretRows.end(),
                                       [](const auto &row) { return row.first == u"Position"; });
    ASSERT_NE(position, secretRows.end());
    EXPECT_EQ(position->second.find(u"bytes "), 0U);
}

TEST(EntryProperties, ADamagedEntryLeavesItsDigestUncheckedWithTheReason)
{
    std::string bytes = WriteArchive([](TQVBObject &a) {
        Add(*a.Root(), u"marker", "MARK");
        Add(*a.Root(), u"x.bin", std::string(6000, 'x'), csFastest);
        Add(*a.Root(), u"x.bin.sha3", DigestOf(std::string(6000, 'x')));
    });
    const std::size_t damaged = bytes.find("MARK") + 4 + 12;
    bytes[damaged] = static_cast<char>(bytes[damaged] ^ 0x5A);
    const auto archive = TQVBObject::CreateFromString(bytes);
    // The companion is intact but the entry cannot be decoded, so the digest stays unchecked and
    // the note gives the reason.
    const TEntryProperties properties = FileProperties(*archive->GetFile(u"\\x.bin"));
    EXPECT_EQ(properties.digestState, TDigestState::dsUnchecked);
    EXPECT_NE(properties.digestNote.find(u"the entry cannot be read"), std::u16string::npos);
}

TEST(EntryProperties, AFolderCountsWhatIsBelowIt)
{
    const auto archive = TQVBObject::CreateFromString(MixedArchive());
    const TEntryProperties docs = FolderProperties(*archive->ResolvePath(u"\\docs"));
    EXPECT_TRUE(docs.isFolder);
    EXPECT_EQ(docs.folder, u"\\");
    EXPECT_EQ(docs.fileCount, 4);
    EXPECT_EQ(docs.folderCount, 0);
    // docs holds good.txt (10 bytes), bad.txt (13) and two 32-byte companions, so the total is 87
    // bytes and there are no subfolders.
    EXPECT_EQ(docs.actualSize, 10 + 32 + 13 + 32);
}

} // namespace
} // namespace qvb
