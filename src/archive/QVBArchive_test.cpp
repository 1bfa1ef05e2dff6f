/*
 * Tests of whole archives: each builds an archive through a callback or by hand, compares the
 * bytes with a layout composed in the test, and reads them back with CreateFromString to check
 * names, offsets, sizes and data. Damaged copies of a known archive check the exact message each
 * kind of damage is refused with. Archives written to a named file are reopened by name.
 * TTestSinkStream stands in for a full disk or a stream positioned past 2 GiB, to check what
 * Finish leaves in the header when it fails. The sample fixture is rebuilt here and compared with
 * the stored file.
 */
#include "archive/QVBArchive.h"
#include "testsupport/UTestArchives.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <type_traits>
#include <unistd.h>

namespace qvb {
namespace {

// Archives cannot be copied; each test holds one through the smart pointer that CreateNew and
// CreateFromString return, and ends it by reset or by leaving scope.
static_assert(!std::is_copy_constructible_v<TQVBObject>);

// The worked example of docs/format.md: a.txt holding "hello", stored.
const std::string kExampleTree = Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 6, 8}) + "TQVBFile" +
                                 Bytes({2, 0, 6, 5}) + "a.txt" +
                                 Bytes({2, 0x0C, 2, 5, 2, 5, 2, 0, 0});

TEST(QVBArchive, WorkedExampleIsByteExact)
{
    // Fourteen bytes, the eight-character class name, four bytes, the five-character file name and
    // nine closing bytes add up to 40.
    ASSERT_EQ(kExampleTree.size(), 40u);
    // The archive built by the callback must equal, byte for byte, the header, data and tree
    // composed by hand.
    const std::string bytes = WriteArchive([](TQVBObject &archive) {
        TQVBFile *file = archive.Root()->CreateFile(u"a.txt");
        file->SetCompressionStyle(csNoCompression);
        file->SetData("hello");
    });
    EXPECT_EQ(bytes, ComposeArchive("hello", kExampleTree));
    // The directory position at bytes 8 to 11 is little-endian 17. That is the 12-byte header plus
    // the 5 data bytes, counted without the 32-byte label, so the block itself is read from 17 +
    // 32.
    EXPECT_EQ(bytes.substr(8, 4), Bytes({0x11, 0, 0, 0}));
    EXPECT_EQ(UnpackBlockStream(bytes.substr(17 + 32)), kExampleTree);

    auto archive = TQVBObject::CreateFromString(bytes);
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.01");
    EXPECT_EQ(archive->Root()->Name(), u"\\");
    ASSERT_EQ(archive->Root()->FileCount(), 1);
    const TQVBFile *file = archive->Root()->GetFiles(0);
    EXPECT_EQ(file->Name(), u"a.txt");
    // Offsets are counted the same way: the data starts right after the 12-byte header, with the
    // label left out.
    EXPECT_EQ(file->Offset(), 12);
    EXPECT_EQ(file->Size(), 5);
    EXPECT_EQ(file->ActualSize(), 5);
    EXPECT_EQ(file->CompressionStyle(), csNoCompression);
    // Lookup through the archive ignores case.
    EXPECT_EQ(archive->GetFile(u"A.TXT")->GetData(), "hello");
}

