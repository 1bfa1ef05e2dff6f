/*
 * Tests of the directory tree: case-insensitive name lookup, path resolution from the active
 * directory, and round trips of the tree through Finish and CreateFromString. They also cover the
 * limits on nesting depth, entry offsets and the number of entries read. A fixture builds a small
 * tree in a fresh archive over an in-memory stream. Other tests build their own trees, some with
 * thousands of entries so that lookups go through the hash index, and some by hand from bytes to
 * check the messages of refused records.
 */
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace qvb {
namespace {

// Nodes are made and destroyed only by their owners: outside destruction does not
// compile, and the key their constructors take is out of reach.
static_assert(!std::is_destructible_v<TQVBFile>);
static_assert(!std::is_destructible_v<TQVBDirectory>);
static_assert(!std::is_default_constructible_v<TQVBNodeKey>);

// Two files share the name a.txt, so lookups can be checked to return the first one added.
class QVBArchiveTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FArchive = TQVBObject::CreateNew(FStream);
        TQVBDirectory *root = FArchive->Root();
        FDocs = root->CreateDirectory(u"docs");
        FImg = FDocs->CreateDirectory(u"img");
        FPicture = FImg->CreateFile(u"x.png");
        FFirst = root->CreateFile(u"a.txt");
        FSecond = root->CreateFile(u"a.txt");
        FAccent = root->CreateFile(u"\u00E9t\u00E9.txt");
    }
    // Declared before FArchive and so destroyed after it, since the archive's destructor finishes
    // into this stream.
    TBlockStringStream FStream;
    std::unique_ptr<TQVBObject> FArchive;
    // Owned by the archive's tree and valid only while FArchive lives.
    TQVBDirectory *FDocs = nullptr;
    TQVBDirectory *FImg = nullptr;
    TQVBFile *FPicture = nullptr;
    TQVBFile *FFirst = nullptr;
    TQVBFile *FSecond = nullptr;
    TQVBFile *FAccent = nullptr;
};

TEST_F(QVBArchiveTree, NamesMatchIgnoringCase)
{
    TQVBDirectory *root = FArchive->Root();
    // Of the two a.txt files, the first one added is returned.
    EXPECT_EQ(root->FileByName(u"A.TXT"), FFirst);
    // Trailing spaces are not trimmed.
    EXPECT_EQ(root->FileByName(u"a.txt "), nullptr);
    // Case folding maps É to é, but é does not match a plain e.
    EXPECT_EQ(root->FileByName(u"\u00C9T\u00C9.TXT"), FAccent);
    EXPECT_EQ(root->FileByName(u"ete.txt"), nullptr);
    EXPECT_EQ(root->DirectoryByName(u"DOCS"), FDocs);
    EXPECT_EQ(root->DirectoryByName(u"doc"), nullptr);
    // Both a.txt files count.
    EXPECT_EQ(root->FileCount(), 3);
}

