// Changing an archive: kept entries copied as their stored bytes, additions, deletions,
// renames and new folders, digest entries following their files, and failures that leave
// the old archive as it was.
#include "archive/QVBRewrite.h"
#include "base/UText.h"
#include "codecs/USha3.h"
#include "testsupport/UTestFiles.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Tests RewriteArchive against a real archive on disk in a temporary folder. MakeArchive builds
// the starting archive, Stored reads every entry's raw stored bytes straight from the file through
// CollectStored, and comparing those maps before and after a rewrite shows that kept entries were
// copied without being decoded. Rewrite opens a fresh source on the current file for each call, so
// a test can chain rewrites, and ExpectRefused and ExpectNoTemporaryFile check that refusals and
// failures leave the old file byte for byte and no temporary file beside it. ECancelled is the
// exception the event handlers throw to stop a rewrite.
class ECancelled : public Exception
{
public:
    ECancelled()
        : Exception("Cancelled.")
    {}
};

// All eight styles, so each test that loops over them covers every style once; MakeArchive gives
// the file at index i the style kEveryStyle[i].
constexpr TQVBCompressionStyle kEveryStyle[] = {csNoCompression, csFastest, csAutomatic, csCryptRC5,
                                                csUCL,           csDeflate, csLZMA,      csLZMAexe};

// Builds `size` bytes of text lines that differ with `i`; the loop appends whole lines until there
// are enough, and resize then cuts the last one, so the length is exactly `size`.
std::string Content(int i, std::size_t size = 9000)
{
    std::string bytes;
    for (std::size_t k = 0; bytes.size() < size; ++k)
        bytes += "line " + std::to_string(i) + " " + std::to_string(k * k % 977) + "\n";
    bytes.resize(size);
    return bytes;
}

std::u16string Name(int i)
{
    return u"f" + Utf8ToUtf16(std::to_string(i)) + u".bin";
}

// Every entry's path with its stored bytes, style and sizes, read from the file itself.
struct TStoredEntry
{
    std::string stored;
    int style;
    std::int64_t actualSize;
    bool operator==(const TStoredEntry &) const = default;
};

// Files are keyed "FOLDER\NAME" and folders "FOLDER\" with an empty entry, so a folder's presence
// is checked apart from its files. The root's keys start with "\", as the tests' keys show. The
// stored slice is taken at Offset for Size bytes of the raw file, not through GetData.
void CollectStored(const TQVBDirectory &directory, const std::string &bytes,
                   std::map<std::u16string, TStoredEntry> &out)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        out[directory.FullPath() + u"\\" + file.Name()] = {
            bytes.substr(static_cast<std::size_t>(file.Offset()),
                         static_cast<std::size_t>(file.Size())),
            file.CompressionStyle(), file.ActualSize()};
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        out[directory.GetDirectories(i)->FullPath() + u"\\"] = {};
        CollectStored(*directory.GetDirectories(i), bytes, out);
    }
}

class QVBRewrite : public ::testing::Test
{
protected:
    /// An archive on disk with a file in every style (the enciphered one under "key"),
    /// in the root and in a folder, a digest entry and an empty folder.
    void MakeArchive(TQVBObjectOptions options = 0)
    {
        // Even indices go to the root and odd ones to docs, so the root holds f0, f2, f4, f6 and
        // f0.bin.sha3 (five files) and docs holds f1, f3, f5, f7.
        auto archive = TQVBObject::CreateNew(FArchive, options);
        archive->SetIDString("my label");
        // Set before the files are made, so the csCryptRC5 file is enciphered under "key".
        archive->SetCryptKey("key");
        TQVBDirectory *docs = archive->Root()->CreateDirectory(u"docs");
        archive->Root()->CreateDirectory(u"empty");
        int i = 0;
        for (const TQVBCompressionStyle style : kEveryStyle) {
            TQVBDirectory *where = i % 2 == 0 ? archive->Root() : docs;
            TQVBFile *file = where->CreateFile(Name(i));
            file->SetCompressionStyle(style);
            file->SetData(Content(i));
            ++i;
        }
        // A digest beside f0.bin holding the raw SHA3-256 bytes of its content, stored
        // uncompressed, so the tests can see it follow f0.bin through deletions and renames.
        TQVBFile *digest = archive->Root()->CreateFile(Name(0) + u".sha3");
        digest->SetCompressionStyle(csNoCompression);
        const TSHA3_256_Hash hash = Sha3_256(Content(0));
        digest->SetData(std::string(hash.begin(), hash.end()));
        archive->Finish();
    }