TEST(QVBArchive, EmptyArchiveAndLabels)
{
    const std::string rootRecord = Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 0});
    // An archive with nothing added holds no data and only the root record with both lists empty.
    EXPECT_EQ(WriteArchive([](TQVBObject &) {}), ComposeArchive("", rootRecord));
    auto empty = TQVBObject::CreateFromString(ComposeArchive("", rootRecord));
    EXPECT_EQ(empty->Root()->Name(), u"\\");
    EXPECT_EQ(empty->Root()->DirectoryCount() + empty->Root()->FileCount(), 0);
    // Without SetIDString the label reads back empty.
    EXPECT_EQ(empty->IDString(), "");

    // Labels are stored padded with spaces or cut to 32 bytes. On reading, trailing spaces and
    // control characters are dropped, while a byte above 0x7F such as 0xE9 is kept.
    const struct
    {
        std::string given;
        std::string stored;
        std::string read;
    } cases[] = {
        {"abc", "abc" + std::string(29, ' '), "abc"},
        {std::string(40, 'L'), std::string(32, 'L'), std::string(32, 'L')},
        {"HTMLHelp   ", "HTMLHelp" + std::string(24, ' '), "HTMLHelp"},
        {"tab\t\x01", "tab\t\x01" + std::string(27, ' '), "tab"},
        {"caf\xE9", "caf\xE9" + std::string(28, ' '), "caf\xE9"},
    };
    for (const auto &c : cases) {
        const std::string bytes =
            WriteArchive([&](TQVBObject &archive) { archive.SetIDString(c.given); });
        // The label fills bytes 12 to 43, right after the position field.
        EXPECT_EQ(bytes.substr(12, 32), c.stored);
        EXPECT_EQ(TQVBObject::CreateFromString(bytes)->IDString(), c.read);
    }
}

TEST(QVBArchive, VersionOneZeroStoresSingleByteNames)
{
    // With qvbooNonUnicode the writer emits version 1.00 and stores names one byte per character.
    // The é becomes 0xE9 and the euro sign 0x80, while the Chinese character, which has no
    // single-byte form, becomes '?'.
    const std::string bytes = WriteArchive(
        [](TQVBObject &archive) {
            archive.Root()->CreateDirectory(u"caf\u00E9 \u20AC");
            archive.Root()->CreateFile(u"\u4E2D.txt")->SetCompressionStyle(csNoCompression);
        },
        qvbooNonUnicode);
    EXPECT_EQ(bytes.substr(0, 8), "QVBv1.00");
    // No file data is written, so the tree starts right after the header and label, at 12 + 32.
    const std::string tree = UnpackBlockStream(bytes.substr(12 + 32));
    EXPECT_NE(tree.find(Bytes({6, 6, 'c', 'a', 'f', 0xE9, ' ', 0x80})), std::string::npos);
    EXPECT_NE(tree.find(Bytes({6, 5, '?', '.', 't', 'x', 't'})), std::string::npos);
    auto archive = TQVBObject::CreateFromString(bytes);
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.00");
    // Reading turns the single bytes back into characters, so the directory name round trips while
    // the '?' stays a '?'.
    EXPECT_EQ(archive->Root()->GetDirectories(0)->Name(), u"caf\u00E9 \u20AC");
    EXPECT_EQ(archive->Root()->GetFiles(0)->Name(), u"?.txt");

    // Version 1.01 keeps such names in UTF-8 or UTF-16.
    const std::string unicode =
        WriteArchive([](TQVBObject &a) { a.Root()->CreateDirectory(u"\u4E2D\u6587"); });
    EXPECT_EQ(TQVBObject::CreateFromString(unicode)->Root()->GetDirectories(0)->Name(),
              u"\u4E2D\u6587");
}

