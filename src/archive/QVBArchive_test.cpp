#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <type_traits>

namespace qvb {
namespace {

// Nodes are made and destroyed only by their owners: outside destruction does not
// compile, and the key their constructors take is out of reach.
static_assert(!std::is_destructible_v<TQVBFile>);
static_assert(!std::is_destructible_v<TQVBDirectory>);
static_assert(!std::is_default_constructible_v<TQVBNodeKey>);
static_assert(!std::is_copy_constructible_v<TQVBObject>);

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

std::string Pack(const std::string &plain)
{
    TReadOnlyStream source(plain);
    TBlockStringStream packed;
    CompressStream(source, packed);
    return packed.ToByteString();
}

std::string Unpack(const std::string &packed)
{
    TReadOnlyStream source(packed);
    TBlockStringStream plain;
    DeCompressStream(source, plain);
    return plain.ToByteString();
}

std::string LE32(std::uint32_t v)
{
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

// An archive put together by hand: header, data, a 32-byte label, the packed tree.
std::string Compose(const std::string &data, const std::string &tree,
                    std::string_view magic = kQVBMagic101)
{
    return std::string(magic) + LE32(static_cast<std::uint32_t>(12 + data.size())) + data +
           std::string(32, ' ') + Pack(tree);
}

std::string OpenError(const std::string &bytes)
{
    try {
        TQVBObject::CreateFromString(bytes);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// The worked example of docs/format.md: a.txt holding "hello", stored.
const std::string kExampleTree = Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 6, 8}) + "TQVBFile" +
                                 Bytes({2, 0, 6, 5}) + "a.txt" +
                                 Bytes({2, 0x0C, 2, 5, 2, 5, 2, 0, 0});

std::string WriteArchive(const std::function<void(TQVBObject &)> &fill,
                         TQVBObjectOptions options = 0)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream, options);
        fill(*archive);
        archive->Finish();
    }
    return stream.ToByteString();
}

TEST(QVBArchive, WorkedExampleIsByteExact)
{
    ASSERT_EQ(kExampleTree.size(), 40u);
    const std::string bytes = WriteArchive([](TQVBObject &archive) {
        TQVBFile *file = archive.Root()->CreateFile(u"a.txt");
        file->SetCompressionStyle(csNoCompression);
        file->SetData("hello");
    });
    EXPECT_EQ(bytes, Compose("hello", kExampleTree));
    EXPECT_EQ(bytes.substr(8, 4), Bytes({0x11, 0, 0, 0}));
    EXPECT_EQ(Unpack(bytes.substr(17 + 32)), kExampleTree);

    auto archive = TQVBObject::CreateFromString(bytes);
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.01");
    EXPECT_EQ(archive->Root()->Name(), u"\\");
    ASSERT_EQ(archive->Root()->FileCount(), 1);
    const TQVBFile *file = archive->Root()->GetFiles(0);
    EXPECT_EQ(file->Name(), u"a.txt");
    EXPECT_EQ(file->Offset(), 12);
    EXPECT_EQ(file->Size(), 5);
    EXPECT_EQ(file->ActualSize(), 5);
    EXPECT_EQ(file->CompressionStyle(), csNoCompression);
    EXPECT_EQ(archive->GetFile(u"A.TXT")->GetData(), "hello");
}

TEST(QVBArchive, EmptyArchiveAndLabels)
{
    const std::string rootRecord = Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 0});
    EXPECT_EQ(WriteArchive([](TQVBObject &) {}), Compose("", rootRecord));
    auto empty = TQVBObject::CreateFromString(Compose("", rootRecord));
    EXPECT_EQ(empty->Root()->Name(), u"\\");
    EXPECT_EQ(empty->Root()->DirectoryCount() + empty->Root()->FileCount(), 0);
    EXPECT_EQ(empty->IDString(), "");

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
        EXPECT_EQ(bytes.substr(12, 32), c.stored);
        EXPECT_EQ(TQVBObject::CreateFromString(bytes)->IDString(), c.read);
    }
}