    std::map<std::u16string, TStoredEntry> Stored() const
    {
        std::map<std::u16string, TStoredEntry> entries;
        CollectStored(*TQVBObject::Create(FArchive)->Root(), ReadDiskFile(FArchive), entries);
        return entries;
    }

    TQVBRewriteResult Rewrite(const TQVBArchiveChanges &changes,
                              const TQVBRewriteEvents &events = {})
    {
        // A new source is opened for each call and outlives RewriteArchive, which needs it open
        // until it returns.
        auto source = TQVBObject::Create(FArchive);
        return RewriteArchive(*source, FArchive, changes, events);
    }

    /// The rewrite is refused with a message that holds `words`, and the archive stays.
    void ExpectRefused(const TQVBArchiveChanges &changes, const std::string &words)
    {
        // Read before the attempt so a refused change can be shown to leave every byte of the file
        // in place.
        const std::string before = ReadDiskFile(FArchive);
        try {
            Rewrite(changes);
            ADD_FAILURE() << "accepted; expected: " << words;
        } catch (const EQVBChangeRefused &e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadDiskFile(FArchive), before);
        ExpectNoTemporaryFile();
    }

    void ExpectNoTemporaryFile() const
    {
        // rfind with position 0 tests for a prefix: no name in the folder may begin ".a.qvb.".
        for (const auto &entry : fs::directory_iterator(FFolder.Path()))
            EXPECT_NE(entry.path().filename().string().rfind(".a.qvb.", 0), 0u)
                << entry.path().filename();
    }

    const TTemporaryFolder FFolder{"qvb-rewrite"};
    const std::string FArchive = FFolder.Path() + "/a.qvb";
};

TEST_F(QVBRewrite, DeletedEntriesGoAndKeptOnesKeepTheirStoredBytes)
{
    MakeArchive();
    auto before = Stored();
    TQVBArchiveChanges changes;
    // Lookup ignores case ("F0.BIN" finds f0.bin), a leading "\" is optional, and "empty" deletes
    // a whole folder.
    changes.deletions = {u"F0.BIN", u"\\docs\\" + Name(3), u"empty"};
    // Nine files less f0.bin, its digest (which goes with it) and docs\f3.bin leave the six copied
    // entries checked below.
    const TQVBRewriteResult result = Rewrite(changes); // no key: enciphered bytes are copied
    auto after = Stored();
    for (const std::u16string &gone : std::vector<std::u16string>{
             u"\\" + Name(0), u"\\" + Name(0) + u".sha3", u"\\docs\\" + Name(3), u"\\empty\\"}) {
        ASSERT_EQ(before.erase(gone), 1u);
        EXPECT_EQ(after.count(gone), 0u);
    }
    // With the four removed paths erased from `before`, every other entry must match in stored
    // bytes, style and size.
    EXPECT_EQ(after, before);
    EXPECT_EQ(result.copiedEntries, 6);

    auto archive = TQVBObject::Create(FArchive);
    EXPECT_EQ(archive->IDString(), "my label");
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.01");
    archive->SetCryptKey("key");
    // Reading back needs the old key, which shows the enciphered file was carried over under it.
    for (int i = 1; i < 8; ++i) {
        if (i == 3)
            continue;
        EXPECT_EQ(archive->GetFile((i % 2 == 0 ? u"\\" : u"\\docs\\") + Name(i))->GetData(),
                  Content(i))
            << i;
    }
}

