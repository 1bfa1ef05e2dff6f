#include "archive/QVBArchive.h"
#include "base/UText.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

std::string ReadDiskFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileNames(const TQVBDirectory &directory)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < directory.FileCount(); ++i)
        names.push_back(Utf16ToUtf8(directory.GetFiles(i)->Name()));
    return names;
}

std::vector<std::string> DirectoryNames(const TQVBDirectory &directory)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        names.push_back(Utf16ToUtf8(directory.GetDirectories(i)->Name()));
    return names;
}

std::vector<std::string> DiskNames(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FolderStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qvb-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FRoot = pattern;
        FSource = FRoot + "/src";
        fs::create_directory(FSource);
    }
    void TearDown() override { fs::remove_all(FRoot); }

    void Write(const std::string &relative, const std::string &bytes)
    {
        fs::create_directories(fs::path(FSource + "/" + relative).parent_path());
        std::ofstream(FSource + "/" + relative, std::ios::binary) << bytes;
    }

    // Stores the source folder into a new in-memory archive and opens the result.
    std::unique_ptr<TQVBObject> Store(TQVBStoreDirectoryOptions options,
                                      TQVBCompressionStyle style = csFastest,
                                      std::u16string mask = {}, const TMaskArray &exclusions = {})
    {
        TBlockStringStream stream;
        {
            auto archive = TQVBObject::CreateNew(stream);
            archive->Root()->StoreSystemDirectory(
                FSource, mask, options, {}, style, exclusions,
                [this](const std::string &path, const std::string &reason) {
                    FWarnings.push_back(path.substr(FSource.size() + 1) + ": " + reason);
                });
            archive->Finish();
        }
        FBytes = stream.ToByteString();
        return TQVBObject::CreateFromString(FBytes);
    }

    std::string FRoot;
    std::string FSource;
    std::string FBytes;
    std::vector<std::string> FWarnings;
};

TEST_F(FolderStore, SkipsDotFoldersAndHiddenNamesButKeepsDotFiles)
{
    Write("a.txt", "hello");
    Write(".profile", "p");
    Write("secret", "hidden by .hidden");
    Write(".hidden", "secret\n");
    Write(".git/config", "x");
    Write("docs/readme", "r");
    fs::create_directory(FSource + "/docs/empty");
    const auto archive = Store(sdoRecurse);
    const TQVBDirectory &root = *archive->Root();
    EXPECT_EQ(FileNames(root), (std::vector<std::string>{".hidden", ".profile", "a.txt"}));
    EXPECT_EQ(DirectoryNames(root), std::vector<std::string>{"docs"});
    EXPECT_EQ(FileNames(*root.GetDirectories(0)), std::vector<std::string>{"readme"});
    EXPECT_EQ(DirectoryNames(*root.GetDirectories(0)), std::vector<std::string>{"empty"});
    EXPECT_EQ(archive->GetFile(u"\\a.txt")->GetData(), "hello");

    const auto flat = Store(0);
    EXPECT_EQ(flat->Root()->DirectoryCount(), 0);
    EXPECT_EQ(FileNames(*flat->Root()), (std::vector<std::string>{".hidden", ".profile", "a.txt"}));
}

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
    EXPECT_LT(root.GetFiles(0)->Offset(), root.GetDirectories(0)->GetFiles(0)->Offset());
    EXPECT_LT(root.GetDirectories(0)->GetFiles(0)->Offset(), root.GetFiles(1)->Offset());
    Store(sdoRecurse);
    EXPECT_EQ(FBytes, bytes);
    // No label: 32 spaces before the directory block.
    EXPECT_NE(bytes.find(std::string(32, ' ')), std::string::npos);
}