TEST(QVBArchive, VersionOneZeroStoresSingleByteNames)
{
    const std::string bytes = WriteArchive(
        [](TQVBObject &archive) {
            archive.Root()->CreateDirectory(u"caf\u00E9 \u20AC");
            archive.Root()->CreateFile(u"\u4E2D.txt")->SetCompressionStyle(csNoCompression);
        },
        qvbooNonUnicode);
    EXPECT_EQ(bytes.substr(0, 8), "QVBv1.00");
    const std::string tree = Unpack(bytes.substr(12 + 32));
    EXPECT_NE(tree.find(Bytes({6, 6, 'c', 'a', 'f', 0xE9, ' ', 0x80})), std::string::npos);
    EXPECT_NE(tree.find(Bytes({6, 5, '?', '.', 't', 'x', 't'})), std::string::npos);
    auto archive = TQVBObject::CreateFromString(bytes);
    EXPECT_EQ(archive->QVBVersion(), "QVBv1.00");
    EXPECT_EQ(archive->Root()->GetDirectories(0)->Name(), u"caf\u00E9 \u20AC");
    EXPECT_EQ(archive->Root()->GetFiles(0)->Name(), u"?.txt");

    // Version 1.01 keeps such names in UTF-8 or UTF-16.
    const std::string unicode =
        WriteArchive([](TQVBObject &a) { a.Root()->CreateDirectory(u"\u4E2D\u6587"); });
    EXPECT_EQ(TQVBObject::CreateFromString(unicode)->Root()->GetDirectories(0)->Name(),
              u"\u4E2D\u6587");
}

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
    TBlockStringStream FStream;
    std::unique_ptr<TQVBObject> FArchive;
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
    EXPECT_EQ(root->FileByName(u"A.TXT"), FFirst);
    EXPECT_EQ(root->FileByName(u"a.txt "), nullptr);
    EXPECT_EQ(root->FileByName(u"\u00C9T\u00C9.TXT"), FAccent);
    EXPECT_EQ(root->FileByName(u"ete.txt"), nullptr);
    EXPECT_EQ(root->DirectoryByName(u"DOCS"), FDocs);
    EXPECT_EQ(root->DirectoryByName(u"doc"), nullptr);
    EXPECT_EQ(root->FileCount(), 3);
}