TEST_F(QVBRewrite, AddedFilesReadBackInEveryStyle)
{
    MakeArchive();
    const std::string disk = FFolder.Path() + "/disk";
    for (const TQVBCompressionStyle style : kEveryStyle) {
        // The size varies with the style, so each of the eight rounds adds different content.
        WriteDiskFile(disk + "/one.txt", Content(100 + style, 5000 + style));
        WriteDiskFile(disk + "/tree/sub/deep.txt", Content(200 + style));
        WriteDiskFile(disk + "/tree/top.txt", "top");
        TQVBArchiveChanges changes;
        const std::u16string into = u"added\\" + Utf8ToUtf16(std::to_string(style));
        // A disk file and a disk folder go into the same archive folder, made because it is
        // missing; the folder is stored as "tree" with its subfolders.
        changes.additions = {{disk + "/one.txt", into}, {disk + "/tree/", into}};
        changes.style = style;
        changes.cryptKey = "new key";
        changes.hashSha3 = true;
        Rewrite(changes);

        auto archive = TQVBObject::Create(FArchive);
        archive->SetCryptKey("new key");
        TQVBFile *one = archive->GetFile(u"\\" + into + u"\\one.txt");
        ASSERT_NE(one, nullptr) << style;
        EXPECT_EQ(one->GetData(), Content(100 + style, 5000 + style));
        // An automatic addition reads back as csFastest and csLZMAexe as csLZMA; the other styles
        // keep the style asked for.
        const TQVBCompressionStyle expected = style == csAutomatic ? csFastest
                                              : style == csLZMAexe ? csLZMA
                                                                   : style;
        EXPECT_EQ(one->CompressionStyle(), expected);
        const TSHA3_256_Hash hash = Sha3_256(one->GetData());
        EXPECT_EQ(archive->GetFile(u"\\" + into + u"\\one.txt.sha3")->GetData(),
                  std::string(hash.begin(), hash.end()));
        EXPECT_EQ(archive->GetFile(u"\\" + into + u"\\tree\\sub\\deep.txt")->GetData(),
                  Content(200 + style));
        EXPECT_EQ(archive->GetFile(u"\\" + into + u"\\tree\\top.txt")->GetData(), "top");
        // With hashSha3 a digest is also written beside each file inside an added folder.
        EXPECT_NE(archive->GetFile(u"\\" + into + u"\\tree\\top.txt.sha3"), nullptr);
    }
    // the first archive's entries came through eight rewrites unchanged
    auto archive = TQVBObject::Create(FArchive);
    archive->SetCryptKey("key");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(archive->GetFile((i % 2 == 0 ? u"\\" : u"\\docs\\") + Name(i))->GetData(),
                  Content(i));
}

TEST_F(QVBRewrite, RenamesMoveEntriesAndTheirDigests)
{
    MakeArchive();
    const auto before = Stored();
    TQVBArchiveChanges changes;
    // Renames are applied in turn, each seeing the ones before it: f0.bin moves into docs\moved,
    // made on the way, docs then becomes papers, so the third rename already names papers, and the
    // last changes only the case of a folder name.
    changes.renames = {{u"f0.bin", u"docs\\moved\\zero.bin"},
                       {u"docs", u"papers"},
                       {u"papers\\" + Name(3), u"papers\\Three.bin"},
                       {u"empty", u"Empty"}};
    changes.newFolders = {u"new\\deeper"};
    Rewrite(changes);
    const auto after = Stored();
    EXPECT_EQ(after.at(u"\\papers\\moved\\zero.bin"), before.at(u"\\" + Name(0)));
    // The digest moved with its file and kept its stored bytes.
    EXPECT_EQ(after.at(u"\\papers\\moved\\zero.bin.sha3"), before.at(u"\\f0.bin.sha3"));
    EXPECT_EQ(after.at(u"\\papers\\Three.bin"), before.at(u"\\docs\\" + Name(3)));
    EXPECT_EQ(after.at(u"\\papers\\" + Name(5)), before.at(u"\\docs\\" + Name(5)));
    EXPECT_EQ(after.count(u"\\Empty\\"), 1u);
    EXPECT_EQ(after.count(u"\\new\\deeper\\"), 1u);
    EXPECT_EQ(after.count(u"\\docs\\"), 0u);
    // docs and papers cancel out; papers\moved, new and new\deeper are the three new folder keys.
    EXPECT_EQ(after.size(), before.size() + 3); // papers\moved, new, new\deeper
}