TEST_F(FolderStore, DigestEntriesFollowEachFile)
{
    Write("x.bin", "abc");
    Write("big.bin", std::string(100000, 'z') + "end");
    // The automatic style reads a sample and rewinds: the digest still covers each byte once.
    for (const TQVBCompressionStyle style : {csNoCompression, csFastest, csAutomatic, csLZMA}) {
        const auto archive = Store(sdoHashSha3, style);
        EXPECT_EQ(FileNames(*archive->Root()),
                  (std::vector<std::string>{"big.bin", "big.bin.sha3", "x.bin", "x.bin.sha3"}));
        for (const char16_t *name : {u"x.bin", u"big.bin"}) {
            TQVBFile *sidecar = archive->GetFile(std::u16string(name) + u".sha3");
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
    std::string noise(40000, '\0');
    std::uint32_t state = 12345;
    for (char &c : noise) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    const std::pair<const char *, std::string> files[] = {
        {"a-text", std::string(30000, 'q')},
        {"b-noise", noise},
        {"c-empty", ""},
        {"d-small", "x"},
        {"e-large", std::string(3 << 20, 'L') + noise}};
    for (const auto &[name, bytes] : files)
        Write(name, bytes);
    Store(sdoHashSha3, csAutomatic);

    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (const auto &[name, bytes] : files) {
            TQVBFile *file = archive->Root()->CreateFile(Utf8ToUtf16(name));
            TSHA3_256_Hash digest{};
            file->WriteFromFile(FSource + "/" + name, {}, &digest);
            EXPECT_EQ(digest, Sha3_256(bytes));
            TQVBFile *sidecar = archive->Root()->CreateFile(Utf8ToUtf16(name) + u".sha3");
            sidecar->SetCompressionStyle(csNoCompression);
            sidecar->SetData(std::string(reinterpret_cast<const char *>(digest.data()), 32));
        }
        archive->Finish();
    }
    EXPECT_TRUE(stream.ToByteString() == FBytes);
    const auto archive = TQVBObject::CreateFromString(FBytes);
    EXPECT_EQ(archive->GetFile(u"a-text")->CompressionStyle(), csFastest);
    EXPECT_EQ(archive->GetFile(u"b-noise")->CompressionStyle(), csNoCompression);
    EXPECT_EQ(archive->GetFile(u"c-empty")->CompressionStyle(), csNoCompression);
}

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

    Write("x.tmp", "t");
    Write("keep/build/b.o", "o");
    Write("build/c.o", "o");
    const auto excluded = Store(sdoRecurse, csFastest, {}, {u"*.tmp", u"*/keep/build"});
    EXPECT_FALSE(excluded->FileExists(u"\\x.tmp"));
    EXPECT_EQ(excluded->ResolvePath(u"\\keep\\build"), nullptr);
    EXPECT_NE(excluded->ResolvePath(u"\\keep"), nullptr);
    EXPECT_TRUE(excluded->FileExists(u"\\build\\c.o"));
}

TEST_F(FolderStore, LinksAndSpecialFiles)
{
    Write("real/f", "content");
    fs::create_symlink(FSource + "/real", FSource + "/dirlink");
    fs::create_symlink(FSource + "/real/f", FSource + "/filelink");
    fs::create_symlink(FSource + "/nowhere", FSource + "/broken");
    ASSERT_EQ(::mkfifo((FSource + "/pipe").c_str(), 0600), 0);
    const auto archive = Store(sdoRecurse);
    EXPECT_EQ(DirectoryNames(*archive->Root()), std::vector<std::string>{"real"});
    EXPECT_EQ(FileNames(*archive->Root()), std::vector<std::string>{"filelink"});
    EXPECT_EQ(archive->GetFile(u"filelink")->GetData(), "content");
    EXPECT_EQ(FWarnings, (std::vector<std::string>{"broken: a symbolic link that leads nowhere: "
                                                   "skipped",
                                                   "pipe: not a regular file or folder: skipped"}));
}

TEST_F(FolderStore, InvalidUtf8NameFailsNamingIt)
{
    Write("ok", "1");
    Write("bad\xFF", "2");
    try {
        Store(sdoRecurse);
        FAIL();
    } catch (const EQVBException &e) {
        EXPECT_NE(std::string(e.what()).find("bad\\xFF"), std::string::npos) << e.what();
    }
}