TEST(QVBArchive, DamagedArchivesAreRefusedWithTheirMessages)
{
    // Every damaged copy below starts from this 100-byte archive.
    const std::string good = ComposeArchive("hello", kExampleTree);
    std::string badChecksum = good;
    badChecksum.back() ^= 1;
    std::string version2 = good;
    // Index 4 is the major version digit of the magic.
    version2[4] = '2';
    std::string negative = good;
    // The position is read as a signed 32-bit value, so 0xFFFFFFF0 is reported as -16.
    negative.replace(8, 4, Le32(0xFFFFFFF0));
    std::string pastEnd = good;
    // 100 - 31 = 69. With the 32 label bytes added, the block would start at byte 101, past the
    // end.
    pastEnd.replace(8, 4, Le32(static_cast<std::uint32_t>(good.size() - 31)));
    std::string inHeader = good;
    // Position 4 points into the 12-byte header itself.
    inHeader.replace(8, 4, Le32(4));

    // Pieces for hand-made trees: class-name items, the root's head, an empty list and a file
    // record whose first 11 bytes are reused in front of an out-of-range style.
    const std::string fileItem = Bytes({6, 8}) + "TQVBFile";
    const std::string dirItem = Bytes({6, 13}) + "TQVBDirectory";
    const std::string rootHead = Bytes({2, 0, 6, 1, 0x5C});
    const std::string emptyList = Bytes({2, 0, 1, 0});
    const std::string fileRecord = Bytes({2, 0, 6, 1, 'f', 2, 0, 2, 0, 2, 0, 2, 0});

    const struct
    {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "Unsupported version"},
        {"short magic", "QVBv1.0", "Unsupported version"},
        {"version digit", version2, "Unsupported version"},
        {"no position", "QVBv1.01\x11",
         "Invalid archive header: the directory position is missing"},
        {"negative position", negative, "Invalid directory position -16 (archive size 100)"},
        {"position past the end", pastEnd, "Invalid directory position 69 (archive size 100)"},
        {"position in the header", inHeader, "Invalid directory position 4 (archive size 100)"},
        {"no directory block", good.substr(0, 17 + 32), "Stream read error"},
        {"cut directory block", good.substr(0, good.size() - 3), "Stream read error"},
        {"bad checksum", badChecksum, "DeCompressStream : data corrupt, failed CRC test !"},
        {"directory bomb", good.substr(0, 17 + 32) + Le32(0x7FFFFFFF) + std::string(20, 'B'),
         "The directory block is too large (2147483647 bytes, at most 268435456)"},
        {"root version", ComposeArchive("", Bytes({2, 1}) + kExampleTree.substr(2)),
         "TQVBDirectory.ReadFromFiler : unknown archive version 1"},
        {"file version",
         ComposeArchive("", rootHead + emptyList + Bytes({2, 0, 1}) + fileItem +
                                Bytes({4, 0, 0, 1, 0})),
         "TQVBFile.ReadFromFiler : unknown archive version 65536"},
        {"list version", ComposeArchive("", rootHead + Bytes({2, 3, 1, 0})),
         "ObjectList.ReadFromFiler : unknown archive version 3"},
        {"class id out of range", ComposeArchive("", rootHead + Bytes({2, 0, 1, 2, 0, 0})),
         " ObjectList detected a broken item persistence."},
        {"unregistered class", ComposeArchive("", rootHead + Bytes({2, 0, 1, 6, 5}) + "TNope"),
         "Class TNope not found"},
        {"file in directory list", ComposeArchive("", rootHead + Bytes({2, 0, 1}) + fileItem),
         "TQVBDirectory.ReadFromFiler : a TQVBFile in the directory list"},
        {"directory in file list",
         ComposeArchive("", rootHead + emptyList + Bytes({2, 0, 1}) + dirItem),
         "TQVBDirectory.ReadFromFiler : a TQVBDirectory in the file list"},
        {"value in file list",
         ComposeArchive("", rootHead + emptyList + Bytes({2, 0, 1, 8, 2, 0, 0})),
         "TQVBDirectory.ReadFromFiler : a plain value in the file list"},
        {"name past the data", ComposeArchive("", Bytes({2, 0, 0x0C, 0, 0, 0, 0x10})),
         "TBinaryReader : a length of 268435456 reaches past the end of the data"},
        {"tree cut short", ComposeArchive("", kExampleTree.substr(0, 31)),
         "TBinaryReader : the data ends where a value was expected"},
        {"name of the wrong kind", ComposeArchive("", Bytes({2, 0, 8})),
         "TBinaryReader, read type error: expected vaString, encountered vaFalse"},
        {"style out of range",
         ComposeArchive("", rootHead + emptyList + Bytes({2, 0, 1}) + fileItem +
                                fileRecord.substr(0, 11) + Bytes({3, 0, 1, 0})),
         "TQVBFile.ReadFromFiler : compression style 256 out of range"},
    };
    // Each case streams its own name on failure, so a changed message shows which damage it
    // belongs to.
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOfOpening(c.bytes), c.message) << c.what;
}