TEST_F(QVBArchiveTree, PathsResolveFromTheActiveDirectoryOrTheRoot)
{
    // Relative paths resolve from the active directory, which is the root until changed; a leading
    // backslash starts from the root.
    EXPECT_EQ(FArchive->GetFile(u"docs\\img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"\\DOCS\\IMG\\X.PNG"), FPicture);
    // Empty segments and '.' are skipped, and '..' goes up one level.
    EXPECT_EQ(FArchive->GetFile(u"docs\\.\\\\img\\..\\img\\x.png"), FPicture);
    // '..' above the root finds nothing rather than staying at the root.
    EXPECT_EQ(FArchive->GetFile(u"..\\x"), nullptr);
    EXPECT_EQ(FArchive->GetFile(u"nowhere\\x.png"), nullptr);
    EXPECT_TRUE(FArchive->FileExists(u"a.txt"));
    // The root's path is empty; each level below adds a backslash and its name.
    EXPECT_EQ(FArchive->Root()->FullPath(), u"");
    EXPECT_EQ(FImg->FullPath(), u"\\docs\\img");

    FArchive->SetActivePath(u"docs");
    EXPECT_EQ(FArchive->ActiveDirectory(), FDocs);
    EXPECT_EQ(FArchive->ActivePath(), u"\\docs");
    EXPECT_EQ(FArchive->GetFile(u"img\\x.png"), FPicture);
    // From docs, '..' climbs back to the root.
    EXPECT_EQ(FArchive->GetFile(u"..\\a.txt"), FFirst);
    EXPECT_EQ(FArchive->GetFile(u"\\a.txt"), FFirst);
    // a.txt lives in the root, not in docs.
    EXPECT_EQ(FArchive->GetFile(u"a.txt"), nullptr);
    FArchive->SetActivePath(u"\\docs\\img");
    EXPECT_EQ(FArchive->ActiveDirectory(), FImg);
    // An empty path makes the root active.
    FArchive->SetActivePath(u"");
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    try {
        FArchive->SetActivePath(u"docs\\nothing");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBObject.SetActivePath : invalid path");
    }
    // A failed SetActivePath leaves the active directory as it was.
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    TBlockStringStream otherStream;
    auto other = TQVBObject::CreateNew(otherStream);
    // A directory belonging to another archive is refused just like null.
    for (TQVBDirectory *foreign : {other->Root(), static_cast<TQVBDirectory *>(nullptr)}) {
        try {
            FArchive->SetActiveDirectory(foreign);
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "TQVBObject.SetActiveDirectory : Bad param");
        }
    }
    FArchive->SetActiveDirectory(FImg);
    EXPECT_EQ(FArchive->ActivePath(), u"\\docs\\img");
}

TEST_F(QVBArchiveTree, TreeRoundTripsAndKnowsCryptedFiles)
{
    FPicture->SetCompressionStyle(csFastest);
    // 5000 equal bytes compress to fewer than 100, as checked after the read.
    FPicture->SetData(std::string(5000, 'p'));
    FFirst->SetCompressionStyle(csNoCompression);
    FFirst->SetData("first");
    FSecond->SetCompressionStyle(csNoCompression);
    FSecond->SetData("second");
    // No data is set for this file, so it reads back empty.
    FAccent->SetCompressionStyle(csNoCompression);
    EXPECT_FALSE(FArchive->HasCryptedFiles());
    FArchive->SetIDString("Tree");
    FArchive->Finish();

    auto copy = TQVBObject::CreateFromString(FStream.ToByteString());
    EXPECT_EQ(copy->IDString(), "Tree");
    EXPECT_EQ(copy->GetFile(u"docs\\img\\x.png")->GetData(), std::string(5000, 'p'));
    EXPECT_LT(copy->GetFile(u"docs\\img\\x.png")->Size(), 100);
    EXPECT_EQ(copy->GetFile(u"a.txt")->GetData(), "first");
    // The second a.txt is reachable only by position, since lookup by name returns the first.
    EXPECT_EQ(copy->Root()->GetFiles(1)->GetData(), "second");
    EXPECT_EQ(copy->GetFile(u"\u00E9t\u00E9.txt")->GetData(), "");
    // Reading rebuilds the parent and owner links.
    EXPECT_EQ(copy->Root()->GetDirectories(0)->GetDirectories(0)->Parent()->Name(), u"docs");
    EXPECT_EQ(copy->Root()->GetFiles(0)->Owner(), copy.get());
    EXPECT_FALSE(copy->HasCryptedFiles());

    TBlockStringStream stream;
    auto crypted = TQVBObject::CreateNew(stream);
    // Set on a file one level down, which HasCryptedFiles still finds.
    crypted->Root()->CreateDirectory(u"d")->CreateFile(u"secret")->SetCompressionStyle(csCryptRC5);
    EXPECT_TRUE(crypted->HasCryptedFiles());
}

TEST(QVBArchive, NestingIsLimitedWhenCreatingAndReading)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBDirectory *d = archive->Root();
        // The root is depth 0, so 1000 nested directories bring the last one to depth 1000, the
        // deepest allowed.
        for (int i = 0; i < kQVBMaxDirectoryDepth; ++i)
            d = d->CreateDirectory(u"d");
        EXPECT_EQ(d->Depth(), 1000);
        EXPECT_THROW(d->CreateDirectory(u"deeper"), EQVBException);
        archive->Finish();
    }
    auto deep = TQVBObject::CreateFromString(stream.ToByteString());
    // Depth is not stored; reading derives it from the nesting, each child one deeper than its
    // parent.
    EXPECT_EQ(deep->ResolvePath(u"\\d\\d\\d")->Depth(), 3);

    // A hand-made tree one level deeper is refused with a clear message.
    std::string tree;
    std::string tail;
    const std::string item = Bytes({6, 13}) + "TQVBDirectory";
    // 1001 records that each hold one subdirectory, followed by a leaf with two empty lists. The
    // leaf would sit at depth 1001, so adopting it under the directory at depth 1000 is refused.
    // The tail closes each level in turn.
    for (int i = 0; i <= kQVBMaxDirectoryDepth; ++i) {
        tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1}) + item;
        tail += Bytes({0, 2, 0, 1, 0});
    }
    tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1, 0, 2, 0, 1, 0}) + tail;
    EXPECT_EQ(ErrorOfOpening(ComposeArchive("", tree)),
              "TQVBDirectory.ReadFromFiler : directories nest deeper than 1000 levels");
}

