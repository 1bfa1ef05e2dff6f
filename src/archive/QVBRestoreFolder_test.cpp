#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "testsupport/UTestArchives.h"
#include "testsupport/UTestFolders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DiskNames(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FolderRestore : public TFolderStoreFixture
{
protected:
    // An archive written through the API, so that names no folder could hold are possible.
    static std::unique_ptr<TQVBObject>
    Compose(const std::vector<std::pair<std::u16string, std::string>> &files,
            const std::u16string &directory = {})
    {
        return TQVBObject::CreateFromString(WriteArchive([&](TQVBObject &archive) {
            TQVBDirectory *target = archive.Root();
            if (!directory.empty())
                target = target->CreateDirectory(directory);
            for (const auto &[name, bytes] : files) {
                TQVBFile *file = target->CreateFile(name);
                file->SetCompressionStyle(csFastest);
                file->SetData(bytes);
            }
        }));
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
                                      std::u16string(1, u'\xD800'),
                                      std::u16string(u"a\xDC00\xD800z"),
                                      std::u16string(u"\U0001F600\xD83D")};
    for (const std::u16string &name : hostile) {
        const auto archive = Compose({{u"fine\U0001F600", "1"}, {name, "evil"}}); // a pair is fine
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

// A new file is written in place: when its entry fails after some blocks came out, the
// partial file is removed, so only complete files remain.
TEST_F(FolderRestore, FailedNewFileIsRemoved)
{
    TBlockStringStream stream;
    std::int64_t damagedAt = 0;
    const std::string big(200000, 'b');
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (const char16_t *name : {u"first", u"second"}) {
            TQVBFile *file = archive->Root()->CreateFile(name);
            file->SetCompressionStyle(csFastest);
            file->SetData(big + Utf16ToUtf8(name));
            if (std::u16string_view(name) == u"second")
                damagedAt = file->Offset() + file->Size() - 1; // the last block's checksum
        }
        archive->Finish();
    }
    std::string bytes = stream.ToByteString();
    bytes[static_cast<std::size_t>(damagedAt)] ^= 0x55;
    const auto archive = TQVBObject::CreateFromString(bytes);

    const std::string dest = FRoot + "/fresh";
    EXPECT_THROW(archive->Root()->RestoreSystemDirectory(dest), EQVBEntryError);
    EXPECT_EQ(DiskNames(dest), std::vector<std::string>{"first"});
    EXPECT_EQ(ReadDiskFile(dest + "/first"), big + "first");
    EXPECT_THROW(archive->Root()->GetFiles(1)->ReadToFile(dest + "/other"), Exception);
    EXPECT_EQ(DiskNames(dest), std::vector<std::string>{"first"});

    // Cancelled from the file event after the first file: nothing half-written.
    const std::string cancelled = FRoot + "/cancelled";
    int seen = 0;
    EXPECT_THROW(archive->Root()->RestoreSystemDirectory(cancelled,
                                                         [&](const TQVBFile &) {
                                                             if (++seen == 2)
                                                                 throw Exception("cancelled");
                                                         }),
                 Exception);
    EXPECT_EQ(DiskNames(cancelled), std::vector<std::string>{"first"});
}

// Entries are decoded ahead on a second thread: more entries than it holds ahead, more
// bytes than its budget, entries it leaves to the writer (over 1 MiB), nested folders,
// and a damaged entry late in the list, which is reported in its turn.
class FolderRestoreThreads : public FolderRestore
{
};

TEST_F(FolderRestoreThreads, DecodingAheadWritesEveryFileInTurn)
{
    std::vector<std::pair<std::string, std::string>> files; // path, content, in write order
    const auto content = [](int i) {
        if (i % 97 == 5)
            return std::string(900000 + static_cast<std::size_t>(i),
                               static_cast<char>('A' + i % 26));
        if (i % 401 == 7)
            return std::string(1200000, 'L') + std::to_string(i); // written in turn
        return "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x');
    };
    TBlockStringStream stream;
    std::int64_t damagedAt = 0;
    const int damaged = 1501;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBDirectory *folders[2] = {archive->Root(), archive->Root()->CreateDirectory(u"sub")};
        for (int part = 0; part < 2; ++part)
            for (int i = part * 1000; i < part * 1000 + 1000; ++i) {
                TQVBFile *file = folders[part]->CreateFile(Utf8ToUtf16(FormatText("f%04d", i)));
                file->SetCompressionStyle(i % 3 == 0 ? csNoCompression : csFastest);
                file->SetData(content(i));
                files.emplace_back(FormatText("%sf%04d", part == 0 ? "" : "sub/", i), content(i));
                if (i == damaged)
                    damagedAt = file->Offset() + file->Size() - 1; // its checksum
            }
        archive->Finish();
    }
    std::string bytes = stream.ToByteString();
    bytes[static_cast<std::size_t>(damagedAt)] ^= 0x55;
    const auto archive = TQVBObject::CreateFromString(bytes);

    const std::string dest = FRoot + "/out";
    std::int32_t written = 0;
    try {
        archive->Root()->RestoreSystemDirectory(dest, [&](const TQVBFile &) { ++written; });
        FAIL();
    } catch (const EQVBEntryError &e) {
        EXPECT_EQ(e.EntryPath(), (std::vector<std::u16string>{u"sub", u"f1501"}));
    }
    EXPECT_EQ(written, damaged + 1);
    for (int i = 0; i < damaged; i += 7)
        EXPECT_EQ(ReadDiskFile(dest + "/" + files[static_cast<std::size_t>(i)].first),
                  files[static_cast<std::size_t>(i)].second)
            << i;
    EXPECT_FALSE(fs::exists(dest + "/sub/f1501"));
    EXPECT_FALSE(fs::exists(dest + "/sub/f1502"));

    // cancelled by the file event while the decoder is far ahead
    const std::string cancelled = FRoot + "/cancelled";
    int seen = 0;
    EXPECT_THROW(archive->Root()->RestoreSystemDirectory(cancelled,
                                                         [&](const TQVBFile &) {
                                                             if (++seen == 300)
                                                                 throw Exception("cancelled");
                                                         }),
                 Exception);
    EXPECT_EQ(DiskNames(cancelled).size(), 299u);
}

} // namespace
} // namespace qvb