TEST_F(FolderStore, NeverStoresTheArchiveIntoItself)
{
    Write("a", "1");
    const std::string archivePath = FSource + "/inside.qvb";
    {
        auto archive = TQVBObject::CreateNew(archivePath);
        archive->Root()->StoreSystemDirectory(FSource, u"", sdoRecurse, {}, csFastest, {});
        archive->Finish();
    }
    const auto archive = TQVBObject::Create(archivePath);
    EXPECT_EQ(FileNames(*archive->Root()), std::vector<std::string>{"a"});
}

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
    EXPECT_EQ(reading->Root()->FileCount(), 1);
    try {
        reading->Root()->GetFiles(0)->WriteFromFile(FSource + "/a");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.WriteFromFile : read only !");
    }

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

TEST_F(FolderStoreThreads, ReadAheadKeepsListingOrderAndDigests)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const std::string name = FormatText("f%03d", i);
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
        for (std::int32_t f = 0; f < folder.FileCount(); f += 2) {
            TQVBFile &file = *folder.GetFiles(f);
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

TEST_F(FolderStoreThreads, ErrorsOnEitherSideStopBoth)
{
    for (int i = 0; i < 200; ++i)
        Write(FormatText("a/%03d", i), std::string(20000, 'x'));
    Write("z/bad\xFF", "1");
    TBlockStringStream stream;
    auto writing = TQVBObject::CreateNew(stream);
    EXPECT_THROW(writing->Root()->StoreSystemDirectory(FSource, u"", sdoRecurse, {}, csFastest, {}),
                 EQVBException);
    // Everything listed before the bad name was added.
    ASSERT_EQ(DirectoryNames(*writing->Root()), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(writing->Root()->GetDirectories(0)->FileCount(), 200);

    // The caller fails at the first file while the walker is still reading ahead.
    TBlockStringStream empty;
    TQVBObject::CreateNew(empty)->Finish();
    const auto reading = TQVBObject::CreateFromString(empty.ToByteString());
    EXPECT_THROW(reading->Root()->StoreSystemDirectory(FSource + "/a", u"", 0, {}, csFastest, {}),
                 Exception);
}

// ---- restoring

class FolderRestore : public FolderStore
{
protected:
    // An archive written through the API, so that names no folder could hold are possible.
    static std::unique_ptr<TQVBObject>
    Compose(const std::vector<std::pair<std::u16string, std::string>> &files,
            const std::u16string &directory = {})
    {
        TBlockStringStream stream;
        {
            auto archive = TQVBObject::CreateNew(stream);
            TQVBDirectory *target = archive->Root();
            if (!directory.empty())
                target = target->CreateDirectory(directory);
            for (const auto &[name, bytes] : files) {
                TQVBFile *file = target->CreateFile(name);
                file->SetCompressionStyle(csFastest);
                file->SetData(bytes);
            }
            archive->Finish();
        }
        return TQVBObject::CreateFromString(stream.ToByteString());
    }
};

TEST_F(FolderRestore, RecreatesTreeWithEmptyFoldersIntoNewFolder)
{
    Write("a.txt", "a");
    Write("d/e/deep.bin", std::string(70000, 'q'));
    fs::create_directories(FSource + "/d/empty");
    Write("caf\xC3\xA9 \xE4\xB8\xAD.txt", "u");
    const auto archive = Store(sdoRecurse);
    const std::string dest = FRoot + "/new/nested";
    archive->Root()->RestoreSystemDirectory(dest);
    EXPECT_EQ(ReadDiskFile(dest + "/a.txt"), "a");
    EXPECT_EQ(ReadDiskFile(dest + "/d/e/deep.bin"), std::string(70000, 'q'));
    EXPECT_EQ(ReadDiskFile(dest + "/caf\xC3\xA9 \xE4\xB8\xAD.txt"), "u");
    EXPECT_TRUE(fs::is_directory(dest + "/d/empty"));
    EXPECT_EQ(DiskNames(dest),
              (std::vector<std::string>{"a.txt", "caf\xC3\xA9 \xE4\xB8\xAD.txt", "d"}));
}

TEST_F(FolderRestore, RefusesUnsafeNamesBeforeWritingAnything)
{
    const std::u16string hostile[] = {u"../x",
                                      u"/abs",
                                      u"a\\b",
                                      u"",
                                      u".",
                                      u"..",
                                      std::u16string(u"a\0b", 3),
                                      std::u16string(1, u'\xD800')};
    for (const std::u16string &name : hostile) {
        const auto archive = Compose({{u"fine", "1"}, {name, "evil"}});
        const std::string dest = FRoot + "/out";
        try {
            archive->Root()->RestoreSystemDirectory(dest);
            FAIL() << Utf16ToUtf8(name);
        } catch (const EQVBEntryError &e) {
            EXPECT_EQ(e.EntryPath(), std::vector<std::u16string>{name});
            EXPECT_EQ(e.Reason().rfind("refused: ", 0), 0U) << e.Reason();
        }
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(FRoot + "/x"));
    }
    const auto nested = Compose({{u"ok", "1"}}, u"..");
    EXPECT_THROW(nested->Root()->RestoreSystemDirectory(FRoot + "/out"), EQVBEntryError);
    EXPECT_FALSE(fs::exists(FRoot + "/ok"));
}

TEST_F(FolderRestore, NeverFollowsLinksInsideTheDestination)
{
    const std::string dest = FRoot + "/out";
    const std::string outside = FRoot + "/outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    std::ofstream(outside + "/victim") << "keep";
    fs::create_symlink(outside, dest + "/docs");
    fs::create_symlink(outside + "/victim", dest + "/victim");

    const auto intoFolder = Compose({{u"victim", "evil"}}, u"docs");
    try {
        intoFolder->Root()->RestoreSystemDirectory(dest);
        FAIL();
    } catch (const EQVBEntryError &e) {
        EXPECT_EQ(e.EntryPath(), std::vector<std::u16string>{u"docs"});
        EXPECT_NE(e.Reason().find("symbolic link"), std::string::npos) << e.Reason();
    }
    const auto intoFile = Compose({{u"victim", "evil"}});
    EXPECT_THROW(intoFile->Root()->RestoreSystemDirectory(dest), EQVBEntryError);
    EXPECT_EQ(ReadDiskFile(outside + "/victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(dest + "/victim"));
}

TEST_F(FolderRestore, FailedEntryLeavesExistingFileAndKeepsEarlierOnes)
{
    TBlockStringStream stream;
    std::int64_t damagedAt = 0;
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (const char16_t *name : {u"first", u"second", u"third"}) {
            TQVBFile *file = archive->Root()->CreateFile(name);
            file->SetCompressionStyle(csFastest);
            file->SetData(std::string(5000, 'a') + Utf16ToUtf8(name));
            if (std::u16string_view(name) == u"second")
                damagedAt = file->Offset() + file->Size() - 1; // checksum
        }
        archive->Finish();
    }
    std::string bytes = stream.ToByteString();
    bytes[static_cast<std::size_t>(damagedAt)] ^= 0x55;
    const auto archive = TQVBObject::CreateFromString(bytes);

    const std::string dest = FRoot + "/out";
    fs::create_directories(dest);
    std::ofstream(dest + "/second") << "old content";
    try {
        archive->Root()->RestoreSystemDirectory(dest);
        FAIL();
    } catch (const EQVBEntryError &e) {
        EXPECT_EQ(e.EntryPath(), std::vector<std::u16string>{u"second"});
    }
    EXPECT_EQ(ReadDiskFile(dest + "/second"), "old content");
    EXPECT_EQ(ReadDiskFile(dest + "/first"), std::string(5000, 'a') + "first");
    EXPECT_EQ(DiskNames(dest), (std::vector<std::string>{"first", "second"})); // no temporary left

    // ReadToFile on its own: the same promise.
    EXPECT_THROW(archive->Root()->GetFiles(1)->ReadToFile(dest + "/second"), Exception);
    EXPECT_EQ(ReadDiskFile(dest + "/second"), "old content");
    archive->Root()->GetFiles(2)->ReadToFile(dest + "/second");
    EXPECT_EQ(ReadDiskFile(dest + "/second"), std::string(5000, 'a') + "third");
}

} // namespace
} // namespace qvb
