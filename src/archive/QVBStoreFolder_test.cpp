/*
 * Tests the storing of a disk folder into an archive through the fixture's Write and Store helpers
 * and StoreSystemDirectory. Each test builds a tree under FSource, stores it, and checks the entry
 * names and their order, the data, the compression styles, the SHA3 digest entries and the
 * warnings gathered in FWarnings. Several tests compare FBytes with an archive built by adding
 * each file in turn with WriteFromFile. The threaded tests check that reading ahead keeps the same
 * bytes and progress reports, and that an error on either side ends the walk. Helpers at namespace
 * scope make, read and remove trees deeper than PATH_MAX through descriptor-relative calls.
 */
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestFolders.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Names of the folder's files in index order, as UTF-8, so that a listing compares with a plain
// vector of strings.
std::vector<std::string> FileNames(const TQVBDirectory &directory)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < directory.FileCount(); ++i)
        names.push_back(Utf16ToUtf8(directory.GetFiles(i)->Name()));
    return names;
}

// Names of the folder's subfolders in index order, as UTF-8.
std::vector<std::string> DirectoryNames(const TQVBDirectory &directory)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        names.push_back(Utf16ToUtf8(directory.GetDirectories(i)->Name()));
    return names;
}

// Adds nothing to the fixture and only gives the tests their suite name.
class FolderStore : public TFolderStoreFixture
{
};

// Of the root's names, only the ".git" folder and "secret" are left out: "secret" is listed in
// ".hidden", and ".hidden" itself is kept as a dot file.
TEST_F(FolderStore, SkipsDotFoldersAndHiddenNamesButKeepsDotFiles)
{
    Write("a.txt", "hello");
    Write(".profile", "p");
    Write("secret", "hidden by .hidden");
    Write(".hidden", "secret\n");
    Write(".git/config", "x");
    Write("docs/readme", "r");
    // An empty folder is still stored as a directory entry.
    fs::create_directory(FSource + "/docs/empty");
    const auto archive = Store(sdoRecurse);
    const TQVBDirectory &root = *archive->Root();
    EXPECT_EQ(FileNames(root), (std::vector<std::string>{".hidden", ".profile", "a.txt"}));
    EXPECT_EQ(DirectoryNames(root), std::vector<std::string>{"docs"});
    EXPECT_EQ(FileNames(*root.GetDirectories(0)), std::vector<std::string>{"readme"});
    EXPECT_EQ(DirectoryNames(*root.GetDirectories(0)), std::vector<std::string>{"empty"});
    EXPECT_EQ(archive->GetFile(u"\\a.txt")->GetData(), "hello");

    // Without sdoRecurse no folder is stored, and the same name rules apply to the top-level
    // files.
    const auto flat = Store(0);
    EXPECT_EQ(flat->Root()->DirectoryCount(), 0);
    EXPECT_EQ(FileNames(*flat->Root()), (std::vector<std::string>{".hidden", ".profile", "a.txt"}));
}

// Names sort by their bytes: "B" (0x42) before "b" (0x62) before "é" (0xC3 0xA9).
TEST_F(FolderStore, SameFolderGivesSameBytesInNameOrder)
{
    Write("b", "2");
    Write("B", "1");
    Write("a/x", "3");
    Write("\xC3\xA9", "4");
    const auto first = Store(sdoRecurse);
    const std::string bytes = FBytes;
    EXPECT_EQ(FileNames(*first->Root()), (std::vector<std::string>{"B", "b", "\xC3\xA9"}));
    // Data order follows the byte order of the listing, files and folders mixed: B, the
    // folder a with its file, b, é.
    const TQVBDirectory &root = *first->Root();
    // The offsets show that a file comes before the folder's data when it sorts first, and after
    // it otherwise.
    EXPECT_LT(root.GetFiles(0)->Offset(), root.GetDirectories(0)->GetFiles(0)->Offset());
    EXPECT_LT(root.GetDirectories(0)->GetFiles(0)->Offset(), root.GetFiles(1)->Offset());
    // Storing again overwrites FBytes, so the equality below shows that the output does not vary
    // from one run to the next.
    Store(sdoRecurse);
    EXPECT_EQ(FBytes, bytes);
    // No label: 32 spaces before the directory block.
    EXPECT_NE(bytes.find(std::string(32, ' ')), std::string::npos);
}