TEST_F(QVBRewrite, ReplacingNeedsAskingAndRewritesTheDigest)
{
    MakeArchive();
    const std::string disk = FFolder.Path() + "/f0.bin";
    WriteDiskFile(disk, "new content");
    TQVBArchiveChanges changes;
    // An empty `into` adds into the root, where f0.bin already exists.
    changes.additions = {{disk, u""}};
    ExpectRefused(changes, "f0.bin: already exists in the archive");

    changes.replace = true;
    EXPECT_EQ(Rewrite(changes).replacedFiles, 1);
    auto archive = TQVBObject::Create(FArchive);
    EXPECT_EQ(archive->GetFile(u"f0.bin")->GetData(), "new content");
    const TSHA3_256_Hash hash = Sha3_256("new content");
    EXPECT_EQ(archive->GetFile(u"f0.bin.sha3")->GetData(), std::string(hash.begin(), hash.end()));
    // Five root files as before: the old file was replaced where it stood and its digest
    // rewritten, not duplicated.
    EXPECT_EQ(archive->Root()->FileCount(), 5); // replaced in place, nothing added
    EXPECT_EQ(archive->Root()->GetFiles(0)->Name(), u"f0.bin");
}

TEST_F(QVBRewrite, ChangesThatCannotBeMadeAreRefusedBeforeWriting)
{
    MakeArchive();
    const std::string folder = FFolder.Path() + "/docs";
    // A disk folder named "docs" holding f1.bin, which will merge into the archive's docs where
    // f1.bin already is.
    WriteDiskFile(folder + "/" + Utf16ToUtf8(Name(1)), "clash inside");
    const auto deleting = [](std::u16string path) {
        TQVBArchiveChanges changes;
        changes.deletions = {std::move(path)};
        return changes;
    };
    const auto renaming = [](std::u16string from, std::u16string to) {
        TQVBArchiveChanges changes;
        changes.renames = {{std::move(from), std::move(to)}};
        return changes;
    };
    const auto making = [](std::u16string path) {
        TQVBArchiveChanges changes;
        changes.newFolders = {std::move(path)};
        return changes;
    };
    const auto adding = [](std::string path) {
        TQVBArchiveChanges changes;
        changes.additions = {{std::move(path), u""}};
        return changes;
    };
    const struct
    {
        TQVBArchiveChanges changes;
        std::string words;
    } cases[] = {
        {deleting(u"missing.txt"), "missing.txt: no such file or folder in the archive"},
        {deleting(u"\\"), "the root folder"},
        {renaming(u"docs", u"docs\\inner"), "docs: a folder cannot be moved into itself"},
        {renaming(u"f0.bin", u"f2.bin"), "f2.bin: already exists in the archive"},
        {renaming(u"f0.bin", u"docs"), "docs: already exists in the archive, as a folder"},
        {renaming(u"f0.bin", u".."), "not a name an entry can have"},
        {making(u"docs"), "docs: already exists in the archive"},
        {making(u"f0.bin\\x"), "f0.bin: is a file in the archive, not a folder"},
        {adding(FFolder.Path() + "/none"), "/none: cannot add it: No such file or directory"},
        {adding(folder), "docs/f1.bin: already exists in the archive"},
    };
    for (const auto &c : cases)
        ExpectRefused(c.changes, c.words);
}