TEST_F(QVBArchiveTree, PathsResolveFromTheActiveDirectoryOrTheRoot)
{
    EXPECT_EQ(FArchive->GetFile(u"docs\\img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"\\DOCS\\IMG\\X.PNG"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"docs\\.\\\\img\\..\\img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"..\\x"), nullptr);
    EXPECT_EQ(FArchive->GetFile(u"nowhere\\x.png"), nullptr);
    EXPECT_TRUE(FArchive->FileExists(u"a.txt"));
    EXPECT_EQ(FArchive->Root()->FullPath(), u"");
    EXPECT_EQ(FImg->FullPath(), u"\\docs\\img");

    FArchive->SetActivePath(u"docs");
    EXPECT_EQ(FArchive->ActiveDirectory(), FDocs);
    EXPECT_EQ(FArchive->ActivePath(), u"\\docs");
    EXPECT_EQ(FArchive->GetFile(u"img\\x.png"), FPicture);
    EXPECT_EQ(FArchive->GetFile(u"..\\a.txt"), FFirst);
    EXPECT_EQ(FArchive->GetFile(u"\\a.txt"), FFirst);
    EXPECT_EQ(FArchive->GetFile(u"a.txt"), nullptr);
    FArchive->SetActivePath(u"\\docs\\img");
    EXPECT_EQ(FArchive->ActiveDirectory(), FImg);
    FArchive->SetActivePath(u"");
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    try {
        FArchive->SetActivePath(u"docs\\nothing");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBObject.SetActivePath : invalid path");
    }
    EXPECT_EQ(FArchive->ActiveDirectory(), FArchive->Root());

    TBlockStringStream otherStream;
    auto other = TQVBObject::CreateNew(otherStream);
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
    FPicture->SetData(std::string(5000, 'p'));
    FFirst->SetCompressionStyle(csNoCompression);
    FFirst->SetData("first");
    FSecond->SetCompressionStyle(csNoCompression);
    FSecond->SetData("second");
    FAccent->SetCompressionStyle(csNoCompression);
    EXPECT_FALSE(FArchive->HasCryptedFiles());
    FArchive->SetIDString("Tree");
    FArchive->Finish();

    auto copy = TQVBObject::CreateFromString(FStream.ToByteString());
    EXPECT_EQ(copy->IDString(), "Tree");
    EXPECT_EQ(copy->GetFile(u"docs\\img\\x.png")->GetData(), std::string(5000, 'p'));
    EXPECT_LT(copy->GetFile(u"docs\\img\\x.png")->Size(), 100);
    EXPECT_EQ(copy->GetFile(u"a.txt")->GetData(), "first");
    EXPECT_EQ(copy->Root()->GetFiles(1)->GetData(), "second");
    EXPECT_EQ(copy->GetFile(u"\u00E9t\u00E9.txt")->GetData(), "");
    EXPECT_EQ(copy->Root()->GetDirectories(0)->GetDirectories(0)->Parent()->Name(), u"docs");
    EXPECT_EQ(copy->Root()->GetFiles(0)->Owner(), copy.get());
    EXPECT_FALSE(copy->HasCryptedFiles());

    TBlockStringStream stream;
    auto crypted = TQVBObject::CreateNew(stream);
    crypted->Root()->CreateDirectory(u"d")->CreateFile(u"secret")->SetCompressionStyle(csCryptRC5);
    EXPECT_TRUE(crypted->HasCryptedFiles());
}

TEST(QVBArchive, NestingIsLimitedWhenCreatingAndReading)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBDirectory *d = archive->Root();
        for (int i = 0; i < kQVBMaxDirectoryDepth; ++i)
            d = d->CreateDirectory(u"d");
        EXPECT_EQ(d->Depth(), 1000);
        EXPECT_THROW(d->CreateDirectory(u"deeper"), EQVBException);
        archive->Finish();
    }
    auto deep = TQVBObject::CreateFromString(stream.ToByteString());
    EXPECT_EQ(deep->ResolvePath(u"\\d\\d\\d")->Depth(), 3);

    // A hand-made tree one level deeper is refused with a clear message.
    std::string tree;
    std::string tail;
    const std::string item = Bytes({6, 13}) + "TQVBDirectory";
    for (int i = 0; i <= kQVBMaxDirectoryDepth; ++i) {
        tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1}) + item;
        tail += Bytes({0, 2, 0, 1, 0});
    }
    tree += Bytes({2, 0, 6, 1, 'd', 2, 0, 1, 0, 2, 0, 1, 0}) + tail;
    EXPECT_EQ(OpenError(Compose("", tree)),
              "TQVBDirectory.ReadFromFiler : directories nest deeper than 1000 levels");
}