// With sdoHashSha3 each file gets a "<name>.sha3" entry right after it, holding the 32 raw bytes
// of its SHA3-256 digest.
TEST_F(FolderStore, DigestEntriesFollowEachFile)
{
    Write("x.bin", "abc");
    // 100003 bytes, so the digest is checked over a file much larger than the first.
    Write("big.bin", std::string(100000, 'z') + "end");
    // The automatic style reads a sample and rewinds: the digest still covers each byte once.
    for (const TQVBCompressionStyle style : {csNoCompression, csFastest, csAutomatic, csLZMA}) {
        const auto archive = Store(sdoHashSha3, style);
        EXPECT_EQ(FileNames(*archive->Root()),
                  (std::vector<std::string>{"big.bin", "big.bin.sha3", "x.bin", "x.bin.sha3"}));
        for (const char16_t *name : {u"x.bin", u"big.bin"}) {
            TQVBFile *sidecar = archive->GetFile(std::u16string(name) + u".sha3");
            // Size and ActualSize are both 32 and the style is none, whatever style the files use.
            EXPECT_EQ(sidecar->Size(), 32);
            EXPECT_EQ(sidecar->ActualSize(), 32);
            EXPECT_EQ(sidecar->CompressionStyle(), csNoCompression);
            const TSHA3_256_Hash expected = Sha3_256(archive->GetFile(name)->GetData());
            EXPECT_EQ(sidecar->GetData(),
                      std::string(reinterpret_cast<const char *>(expected.data()), 32));
        }
    }
}

// The store resolves the automatic style ahead of the entry write: the archive must be the
// one that writing each file in turn gives.
TEST_F(FolderStore, SameBytesAsWritingEachFileInTurn)
{
    // The test shows that automatic picks no compression for this noise.
    const std::string noise = Noise(40000);
    const std::pair<const char *, std::string> files[] = {
        {"a-text", std::string(30000, 'q')},
        {"b-noise", noise},
        {"c-empty", ""},
        {"d-small", "x"},
        {"e-large", std::string(3 << 20, 'L') + noise}};
    for (const auto &[name, bytes] : files)
        Write(name, bytes);
    // FBytes now holds the stored archive, which the loop below must reproduce byte for byte.
    Store(sdoHashSha3, csAutomatic);

    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (const auto &[name, bytes] : files) {
            TQVBFile *file = archive->Root()->CreateFile(Utf8ToUtf16(name));
            TSHA3_256_Hash digest{};
            // An empty progress handler; the digest of the bytes read comes back through the last
            // argument.
            file->WriteFromFile(FSource + "/" + name, {}, &digest);
            EXPECT_EQ(digest, Sha3_256(bytes));
            TQVBFile *sidecar = archive->Root()->CreateFile(Utf8ToUtf16(name) + u".sha3");
            sidecar->SetCompressionStyle(csNoCompression);
            sidecar->SetData(std::string(reinterpret_cast<const char *>(digest.data()), 32));
        }
        archive->Finish();
    }
    // The same calls in the same order give the same archive, so the store's choice of style
    // matches the one made during each entry's write.
    EXPECT_TRUE(stream.ToByteString() == FBytes);
    const auto archive = TQVBObject::CreateFromString(FBytes);
    // Automatic gives csFastest for repetitive text, and no compression for noise and for an empty
    // file.
    EXPECT_EQ(archive->GetFile(u"a-text")->CompressionStyle(), csFastest);
    EXPECT_EQ(archive->GetFile(u"b-noise")->CompressionStyle(), csNoCompression);
    EXPECT_EQ(archive->GetFile(u"c-empty")->CompressionStyle(), csNoCompression);
}

// Only names ending in lowercase ".exe" or ".dll" keep csLZMAexe; "TOOL.EXE" and "x.exe.bak" fall
// back to csLZMA.
TEST_F(FolderStore, LzmaExeOnlyForExeAndDll)
{
    for (const char *name : {"tool.exe", "lib.dll", "TOOL.EXE", "readme.txt", "noext", "x.exe.bak"})
        Write(name, std::string(5000, 'm') + name);
    const auto archive = Store(0, csLZMAexe);
    const std::pair<const char16_t *, TQVBCompressionStyle> expected[] = {
        {u"tool.exe", csLZMAexe}, {u"lib.dll", csLZMAexe}, {u"TOOL.EXE", csLZMA},
        {u"readme.txt", csLZMA},  {u"noext", csLZMA},      {u"x.exe.bak", csLZMA}};
    const TQVBDirectory &root = *archive->Root();
    ASSERT_EQ(root.FileCount(), 6);
    for (const auto &[name, style] : expected) {
        TQVBFile *file = nullptr; // exact names: lookups ignore case
        for (std::int32_t i = 0; i < root.FileCount(); ++i)
            if (root.GetFiles(i)->Name() == name)
                file = root.GetFiles(i);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->CompressionStyle(), style) << Utf16ToUtf8(name);
        EXPECT_TRUE(file->GetData() == std::string(5000, 'm') + Utf16ToUtf8(name));
    }
}