// Folders of thousands of entries are looked up through an index of name hashes: the
// answers are those of a search one name after another.
TEST(QVBArchive, LargeFoldersFindTheFirstMatchIgnoringCase)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    TQVBDirectory *root = archive->Root();
    std::vector<TQVBFile *> files;
    // After the loops there are 2002 files and 40 directories, both lists past 32 entries, so
    // lookups use the hash index.
    for (int i = 0; i < 2000; ++i)
        files.push_back(root->CreateFile(Utf8ToUtf16("file-" + std::to_string(i) + ".TXT")));
    // Matches file-7.TXT ignoring case but is added later, so files[7] is still found first.
    TQVBFile *twin = root->CreateFile(u"FILE-7.txt");
    TQVBFile *accent = root->CreateFile(u"\u00E9t\u00E9-0.txt");
    for (int i = 0; i < 40; ++i)
        root->CreateDirectory(Utf8ToUtf16("dir" + std::to_string(i)));

    EXPECT_EQ(root->FileByName(u"file-7.txt"), files[7]);
    EXPECT_EQ(root->FileByName(u"FILE-1999.txt"), files[1999]);
    EXPECT_EQ(root->FileByName(u"\u00C9T\u00C9-0.TXT"), accent);
    EXPECT_EQ(root->FileByName(u"file-2000.txt"), nullptr);
    EXPECT_EQ(root->FileByName(u"file-7.tx"), nullptr);
    EXPECT_EQ(root->DirectoryByName(u"DIR39"), root->GetDirectories(39));
    EXPECT_EQ(root->DirectoryByName(u"dir40"), nullptr);

    // The index follows renames and new entries.
    files[7]->SetName(u"renamed");
    EXPECT_EQ(root->FileByName(u"file-7.txt"), twin);
    EXPECT_EQ(root->FileByName(u"RENAMED"), files[7]);
    // Adding an entry also drops the index.
    TQVBFile *added = root->CreateFile(u"late.txt");
    EXPECT_EQ(root->FileByName(u"LATE.TXT"), added);

    // Read back, the same answers.
    for (TQVBFile *file : files)
        file->SetCompressionStyle(csNoCompression);
    archive->Finish();
    auto copy = TQVBObject::CreateFromString(stream.ToByteString());
    // The 2000 numbered files, the twin, the accented file and late.txt.
    EXPECT_EQ(copy->Root()->FileCount(), 2003);
    EXPECT_EQ(copy->GetFile(u"\\FILE-1999.TXT"), copy->Root()->GetFiles(1999));
    // The twin keeps index 2000, right after the 2000 numbered files.
    EXPECT_EQ(copy->GetFile(u"file-7.txt"), copy->Root()->GetFiles(2000));
    EXPECT_EQ(copy->ResolvePath(u"dir12"), copy->Root()->GetDirectories(12));
}

// The unpacked directory is given back while the tree is read: trees whose records cross
// many block boundaries at every kind of value read back whole.
TEST(QVBArchive, LargeDirectoriesReadBackWhole)
{
    // Prefixes of one, two and three characters shift every record, so in each run the block
    // boundaries fall on different kinds of value.
    for (const std::string prefix : {"a", "bb", "ccc"}) {
        TBlockStringStream stream;
        {
            auto archive = TQVBObject::CreateNew(stream);
            TQVBDirectory *folder = archive->Root();
            for (int i = 0; i < 12000; ++i) {
                // A new directory every 700 files gives 0, 700, … 11900, which is 18 directories.
                // The last holds 12000 - 11900 = 100 files, and the root holds none.
                if (i % 700 == 0)
                    folder = archive->Root()->CreateDirectory(Utf8ToUtf16("d" + std::to_string(i)));
                TQVBFile *file = folder->CreateFile(Utf8ToUtf16(prefix + std::to_string(i)));
                file->SetCompressionStyle(csNoCompression);
                // Each file gets 0, 1 or 2 bytes of data. 11999 % 3 = 2, so the last file holds
                // "xx".
                file->SetData(std::string(static_cast<std::size_t>(i % 3), 'x'));
            }
            archive->Finish();
        }
        auto copy = TQVBObject::CreateFromString(stream.ToByteString());
        ASSERT_EQ(copy->Root()->DirectoryCount(), 18);
        const TQVBDirectory *last = copy->Root()->GetDirectories(17);
        EXPECT_EQ(last->FileCount(), 12000 - 17 * 700);
        TQVBFile *file = last->GetFiles(last->FileCount() - 1);
        EXPECT_EQ(Utf16ToUtf8(file->Name()), prefix + "11999");
        EXPECT_EQ(file->GetData(), "xx");
    }
}