TEST(QVBArchive, DamagedArchivesAreRefusedWithTheirMessages)
{
    const std::string good = Compose("hello", kExampleTree);
    std::string badChecksum = good;
    badChecksum.back() ^= 1;
    std::string version2 = good;
    version2[4] = '2';
    std::string negative = good;
    negative.replace(8, 4, LE32(0xFFFFFFF0));
    std::string pastEnd = good;
    pastEnd.replace(8, 4, LE32(static_cast<std::uint32_t>(good.size() - 31)));
    std::string inHeader = good;
    inHeader.replace(8, 4, LE32(4));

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
        {"directory bomb", good.substr(0, 17 + 32) + LE32(0x7FFFFFFF) + std::string(20, 'B'),
         "The directory block is too large (2147483647 bytes, at most 268435456)"},
        {"root version", Compose("", Bytes({2, 1}) + kExampleTree.substr(2)),
         "TQVBDirectory.ReadFromFiler : unknown archive version 1"},
        {"file version",
         Compose("", rootHead + emptyList + Bytes({2, 0, 1}) + fileItem + Bytes({4, 0, 0, 1, 0})),
         "TQVBFile.ReadFromFiler : unknown archive version 65536"},
        {"list version", Compose("", rootHead + Bytes({2, 3, 1, 0})),
         "ObjectList.ReadFromFiler : unknown archive version 3"},
        {"class id out of range", Compose("", rootHead + Bytes({2, 0, 1, 2, 0, 0})),
         " ObjectList detected a broken item persistence."},
        {"unregistered class", Compose("", rootHead + Bytes({2, 0, 1, 6, 5}) + "TNope"),
         "Class TNope not found"},
        {"file in directory list", Compose("", rootHead + Bytes({2, 0, 1}) + fileItem),
         "TQVBDirectory.ReadFromFiler : a TQVBFile in the directory list"},
        {"directory in file list", Compose("", rootHead + emptyList + Bytes({2, 0, 1}) + dirItem),
         "TQVBDirectory.ReadFromFiler : a TQVBDirectory in the file list"},
        {"value in file list", Compose("", rootHead + emptyList + Bytes({2, 0, 1, 8, 2, 0, 0})),
         "TQVBDirectory.ReadFromFiler : a plain value in the file list"},
        {"name past the data", Compose("", Bytes({2, 0, 0x0C, 0, 0, 0, 0x10})),
         "TBinaryReader : a length of 268435456 reaches past the end of the data"},
        {"tree cut short", Compose("", kExampleTree.substr(0, 31)),
         "TBinaryReader : the data ends where a value was expected"},
        {"name of the wrong kind", Compose("", Bytes({2, 0, 8})),
         "TBinaryReader, read type error: expected vaString, encountered vaFalse"},
        {"style out of range",
         Compose("", rootHead + emptyList + Bytes({2, 0, 1}) + fileItem + fileRecord.substr(0, 11) +
                         Bytes({3, 0, 1, 0})),
         "TQVBFile.ReadFromFiler : compression style 256 out of range"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenError(c.bytes), c.message) << c.what;
}

TEST(QVBArchive, FilesOnDisk)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qvb-archive-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "disk.qvb").string();
    {
        auto archive = TQVBObject::CreateNew(name);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        file->SetCompressionStyle(csFastest);
        file->SetData("on disk");
        // No Finish: the destructor finishes.
    }
    EXPECT_EQ(TQVBObject::Create(name)->GetFile(u"f")->GetData(), "on disk");
    const std::string missing = (dir / "missing.qvb").string();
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
    explicit TTestSinkStream(std::int64_t limit)
        : FLimit(limit)
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        const std::int64_t n = std::max<std::int64_t>(
            0, std::min<std::int64_t>(count, static_cast<std::int64_t>(FBytes.size()) - FPos));
        if (n > 0)
            std::memcpy(buffer, FBytes.data() + FPos, static_cast<std::size_t>(n));
        FPos += n;
        return n;
    }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        const std::int64_t n = std::min(count, FLimit - FPos);
        if (n <= 0)
            return 0;
        if (FPos < 4096) {
            if (static_cast<std::int64_t>(FBytes.size()) < FPos + n)
                FBytes.resize(static_cast<std::size_t>(FPos + n));
            std::memcpy(FBytes.data() + FPos, buffer, static_cast<std::size_t>(n));
        }
        FPos += n;
        FSize = std::max(FSize, FPos);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        FPos = SeekTarget(offset, origin, FPos, FSize);
        return FPos;
    }
    std::int64_t Size() override { return FSize; }
    std::string FBytes;