// The mask matches names without regard to case and also filters folders: "notes" fails it and is
// left out, while "old.txt" passes and only its "o.txt" is kept.
TEST_F(FolderStore, MaskAppliesToFoldersAndExclusionsToPathsAndNames)
{
    Write("a.txt", "a");
    Write("b.md", "b");
    Write("notes/n.txt", "n");
    Write("old.txt/o.txt", "o");
    Write("old.txt/o.md", "o");
    const auto masked = Store(sdoRecurse, csFastest, u"*.TXT");
    EXPECT_EQ(FileNames(*masked->Root()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(DirectoryNames(*masked->Root()), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(FileNames(*masked->Root()->GetDirectories(0)), std::vector<std::string>{"o.txt"});

    // These files join those already in FSource, and the second store sees them all.
    Write("x.tmp", "t");
    Write("keep/build/b.o", "o");
    Write("build/c.o", "o");
    const auto excluded = Store(sdoRecurse, csFastest, {}, {u"*.tmp", u"*/keep/build"});
    EXPECT_FALSE(excluded->FileExists(u"\\x.tmp"));
    EXPECT_EQ(excluded->ResolvePath(u"\\keep\\build"), nullptr);
    EXPECT_NE(excluded->ResolvePath(u"\\keep"), nullptr);
    EXPECT_TRUE(excluded->FileExists(u"\\build\\c.o"));
}

// A link to a file is followed and stored under the link's name. A link to a folder, a broken
// link, a loop and a FIFO are skipped, each with a warning, and the warnings come in name order.
TEST_F(FolderStore, LinksAndSpecialFilesAreSkippedWithAWarning)
{
    Write("real/f", "content");
    fs::create_symlink(FSource + "/real", FSource + "/dirlink");
    fs::create_symlink(FSource + "/real/f", FSource + "/filelink");
    fs::create_symlink(FSource + "/nowhere", FSource + "/broken");
    fs::create_symlink("loop2", FSource + "/loop1");
    fs::create_symlink("loop1", FSource + "/loop2");
    // mkfifo makes a named pipe, which is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo((FSource + "/pipe").c_str(), 0600), 0);
    const auto archive = Store(sdoRecurse);
    EXPECT_EQ(DirectoryNames(*archive->Root()), std::vector<std::string>{"real"});
    EXPECT_EQ(FileNames(*archive->Root()), std::vector<std::string>{"filelink"});
    EXPECT_EQ(archive->GetFile(u"filelink")->GetData(), "content");
    EXPECT_EQ(
        FWarnings,
        (std::vector<std::string>{
            "broken: a symbolic link that leads nowhere: skipped",
            "dirlink: a symbolic link to a folder (links to folders are not followed): "
            "skipped",
            "loop1: a loop of symbolic links: skipped", "loop2: a loop of symbolic links: skipped",
            "pipe: not a regular file or folder: skipped"}));
    // without sdoRecurse a link to a folder is passed over like a folder
    FWarnings.clear();
    Store(0);
    // These are the five warnings above less the one for "dirlink".
    EXPECT_EQ(FWarnings.size(), 4U);
}

// A name that is not valid UTF-8 is skipped with a warning that escapes the bad byte, and a folder
// with such a name is skipped with all its content.
TEST_F(FolderStore, NamesThatCannotBeStoredAreSkippedAndTheRestStored)
{
    Write("ok", "1");
    Write("bad\xFF", "2");
    Write("badfolder\xFE/inner", "3");
    Write("z/\xE2\x82\xAC", "euro");      // in Windows-1252
    Write("z/\xE2\x9C\x93.txt", "check"); // not in Windows-1252
    const auto archive = Store(sdoRecurse);
    EXPECT_EQ(FileNames(*archive->Root()), std::vector<std::string>{"ok"});
    EXPECT_EQ(DirectoryNames(*archive->Root()), std::vector<std::string>{"z"});
    // A Unicode archive stores both names in "z".
    EXPECT_EQ(FileNames(*archive->Root()->GetDirectories(0)).size(), 2U);
    EXPECT_EQ(FWarnings,
              (std::vector<std::string>{"badfolder\\xFE: the name is not valid UTF-8: skipped",
                                        "bad\\xFF: the name is not valid UTF-8: skipped"}));

    // A version 1.00 archive stores names as Windows-1252: one it lacks is skipped, not
    // stored as "?".
    FWarnings.clear();
    TBlockStringStream stream;
    {
        auto writing = TQVBObject::CreateNew(stream, qvbooNonUnicode);
        // Only the content of "z" is stored, into the root; the callback receives each warning
        // with the full path and the reason.
        writing->Root()->StoreSystemDirectory(
            FSource + "/z", u"", sdoRecurse, {}, csFastest, {},
            [this](const std::string &path, const std::string &reason) {
                // Cuts FSource and the slash after it, so the warning reads relative, as the
                // fixture's do.
                FWarnings.push_back(path.substr(FSource.size() + 1) + ": " + reason);
            });
        writing->Finish();
    }
    const auto old = TQVBObject::CreateFromString(stream.ToByteString());
    EXPECT_EQ(FileNames(*old->Root()), std::vector<std::string>{"\xE2\x82\xAC"});
    EXPECT_EQ(FWarnings, (std::vector<std::string>{
                             "z/\xE2\x9C\x93.txt: the name holds characters that Windows-1252 "
                             "(version 1.00 names) lacks: skipped"}));
}

// Helpers for trees whose full paths pass PATH_MAX: std::filesystem cannot reach into
// them, so they are made, read and removed relative to open folders.
int OpenFolderAt(int parent, const std::string &name)
{
    // O_DIRECTORY makes the call fail on anything but a folder, and O_NOFOLLOW makes it fail on a
    // symbolic link; failure returns -1.
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// `levels` nested folders `segment` below `base`, with "bottom.txt" holding `bytes` in
// the last one.
void MakeDeepTree(const std::string &base, int levels, const std::string &segment,
                  const std::string &bytes)
{
    // The ASSERT macros return from this void helper at the first failing step.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, segment.c_str(), 0755), 0);
        // Each level is opened relative to the one above it, so no call is handed a path longer
        // than one segment.
        const int next = OpenFolderAt(fd, segment);
        ::close(fd);
        // The parent is closed before the check, so a failure leaks no descriptor.
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    ASSERT_GE(file, 0);
    // A short write counts as a failure.
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

// The content of "bottom.txt" at the end of the chain that MakeDeepTree made below `base`.
std::string ReadDeepTree(const std::string &base, int levels, const std::string &segment)
{
    // Marker strings in place of failures, so the EXPECT_EQ that compares the result shows which
    // part is missing.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int next = OpenFolderAt(fd, segment);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return "(missing folder)";
    const int file = ::openat(fd, "bottom.txt", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    if (file < 0)
        return "(missing file)";
    // A single read of at most 64 KiB, which is enough for the short texts these tests write.
    std::string bytes(1 << 16, '\0');
    const ssize_t got = ::read(file, bytes.data(), bytes.size());
    ::close(file);
    // A failed read gives an empty string.
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

// Removes everything inside the open folder `fd`.
void EmptyFolderAt(int fd)
{
    // fdopendir takes over the descriptor it is given, so it gets a duplicate, and `fd` stays open
    // for the unlinkat calls.
    DIR *dir = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    ASSERT_NE(dir, nullptr);
    // Names are gathered first and removed only after closedir, so the folder does not change
    // while it is being listed.
    std::vector<std::pair<std::string, bool>> items;
    while (const dirent *item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            items.emplace_back(name, item->d_type == DT_DIR);
    }
    ::closedir(dir);
    for (const auto &[name, isFolder] : items) {
        if (isFolder) {
            const int child = OpenFolderAt(fd, name);
            // AT_REMOVEDIR removes only an empty folder, so each child is emptied first, depth
            // first.
            EmptyFolderAt(child);
            ::close(child);
        }
        ::unlinkat(fd, name.c_str(), isFolder ? AT_REMOVEDIR : 0);
    }
}

TEST_F(FolderStore, TreesDeeperThanPathMaxAreStoredAndRestored)
{
    // Each level adds 121 bytes to the path: 120 for the name and 1 for the slash.
    const std::string segment(120, 's');
    constexpr int kLevels = 40; // 40 x 121 bytes: past PATH_MAX (4096)
    static_assert(kLevels * 121 > PATH_MAX);
    MakeDeepTree(FSource, kLevels, segment, "at the bottom");
    Write("top.txt", "at the top");
    const auto archive = Store(sdoRecurse);
    // No warnings: depth alone is no reason to skip anything.
    EXPECT_TRUE(FWarnings.empty());
    const TQVBDirectory *folder = archive->Root();
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(folder->DirectoryCount(), 1);
        folder = folder->GetDirectories(0);
    }
    ASSERT_EQ(FileNames(*folder), std::vector<std::string>{"bottom.txt"});
    EXPECT_EQ(folder->GetFiles(0)->GetData(), "at the bottom");

    const std::string out = FRoot + "/out";
    // Restoring must also reach past PATH_MAX, which ReadDeepTree checks level by level.
    archive->Root()->RestoreSystemDirectory(out);
    EXPECT_EQ(ReadDeepTree(out, kLevels, segment), "at the bottom");
    EXPECT_EQ(ReadDiskFile(out + "/top.txt"), "at the top");

    const int root = ::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EmptyFolderAt(root); // the temporary folder's own removal cannot go that deep
    ::close(root);
}

// The archive file is written inside the very folder being stored, and the store leaves it out, so
// only "a" is found.
TEST_F(FolderStore, NeverStoresTheArchiveIntoItself)
{
    Write("a", "1");
    const std::string archivePath = FSource + "/inside.qvb";
    {
        // CreateNew with a path writes the archive to that file on disk.
        auto archive = TQVBObject::CreateNew(archivePath);
        archive->Root()->StoreSystemDirectory(FSource, u"", sdoRecurse, {}, csFastest, {});
        archive->Finish();
    }
    const auto archive = TQVBObject::Create(archivePath);
    EXPECT_EQ(FileNames(*archive->Root()), std::vector<std::string>{"a"});
}

// Store returns an archive opened for reading, into which the second store raises at its first
// file.
TEST_F(FolderStore, ModeMismatchRaisesAtTheFirstFile)
{
    Write("a", "1");
    const auto reading = Store(0);
    try {
        reading->Root()->StoreSystemDirectory(FSource, u"", 0, {}, csFastest, {});
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.WriteFromFile : read only !");
    }
    // Still only the entry from the first store: the failed store added nothing.
    EXPECT_EQ(reading->Root()->FileCount(), 1);
    try {
        reading->Root()->GetFiles(0)->WriteFromFile(FSource + "/a");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.WriteFromFile : read only !");
    }

    // In an archive being written, reading an entry back raises, whether directly or through a
    // restore.
    TBlockStringStream stream;
    auto writing = TQVBObject::CreateNew(stream);
    TQVBFile *file = writing->Root()->CreateFile(u"f");
    file->SetCompressionStyle(csFastest);
    file->WriteFromFile(FSource + "/a");
    try {
        file->ReadToFile(FRoot + "/out");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.ReadToFile : write only !");
    }
    try {
        writing->Root()->RestoreSystemDirectory(FRoot + "/out");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.ReadToFile : write only !");
    }
}

// The walker thread reads ahead while the caller writes: many files, some past the
// read-ahead limit (streamed), some errors on either side.
class FolderStoreThreads : public FolderStore
{
};

// 300 files spread over d0, d1 and d2, 100 in each, where each file plus its digest entry makes
// 200 entries per folder.
TEST_F(FolderStoreThreads, ReadAheadKeepsListingOrderAndDigests)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        // Zero-padded, so byte order and number order agree.
        const std::string name = FormatText("f%03d", i);
        // i % 50 == 7 holds for 7, 57, ..., 257: six files of 3 MiB plus i bytes; the others have
        // i × 37 bytes, for example 37 × 299 = 11063.
        const std::size_t size = i % 50 == 7 ? (3u << 20) + static_cast<std::size_t>(i)
                                             : static_cast<std::size_t>(i * 37);
        Write(FormatText("d%d/", i % 3) + name, std::string(size, static_cast<char>('a' + i % 26)));
    }
    const auto archive = Store(sdoRecurse | sdoHashSha3);
    ASSERT_EQ(DirectoryNames(*archive->Root()), (std::vector<std::string>{"d0", "d1", "d2"}));
    std::int64_t previousOffset = 0;
    for (std::int32_t d = 0; d < 3; ++d) {
        const TQVBDirectory &folder = *archive->Root()->GetDirectories(d);
        ASSERT_EQ(folder.FileCount(), 200);
        // The step of 2 goes from file to file; the digest entry of each sits at f + 1.
        for (std::int32_t f = 0; f < folder.FileCount(); f += 2) {
            TQVBFile &file = *folder.GetFiles(f);
            // previousOffset carries over from folder to folder, so the data is in listing order
            // over the whole tree, even where files were read ahead.
            EXPECT_GE(file.Offset(), previousOffset);
            previousOffset = file.Offset();
            const std::string bytes = file.GetData();
            EXPECT_EQ(bytes, ReadDiskFile(FSource + "/" + Utf16ToUtf8(folder.Name()) + "/" +
                                          Utf16ToUtf8(file.Name())));
            const TSHA3_256_Hash digest = Sha3_256(bytes);
            EXPECT_EQ(folder.GetFiles(f + 1)->GetData(),
                      std::string(reinterpret_cast<const char *>(digest.data()), 32));
        }
    }
}

// What storing gives: the archive's bytes and the progress reports.
struct TStored
{
    // The finished archive as one byte string.
    std::string bytes;
    // One formatted line per progress report, in the order the reports came.
    std::vector<std::string> reports;
};

// The callback holds `reports` by reference, so the vector must outlive it.
TQVBCompressionProgressEvent Recorder(std::vector<std::string> &reports)
{
    return [&reports](const std::u16string &name, std::int32_t size, std::int32_t processed,
                      std::int32_t compressed) {
        reports.push_back(
            FormatText("%s %d %d %d", Utf16ToUtf8(name).c_str(), size, processed, compressed));
    };
}

// Adds the files of `files` (paths relative to `source`) below `folder` one after another
// with WriteFromFile, as the listing meets them: names in byte order, a folder's content
// when it is met, a digest entry after each file.
void WriteEachInTurn(TQVBDirectory &folder, const std::string &source, const std::string &prefix,
                     const std::map<std::string, std::string> &files, TQVBCompressionStyle style,
                     const TQVBCompressionProgressEvent &progress)
{
    // The first path component after `prefix`, gathered in a set for byte order without
    // duplicates: with prefix "d1/", "d1/deep/big.dll" gives "deep"; when find returns npos, the
    // length covers the rest of the path.
    std::set<std::string> names;
    for (const auto &[path, bytes] : files)
        if (path.rfind(prefix, 0) == 0)
            names.insert(path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size()));
    for (const std::string &name : names) {
        // A name that is not itself a key of `files` is a folder: recurse into it at the place
        // where it sorts.
        if (files.count(prefix + name) == 0) {
            WriteEachInTurn(*folder.CreateDirectory(Utf8ToUtf16(name)), source, prefix + name + "/",
                            files, style, progress);
            continue;
        }
        TQVBFile *file = folder.CreateFile(Utf8ToUtf16(name));
        const bool program = name.ends_with(".exe") || name.ends_with(".dll");
        // The same rule that LzmaExeOnlyForExeAndDll checks: csLZMAexe only for lowercase ".exe"
        // or ".dll".
        file->SetCompressionStyle(style == csLZMAexe && !program ? csLZMA : style);
        TSHA3_256_Hash digest{};
        file->WriteFromFile(source + "/" + prefix + name, progress, &digest);
        TQVBFile *sidecar = folder.CreateFile(Utf8ToUtf16(name) + u".sha3");
        sidecar->SetCompressionStyle(csNoCompression);
        sidecar->SetData(std::string(reinterpret_cast<const char *>(digest.data()), 32));
    }
}

TEST_F(FolderStoreThreads, EveryStyleGivesTheBytesOfWritingEachFileInTurn)
{
    // files packed on the workers (read ahead, up to 1 MiB) and streamed ones, of every
    // size class, in nested folders
    std::map<std::string, std::string> files;
    // Files 5, 17, 29 and 41 have about 150 KB; the others have i × i × 23 bytes, at most 47 × 47
    // × 23 = 50807. A file with i % 4 == 0 goes to the top level, the rest go to d1 to d3, and a
    // file with i % 5 == 0 gets ".exe".
    for (int i = 0; i < 48; ++i) {
        const std::size_t size = i % 12 == 5 ? 150000 + i : static_cast<std::size_t>(i * i * 23);
        // Every third file is pure noise; the others are a repeated letter followed by a tenth as
        // much noise.
        const std::string bytes = i % 3 == 0 ? Noise(size, static_cast<unsigned>(i))
                                             : std::string(size, static_cast<char>('a' + i % 7)) +
                                                   Noise(size / 10, static_cast<unsigned>(i));
        files[FormatText("%s%02d%s", i % 4 == 0 ? "" : FormatText("d%d/", i % 4).c_str(), i,
                         i % 5 == 0 ? ".exe" : ".txt")] = bytes;
    }
    files["d1/deep/big.dll"] = std::string(1200000, 'B') + Noise(30000, 99); // streamed
    for (const auto &[path, bytes] : files)
        Write(path, bytes);

    // The list includes csCryptRC5, which is why each archive gets a key below.
    for (const TQVBCompressionStyle style : {csNoCompression, csFastest, csAutomatic, csCryptRC5,
                                             csUCL, csDeflate, csLZMA, csLZMAexe}) {
        SCOPED_TRACE(static_cast<int>(style));
        TStored alone;
        TStored stored;
        // Both runs take the same steps and differ only in how the files are added.
        for (TStored *into : {&alone, &stored}) {
            TBlockStringStream stream;
            {
                auto archive = TQVBObject::CreateNew(stream);
                archive->SetCryptKey("key");
                const TQVBCompressionProgressEvent progress = Recorder(into->reports);
                if (into == &alone)
                    WriteEachInTurn(*archive->Root(), FSource, "", files, style, progress);
                else
                    archive->Root()->StoreSystemDirectory(FSource, u"", sdoRecurse | sdoHashSha3,
                                                          progress, style, {});
                archive->Finish();
            }
            into->bytes = stream.ToByteString();
        }
        EXPECT_TRUE(stored.bytes == alone.bytes);
        // The progress reports also agree in content and order, not only the bytes.
        EXPECT_EQ(stored.reports, alone.reports);
    }
}

// 120 files of 30000 noise bytes each; the handler throws at its seventh report.
TEST_F(FolderStoreThreads, AHandlerThatCancelsStopsThePackingToo)
{
    for (int i = 0; i < 120; ++i)
        Write(FormatText("%03d", i), Noise(30000, static_cast<unsigned>(i)));
    for (const TQVBCompressionStyle style : {csFastest, csLZMA}) {
        TBlockStringStream stream;
        auto archive = TQVBObject::CreateNew(stream);
        int reports = 0;
        // The error carries the path of the file whose report threw, followed by the handler's
        // message.
        const std::string error = ErrorOf([&] {
            archive->Root()->StoreSystemDirectory(
                FSource, u"", 0,
                [&](const std::u16string &, std::int32_t, std::int32_t, std::int32_t) {
                    if (++reports == 7)
                        throw std::runtime_error("cancelled");
                },
                style, {});
        });
        // the file whose report failed is named: the third or the fourth
        EXPECT_EQ(error, FSource + (style == csFastest ? "/002" : "/003") + ": cancelled");
        EXPECT_EQ(reports, 7);
        // As many files as were started when the handler threw, for each style.
        EXPECT_EQ(archive->Root()->FileCount(), style == csFastest ? 3 : 4);
    }
}

TEST_F(FolderStoreThreads, ACallerErrorStopsTheWalker)
{
    for (int i = 0; i < 200; ++i)
        Write(FormatText("a/%03d", i), std::string(20000, 'x'));
    // The caller fails at the first file while the walker is still reading ahead.
    TBlockStringStream empty;
    // A finished empty archive, reopened from its bytes, gives an archive open only for reading.
    TQVBObject::CreateNew(empty)->Finish();
    const auto reading = TQVBObject::CreateFromString(empty.ToByteString());
    // The store must raise and return, not hang, while 200 files are still waiting to be read
    // ahead.
    EXPECT_THROW(reading->Root()->StoreSystemDirectory(FSource + "/a", u"", 0, {}, csFastest, {}),
                 Exception);
    // A folder that cannot be listed at all is an error, not a warning.
    TBlockStringStream stream;
    auto writing = TQVBObject::CreateNew(stream);
    // A missing source folder raises EFOpenError and gives no warning.
    EXPECT_THROW(
        writing->Root()->StoreSystemDirectory(FSource + "/none", u"", 0, {}, csFastest, {}),
        EFOpenError);
}

} // namespace
} // namespace qvb