TEST(QVBArchive, FilesOnDisk)
{
    // The process id keeps parallel runs from sharing one directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qvb-archive-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "disk.qvb").string();
    {
        // The archive is created by file name. Leaving the scope without calling Finish still
        // produces a complete archive, as the read below shows.
        auto archive = TQVBObject::CreateNew(name);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        file->SetCompressionStyle(csFastest);
        file->SetData("on disk");
        // No Finish: the destructor finishes.
    }
    EXPECT_EQ(TQVBObject::Create(name)->GetFile(u"f")->GetData(), "on disk");
    const std::string missing = (dir / "missing.qvb").string();
    // A missing file is reported by EQVBFileDoesNotExist, whose message is the path itself.
    try {
        TQVBObject::Create(missing);
        FAIL() << "no error";
    } catch (const EQVBFileDoesNotExist &e) {
        EXPECT_EQ(e.what(), missing);
    }
    std::filesystem::remove_all(dir);
}

// A stream that accepts only `limit` bytes (a full disk), or that pretends to stand
// past 2 GiB without storing what lies before.
class TTestSinkStream : public TStream
{
public:
    // limit caps the stream's total length; writes reaching past it come up short.
    explicit TTestSinkStream(std::int64_t limit)
        : FLimit(limit)
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        // Reads give back only bytes that were stored. Beyond them the count clamps to zero, so
        // the read returns 0 rather than failing.
        const std::int64_t n = std::max<std::int64_t>(
            0, std::min<std::int64_t>(count, static_cast<std::int64_t>(FBytes.size()) - FPos));
        if (n > 0)
            std::memcpy(buffer, FBytes.data() + FPos, static_cast<std::size_t>(n));
        FPos += n;
        return n;
    }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        // After a seek past the limit, FLimit - FPos is negative and the write reports 0 bytes.
        const std::int64_t n = std::min(count, FLimit - FPos);
        if (n <= 0)
            return 0;
        // Only writes that begin in the first 4096 bytes are stored, enough to inspect the header.
        // A stream standing at 2^31 therefore allocates nothing for the gap.
        if (FPos < 4096) {
            if (static_cast<std::int64_t>(FBytes.size()) < FPos + n)
                FBytes.resize(static_cast<std::size_t>(FPos + n));
            std::memcpy(FBytes.data() + FPos, buffer, static_cast<std::size_t>(n));
        }
        FPos += n;
        // Size follows the furthest byte written, stored or not, so seeks from the end see the
        // pretended length.
        FSize = std::max(FSize, FPos);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        FPos = SeekTarget(offset, origin, FPos, FSize);
        return FPos;
    }
    std::int64_t Size() override { return FSize; }
    // Public so the tests can inspect the header bytes the archive left behind.
    std::string FBytes;

private:
    std::int64_t FLimit;
    std::int64_t FPos = 0;
    std::int64_t FSize = 0;
};