private:
    std::int64_t FLimit;
    std::int64_t FPos = 0;
    std::int64_t FSize = 0;
};

TEST(QVBArchive, FinishReportsFailuresAndNeverWritesAWrongPosition)
{
    {
        TTestSinkStream full(60); // room for the header, the data and part of the label
        auto archive = TQVBObject::CreateNew(full);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        file->SetCompressionStyle(csNoCompression);
        file->SetData(std::string(30, 'x'));
        EXPECT_THROW(archive->Finish(), EWriteError);
        EXPECT_EQ(full.FBytes.substr(8, 4), std::string(4, '\0'));
        archive->Finish(); // attempted once
        EXPECT_THROW(file->SetData("more"), EQVBException);
    }
    {
        TTestSinkStream huge(std::int64_t{1} << 40);
        auto archive = TQVBObject::CreateNew(huge);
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
        archive.reset();
        EXPECT_EQ(full.FBytes.substr(8, 4), std::string(4, '\0'));
    }
}

TEST(QVBArchive, FinishTrimsWhatFollowsTheDirectory)
{
    TBlockStringStream stream;
    stream.WriteBuffer(std::string(500, 'z'));
    stream.Seek(0, soBeginning);
    {
        auto archive = TQVBObject::CreateNew(stream);
        archive->Finish();
    }
    EXPECT_EQ(stream.ToByteString(),
              Compose("", Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1, 0})));
}

TEST(QVBEntryData, StoredAndFastEntries)
{
    std::string noise(70000, '\0');
    std::uint32_t x = 1;
    for (auto &c : noise)
        c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    const std::string data[] = {"", "a", std::string(100000, 'r'), noise};
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        int n = 0;
        for (const auto &d : data) {
            for (const TQVBCompressionStyle style : {csNoCompression, csFastest}) {
                TQVBFile *file = archive->Root()->CreateFile(Utf8ToUtf16(std::to_string(n++)));
                file->SetCompressionStyle(style);
                file->SetData(d);
                EXPECT_EQ(file->ActualSize(), static_cast<std::int64_t>(d.size()));
                if (style == csNoCompression) {
                    EXPECT_EQ(file->Size(), file->ActualSize());
                }
            }
        }
        try {
            archive->Root()->GetFiles(0)->GetData();
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "TQVBFile.GetData : write only !");
        }
        archive->Finish();
    }
    auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    int n = 0;
    for (const auto &d : data) {
        for (int k = 0; k < 2; ++k) {
            TQVBFile *file = archive->GetFile(Utf8ToUtf16(std::to_string(n++)));
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->GetData(), d);
        }
    }
    EXPECT_EQ(archive->GetFile(u"0")->Size(), 0);
    EXPECT_EQ(archive->GetFile(u"1")->Size(), 4); // the empty block stream
    EXPECT_LT(archive->GetFile(u"5")->Size(), 1000);
    try {
        archive->GetFile(u"0")->SetData("x");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.SetData : read only !");
    }
}

TEST(QVBEntryData, ProgressReportsEachBlock)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    archive->Root()->CreateFile(u"pad")->SetCompressionStyle(csNoCompression);
    archive->Root()->GetFiles(0)->SetData("123");
    TQVBFile *file = archive->Root()->CreateFile(u"p");
    file->SetCompressionStyle(csFastest);
    std::string data(65536, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 % 251);
    TReadOnlyStream source(data);
    struct TReport
    {
        std::u16string name;
        std::int32_t size, processed, compressed;
    };
    std::vector<TReport> reports;
    file->WriteFromStream(source, [&](const std::u16string &name, std::int32_t size,
                                      std::int32_t processed, std::int32_t compressed) {
        reports.push_back({name, size, processed, compressed});
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(file->Offset(), 15);
    const std::int32_t processed[] = {0, 32768, 65536, 65536};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].name, u"p");
        EXPECT_EQ(reports[i].size, 65536);
        EXPECT_EQ(reports[i].processed, processed[i]);
    }
    EXPECT_EQ(reports[0].compressed, 0);
    EXPECT_GT(reports[1].compressed, 4);
    EXPECT_LT(reports[1].compressed, reports[2].compressed);
    EXPECT_EQ(reports[2].compressed, file->Size());
    EXPECT_EQ(reports[3].compressed, file->Size());
}