TEST_F(QVBRewrite, VersionOneZeroKeepsItsVersionAndRefusesNamesItCannotHold)
{
    // qvbooNonUnicode gives a version 1.00 archive, which can hold only names expressible in
    // Windows-1252.
    MakeArchive(qvbooNonUnicode);
    TQVBArchiveChanges changes;
    // Omega is outside Windows-1252, so the rename must be refused.
    changes.renames = {{u"f0.bin", u"\u03A9.bin"}};
    ExpectRefused(changes, "\u03A9.bin: the name has characters a version 1.00 archive cannot "
                           "hold");
    changes.renames = {{u"f0.bin", u"\u20AC.bin"}}; // the euro sign is in Windows-1252
    Rewrite(changes);
    auto archive = TQVBObject::Create(FArchive);
    // The rewrite keeps the old version rather than moving the archive to the newer one.
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.00");
    EXPECT_EQ(archive->GetFile(u"\u20AC.bin")->GetData(), Content(0));
}

TEST_F(QVBRewrite, CopyThroughTheKernelAndThroughAStreamGiveTheSameBytes)
{
    MakeArchive();
    TQVBArchiveChanges changes;
    changes.deletions = {u"docs\\" + Name(3)};
    const std::string original = ReadDiskFile(FArchive);
    Rewrite(changes);
    const std::string throughFiles = ReadDiskFile(FArchive);
    WriteDiskFile(FArchive, original);
    // The same change applied from an in-memory source must produce exactly the bytes produced
    // from the file-backed source.
    auto inMemory = TQVBObject::CreateFromString(original);
    RewriteArchive(*inMemory, FArchive, changes);
    EXPECT_EQ(ReadDiskFile(FArchive), throughFiles);
    // Shows the deletion really shrank the archive rather than copying it whole.
    EXPECT_LT(throughFiles.size(), original.size());
}

// Failures on the way: the old archive stays byte for byte, and no temporary file.
TEST_F(QVBRewrite, FailuresLeaveTheOldArchive)
{
    MakeArchive();
    const std::string original = ReadDiskFile(FArchive);
    const std::string disk = FFolder.Path() + "/disk";
    WriteDiskFile(disk + "/a.txt", Content(1, 300000));
    WriteDiskFile(disk + "/b.txt", "vanishes");

    // a file that vanishes while the others are packed
    TQVBArchiveChanges changes;
    changes.additions = {{disk + "/a.txt", u""}, {disk + "/b.txt", u""}};
    TQVBRewriteEvents events;
    // The first progress report while a.txt is packed removes b.txt, so opening b.txt afterwards
    // fails with EFOpenError.
    events.onCompressionProgress = [&](const std::u16string &, std::int32_t, std::int32_t,
                                       std::int32_t) { fs::remove(disk + "/b.txt"); };
    EXPECT_THROW(Rewrite(changes, events), EFOpenError);
    EXPECT_EQ(ReadDiskFile(FArchive), original);
    ExpectNoTemporaryFile();

    // a cancel while the kept entries are copied
    changes.additions.clear();
    changes.deletions = {u"f2.bin"};
    events = {};
    // Throws on the first copy report, so the cancel comes during the copy of kept entries.
    events.onCopyProgress = [](std::int64_t, std::int64_t) { throw ECancelled(); };
    EXPECT_THROW(Rewrite(changes, events), ECancelled);
    EXPECT_EQ(ReadDiskFile(FArchive), original);
    ExpectNoTemporaryFile();

    // a full disk (a file size limit stands in for it, in a child that keeps the limit)
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without ignoring SIGXFSZ, a write beyond the limit would kill the child; ignored, the
        // write fails and the rewrite raises instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            TQVBArchiveChanges add;
            add.additions = {{disk + "/a.txt", u""}};
            // Uncompressed, the 300000-byte addition cannot fit under the 20000-byte limit, so a
            // write must fail.
            add.style = csNoCompression;
            Rewrite(add);
        } catch (const EFCreateError &e) {
            // Exit 0 only for an EFCreateError mentioning "cannot write"; 2 is another create
            // error, 3 any other exception, and 1 means the rewrite succeeded.
            code = std::string(e.what()).find("cannot write") != std::string::npos ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent checks the file once the child has exited, so the failed write left nothing
    // behind.
    EXPECT_EQ(ReadDiskFile(FArchive), original);
    ExpectNoTemporaryFile();
}

} // namespace
} // namespace qvb