TEST(QVBArchive, FinishReportsFailuresAndNeverWritesAWrongPosition)
{
    {
        // Too small for the whole archive, so one of Finish's writes comes up short.
        TTestSinkStream full(60); // room for the header, the data and part of the label
        auto archive = TQVBObject::CreateNew(full);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        file->SetCompressionStyle(csNoCompression);
        file->SetData(std::string(30, 'x'));
        EXPECT_THROW(archive->Finish(), EWriteError);
        // The position field is still zero after the failed write, so the header does not point at
        // a directory block that was never written.
        EXPECT_EQ(full.FBytes.substr(8, 4), std::string(4, '\0'));
        // A second call does nothing and does not throw.
        archive->Finish(); // attempted once
        // After Finish, even a failed one, the archive accepts no more data.
        EXPECT_THROW(file->SetData("more"), EQVBException);
    }
    {
        TTestSinkStream huge(std::int64_t{1} << 40);
        auto archive = TQVBObject::CreateNew(huge);
        // The directory would start at 2^31, one past the largest signed 32-bit position, so
        // Finish refuses before writing it.
        huge.Seek(std::int64_t{1} << 31, soBeginning); // as if 2 GiB of entries were written
        try {
            archive->Finish();
            FAIL() << "no error";
        } catch (const EQVBException &e) {
            EXPECT_STREQ(e.what(), "TQVBObject.Finish : the entry data ends at byte 2147483648, "
                                   "past the 2 GiB limit of the directory position");
        }
        EXPECT_EQ(huge.FBytes.substr(8, 4), std::string(4, '\0'));
    }
    {
        // The destructor finishes as a best effort and never throws.
        TTestSinkStream full(20);
        auto archive = TQVBObject::CreateNew(full);
        // Destroying the archive attempts Finish into a stream with room for only 20 bytes; the
        // failure is not thrown out of reset.
        archive.reset();
        EXPECT_EQ(full.FBytes.substr(8, 4), std::string(4, '\0'));
    }
}

TEST(QVBArchive, FinishTrimsWhatFollowsTheDirectory)
{
    TBlockStringStream stream;
    // 500 bytes are already in the stream, and the archive is written over them from position 0.
    stream.WriteBuffer(std::string(500, 'z'));
    stream.Seek(0, soBeginning);
    {
        auto archive = TQVBObject::CreateNew(stream);
        archive->Finish();
    }
    // Finish cuts the stream at the end of the directory block, so none of the old bytes remain
    // and the result equals the empty archive.
    EXPECT_EQ(stream.ToByteString(),
              ComposeArchive("", Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 0})));
}

// The archive the CLI tests list, rebuilt here so that a change in the writer shows.
// QVB_REGENERATE_TESTDATA=1 rewrites testdata/sample.qvb instead of comparing.
std::string SampleArchive()
{
    // Covers nested and empty directories, compressed and stored data, an empty file and a name
    // outside ASCII.
    return WriteArchive([](TQVBObject &archive) {
        archive.SetIDString("Sample");
        TQVBDirectory *root = archive.Root();
        TQVBDirectory *docs = root->CreateDirectory(u"docs");
        TQVBDirectory *img = docs->CreateDirectory(u"img");
        root->CreateDirectory(u"empty");
        TQVBFile *x = img->CreateFile(u"x.png");
        x->SetCompressionStyle(csFastest);
        x->SetData(std::string(3000, 'x'));
        TQVBFile *readme = docs->CreateFile(u"caf\u00E9 \u4E2D.txt");
        readme->SetCompressionStyle(csNoCompression);
        readme->SetData("caf\xE9\r\n");
        TQVBFile *a = root->CreateFile(u"a.txt");
        a->SetCompressionStyle(csNoCompression);
        a->SetData("hello");
        TQVBFile *empty = root->CreateFile(u"empty.bin");
        empty->SetCompressionStyle(csFastest);
        empty->SetData("");
    });
}

TEST(QVBArchive, SampleFixtureMatchesTheWriter)
{
    const std::string path = std::string(QVB_TESTDATA_DIR) + "/sample.qvb";
    const std::string bytes = SampleArchive();
    // Regeneration writes the fixture first, so the comparison below then passes by construction.
    if (std::getenv("QVB_REGENERATE_TESTDATA") != nullptr) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::ifstream in(path, std::ios::binary);
    // Read whole in binary mode. A missing fixture yields an empty string, and the comparison then
    // fails.
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes);
    auto archive = TQVBObject::CreateFromString(stored);
    // A leading backslash resolves from the root.
    EXPECT_EQ(archive->GetFile(u"\\docs\\img\\x.png")->GetData(), std::string(3000, 'x'));
}

} // namespace
} // namespace qvb