TEST(QVBEntryData, StylesThatCannotBeReadAreRefused)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        file->SetCompressionStyle(static_cast<TQVBCompressionStyle>(9));
        try {
            file->SetData("x");
            FAIL() << "no error";
        } catch (const EQVBException &e) {
            EXPECT_STREQ(e.what(), "TQVBFile.SetData : unknown compression style");
        }
        EXPECT_EQ(file->Size(), 0);
    }
    // Entries whose data lies outside the archive, or with an unknown style: format errors.
    const std::string fileItem = Bytes({6, 8}) + "TQVBFile";
    const std::string head = Bytes({2, 0, 6, 1, 0x5C, 2, 0, 1, 0, 2, 0, 1}) + fileItem;
    const struct
    {
        std::string record;
        std::string message;
        bool formatError;
    } cases[] = {
        {Bytes({2, 0, 6, 1, 'f', 2, 12, 2, 6, 2, 6, 2, 0}),
         "TQVBFile.GetData : the data of \"f\" lies outside the archive", true},
        {Bytes({2, 0, 6, 1, 'f', 2, 0xFF, 2, 1, 2, 1, 2, 0}),
         "TQVBFile.GetData : the data of \"f\" lies outside the archive", true},
        {Bytes({2, 0, 6, 1, 'f', 2, 12, 2, 5, 2, 5, 2, 2}),
         "TQVBFile.GetData : unknown compression style", true},
        {Bytes({2, 0, 6, 1, 'f', 2, 12, 2, 5, 2, 5, 2, 8}),
         "TQVBFile.GetData : unknown compression style", true},
        {Bytes({2, 0, 6, 1, 'f', 2, 12, 2, 5, 2, 5, 2, 1}),
         "DeCompressStream : data corrupt, failed total size test !", false},
    };
    for (const auto &c : cases) {
        auto archive = TQVBObject::CreateFromString(
            Compose("\xFF\xFF\xFF\xFF\xFF", head + c.record + Bytes({0})));
        try {
            archive->GetFile(u"f")->GetData();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception &e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(dynamic_cast<const EQVBInvalidFormat *>(&e) != nullptr, c.formatError)
                << c.message;
        }
    }
}

TEST(QVBEntryDataThreads, ConcurrentReadsOfOneArchive)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        for (int i = 0; i < 4; ++i) {
            TQVBFile *file = archive->Root()->CreateFile(Utf8ToUtf16(std::to_string(i)));
            file->SetCompressionStyle(i % 2 == 0 ? csFastest : csNoCompression);
            file->SetData(std::string(40000 + i, static_cast<char>('a' + i)));
        }
    }
    auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const int i = (t + round) % 4;
                if (archive->Root()->GetFiles(i)->GetData() !=
                    std::string(40000 + i, static_cast<char>('a' + i)))
                    ++mismatches;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The archive the CLI tests list, rebuilt here so that a change in the writer shows.
// QVB_REGENERATE_TESTDATA=1 rewrites testdata/sample.qvb instead of comparing.
std::string SampleArchive()
{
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
    if (std::getenv("QVB_REGENERATE_TESTDATA") != nullptr) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes);
    auto archive = TQVBObject::CreateFromString(stored);
    EXPECT_EQ(archive->GetFile(u"\\docs\\img\\x.png")->GetData(), std::string(3000, 'x'));
}

} // namespace
} // namespace qvb