// Offsets are kept in 56 bits beside the style: a record stating one outside them is
// refused by name, one inside reads back exact.
TEST(QVBArchive, EntryOffsetsOutsideTheirRangeAreRefused)
{
    // Builds a root with one directory holding one file, whose offset is written as a tagged
    // 64-bit little-endian integer.
    const auto treeWithOffset = [](std::int64_t offset) {
        std::string value(1, '\x13'); // a 64-bit integer
        for (int i = 0; i < 8; ++i)
            value += static_cast<char>(static_cast<std::uint64_t>(offset) >> (8 * i));
        return Bytes({2, 0, 6, 1, 'd', 2, 0, 1, 0, 2, 0, 1, 6, 8}) + "TQVBFile" +
               Bytes({2, 0, 6, 1, 'a'}) + value + Bytes({2, 0, 2, 0, 2, 0, 0});
    };
    // The message shows kQVBMaxEntryOffset is 2^55 - 1 = 36028797018963967, so one more is
    // refused, as is -2^55 - 1.
    EXPECT_EQ(ErrorOfOpening(ComposeArchive("", treeWithOffset(kQVBMaxEntryOffset + 1))),
              "TQVBFile.ReadFromFiler : offset 36028797018963968 out of range");
    EXPECT_EQ(ErrorOfOpening(ComposeArchive("", treeWithOffset(-kQVBMaxEntryOffset - 2))),
              "TQVBFile.ReadFromFiler : offset -36028797018963969 out of range");
    // Both ends of the range read back exact, and the style kept beside them stays
    // csNoCompression.
    for (const std::int64_t offset : {kQVBMaxEntryOffset, -kQVBMaxEntryOffset - 1}) {
        auto archive = TQVBObject::CreateFromString(ComposeArchive("", treeWithOffset(offset)));
        TQVBFile *file = archive->Root()->GetFiles(0);
        EXPECT_EQ(file->Offset(), offset);
        EXPECT_EQ(file->CompressionStyle(), csNoCompression);
    }
}

TEST(QVBArchive, DeepPathsAreBuiltWhole)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    TQVBDirectory *d = archive->Root();
    std::u16string expected;
    // Names alternate between two characters and one, so each part of the path has a different
    // length from its neighbours.
    for (int i = 0; i < kQVBMaxDirectoryDepth; ++i) {
        const std::u16string name = i % 2 == 0 ? u"ab" : u"c";
        d = d->CreateDirectory(name);
        expected += u"\\" + name;
    }
    EXPECT_EQ(d->FullPath(), expected);
    archive->SetActiveDirectory(d);
    EXPECT_EQ(archive->ActivePath(), expected);
}

// The bound on the entries read is met before the tree grows past it, and named.
TEST(QVBArchive, DirectoriesWithTooManyEntriesAreRefused)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBDirectory *folder = archive->Root()->CreateDirectory(u"d");
        // Files only, so the entries read are the folder and its 59 files.
        for (int i = 0; i < 59; ++i)
            folder->CreateFile(Utf8ToUtf16("f" + std::to_string(i)))->SetData("x");
        archive->Finish();
    }
    const std::string bytes = stream.ToByteString();
    // Each directory and file adopted while reading counts once against the bound; the root is not
    // counted.
    SetMaxDirectoryEntries(60); // the folder and its 59 files
    EXPECT_EQ(TQVBObject::CreateFromString(bytes)->Root()->GetDirectories(0)->FileCount(), 59);
    SetMaxDirectoryEntries(59);
    EXPECT_EQ(ErrorOfOpening(bytes), "The directory holds more than 59 entries: too many to read "
                                     "into memory (about 150 bytes each)");
    // The bound is process-wide, so the default is restored for later tests.
    SetMaxDirectoryEntries(kQVBMaxDirectoryEntries);
    EXPECT_EQ(MaxDirectoryEntries(), kQVBMaxDirectoryEntries);
}

} // namespace
} // namespace qvb
