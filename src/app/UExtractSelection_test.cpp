// Extracting the entries picked in the list.
#include "app/UExplorerJobs.h"
#include "app/UExtractSelection.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Each test builds an archive in memory through WriteArchive and reopens it with CreateFromString,
// extracting into a temporary folder of its own.
class ExtractSelectionTest : public ::testing::Test
{
protected:
    void Open(const std::function<void(TQVBObject &)> &fill)
    {
        FArchive = TQVBObject::CreateFromString(WriteArchive(fill));
    }
    static void Add(TQVBDirectory &directory, const std::u16string &name, const std::string &data,
                    TQVBCompressionStyle style = csFastest)
    {
        TQVBFile *file = directory.CreateFile(name);
        file->SetCompressionStyle(style);
        file->SetData(data);
    }
    /// Every path below `folder`, relative, sorted.
    std::vector<std::string> Tree(const std::string &folder)
    {
        // Paths are made relative to `folder` and sorted, so comparisons do not depend on
        // directory iteration order.
        std::vector<std::string> paths;
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            paths.push_back(fs::relative(entry.path(), folder).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TTemporaryFolder FFolder{"qvb-extract-picked"};
    std::unique_ptr<TQVBObject> FArchive;
};

TEST_F(ExtractSelectionTest, WritesThePickedFilesAndFoldersOnly)
{
    Open([](TQVBObject &archive) {
        TQVBDirectory &root = *archive.Root();
        Add(root, u"a.txt", "alpha");
        Add(root, u"b.txt", "beta");
        Add(root, u"left out.txt", "no");
        TQVBDirectory *docs = root.CreateDirectory(u"docs");
        Add(*docs, u"guide.md", std::string(70000, 'g'), csLZMA);
        Add(*docs->CreateDirectory(u"deep"), u"d.txt", "deep");
        root.CreateDirectory(u"other");
    });
    TQVBDirectory &root = *FArchive->Root();
    // Picks the first folder and the first two files; the expected tree below shows these are
    // docs, a.txt and b.txt, leaving "left out.txt" and "other" unpicked.
    const TPickedEntries picked{{root.GetDirectories(0)}, {root.GetFiles(0), root.GetFiles(1)}};
    // 4 = a.txt + b.txt + docs/guide.md + docs/deep/d.txt.
    EXPECT_EQ(CountPickedFiles(picked), 4);
    const std::string out = FFolder / "out/new"; // made when missing
    std::vector<std::u16string> reported;
    ExtractPickedEntries(picked, out,
                         [&](const TQVBFile &file) { reported.push_back(file.Name()); });
    // The tree shows only picked entries, with docs carrying everything below it.
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"a.txt", "b.txt", "docs", "docs/deep",
                                                   "docs/deep/d.txt", "docs/guide.md"}));
    EXPECT_EQ(ReadDiskFile(out + "/a.txt"), "alpha");
    // The 70000-byte LZMA entry must come back whole.
    EXPECT_EQ(ReadDiskFile(out + "/docs/guide.md"), std::string(70000, 'g'));
    // The callback fires for every file, including the two inside the picked folder.
    EXPECT_EQ(reported.size(), 4U);

    // again over what is there: existing files are replaced, an existing folder is used
    WriteDiskFile(out + "/a.txt", "old and longer");
    // This second run passes no callback, relying on the empty default.
    ExtractPickedEntries(picked, out);
    EXPECT_EQ(ReadDiskFile(out + "/a.txt"), "alpha");
}

TEST_F(ExtractSelectionTest, AnUnsafeNameAnywhereBelowIsRefusedBeforeAnythingIsWritten)
{
    // The last name holds a lone high surrogate.
    const std::vector<std::u16string> badNames{u"..", u"a/b", u"a\\b", u"\xD800x"};
    for (const std::u16string &bad : badNames) {
        // Each iteration is labelled by the bad name's length: 2, 3, 3 and 2.
        SCOPED_TRACE(bad.size());
        Open([&](TQVBObject &archive) {
            TQVBDirectory &root = *archive.Root();
            Add(root, u"fine.txt", "fine");
            // The bad name sits two folders deep, at folder/sub/<bad>, so the refused path has
            // three parts.
            Add(*root.CreateDirectory(u"folder")->CreateDirectory(u"sub"), bad, "bad");
        });
        TQVBDirectory &root = *FArchive->Root();
        const std::string out = FFolder / "unsafe";
        const TPickedEntries picked{{root.GetDirectories(0)}, {root.GetFiles(0)}};
        try {
            ExtractPickedEntries(picked, out);
            ADD_FAILURE() << "no error";
        } catch (const EQVBEntryError &e) {
            // The three parts are folder, sub and the bad name.
            EXPECT_EQ(e.EntryPath().size(), 3U);
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
        }
        // Because names are checked before anything is created, even the destination folder must
        // not exist.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ExtractSelectionTest, NoLinkInTheFolderIsFollowed)
{
    Open([](TQVBObject &archive) {
        Add(*archive.Root()->CreateDirectory(u"docs"), u"x.txt", "x");
        Add(*archive.Root(), u"file.txt", "f");
    });
    const std::string out = FFolder / "out";
    const std::string elsewhere = FFolder / "elsewhere";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    WriteDiskFile(elsewhere + "/kept.txt", "kept");
    // The destination already holds a link named docs pointing at another folder, and a link named
    // file.txt pointing at a file there.
    fs::create_directory_symlink(elsewhere, out + "/docs");
    fs::create_symlink(elsewhere + "/kept.txt", out + "/file.txt");
    TQVBDirectory &root = *FArchive->Root();

    // The folder case fails because the name docs is a symbolic link. The file case must also fail
    // with EQVBEntryError, and in both cases the linked-to folder must be untouched.
    EXPECT_THROW(ExtractPickedEntries({{root.GetDirectories(0)}, {}}, out), EQVBEntryError);
    EXPECT_THROW(ExtractPickedEntries({{}, {root.GetFiles(0)}}, out), EQVBEntryError);
    // Nothing was written through either link.
    EXPECT_EQ(Tree(elsewhere), (std::vector<std::string>{"kept.txt"}));
    EXPECT_EQ(ReadDiskFile(elsewhere + "/kept.txt"), "kept");
}

TEST_F(ExtractSelectionTest, ADamagedEntryIsNamedAndACancelKeepsOnlyCompleteFiles)
{
    Open([](TQVBObject &archive) {
        // Makes five files, f0.txt to f4.txt, of 900 bytes each.
        for (int i = 0; i < 5; ++i)
            Add(*archive.Root(), u"f" + std::u16string(1, u'0' + i) + u".txt",
                std::string(900, 'x'));
    });
    TPickedEntries all;
    for (std::int32_t i = 0; i < FArchive->Root()->FileCount(); ++i)
        all.files.push_back(FArchive->Root()->GetFiles(i));
    const std::string out = FFolder / "cancelled";
    int calls = 0;
    EXPECT_THROW(ExtractPickedEntries(all, out,
                                      [&](const TQVBFile &) {
                                          // The third call throws before f2.txt is started, so
                                          // only f0.txt and f1.txt exist and each is complete.
                                          if (++calls == 3)
                                              throw EWorkCancelled();
                                      }),
                 EWorkCancelled);
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"f0.txt", "f1.txt"}));
    EXPECT_EQ(ReadDiskFile(out + "/f1.txt"), std::string(900, 'x'));

    // a stored block stream whose checksum no longer fits
    std::string bytes = WriteArchive([](TQVBObject &archive) {
        Add(*archive.Root(), u"good.txt", "good", csNoCompression);
        Add(*archive.Root(), u"bad.txt", std::string(5000, 'b'), csFastest);
    });
    // Finds the end of the stored "good" contents and flips one byte further on by XOR with 0x55,
    // damaging the data of the entry that follows.
    const std::size_t data = bytes.find("good") + 4;
    bytes[data + 12] = static_cast<char>(bytes[data + 12] ^ 0x55);
    FArchive = TQVBObject::CreateFromString(bytes);
    const std::string damaged = FFolder / "damaged";
    try {
        ExtractPickedEntries({{}, {FArchive->Root()->GetFiles(0), FArchive->Root()->GetFiles(1)}},
                             damaged);
        ADD_FAILURE() << "no error";
    } catch (const EQVBEntryError &e) {
        // bad.txt sits in the root, so its path is just its own name.
        EXPECT_EQ(e.EntryPath(), std::vector<std::u16string>{u"bad.txt"});
    }
    // The file written before the failure is kept, and the failed file leaves nothing behind.
    EXPECT_EQ(Tree(damaged), (std::vector<std::string>{"good.txt"}));
}

} // namespace
} // namespace qvb
