/*
 * Tests the entry-data code end to end. Archives are built by the test helpers and reopened, and
 * each entry's style, Size, ActualSize, Offset, stored bytes and GetData result are compared with
 * the input or with packing done here by PackBlockStream, CompressString and RC5Encrypt. Error
 * paths are checked by their exact message text and, where it matters, by exception type. Progress
 * tests record each callback as a triple of size, processed and stored count. The thread tests
 * check that archive stream calls never overlap, and that decoding and writing the result run
 * outside the archive's read lock.
 */
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/URC5.h"
#include "testsupport/UTestArchives.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qvb {
namespace {

// Expected both for an empty key and for one of 257 bytes. TDecipherStream and TEncipherStream
// raise it from their constructors, so no entry byte is read or written first.
constexpr const char *kKeyLengthError = "RC5: Key length must be between 1 and 256 bytes";

// ChooseAutomaticStyle packs only min(ActualSize, 16384) bytes and picks csFastest just when that
// packed sample is strictly shorter than the sample. For the empty entry the sample is 0 bytes and
// its packing is 4, so 4 >= 0 gives csNoCompression.
TEST(QVBEntryData, AutomaticStyleDecidesOnTheFirst16KiB)
{
    // Exactly the sample size, so for this case the sample is the whole entry and its packed form
    // becomes the stored bytes without a second packing.
    const std::string run(16384, 'z');
    const struct
    {
        const char *what;
        std::string data;
        TQVBCompressionStyle expected;
    } cases[] = {
        {"empty (the packed sample is 4 bytes)", "", csNoCompression},
        {"one byte", "a", csNoCompression},
        {"16 KiB of one byte", run, csFastest},
        {"16 KiB of noise", Noise(16384), csNoCompression},
        // Only the sample counts: what follows the first 16 KiB never changes the choice.
        {"a run, then noise", run + Noise(100000), csFastest},
        {"noise, then a run", Noise(16384) + std::string(100000, 'z'), csNoCompression},
    };
    // Every case goes into one archive, named by its description, so a single BuildArchive covers
    // them all and each is found again by GetFile.
    std::vector<TEntrySpec> entries;
    for (const auto &c : cases)
        entries.push_back({Utf8ToUtf16(c.what), csAutomatic, c.data});
    auto archive = TQVBObject::CreateFromString(BuildArchive(entries));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TQVBFile *file = archive->GetFile(Utf8ToUtf16(c.what));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->CompressionStyle(), c.expected);
        EXPECT_EQ(file->ActualSize(), static_cast<std::int64_t>(c.data.size()));
        // Only a stored entry has a known stored size; a fast entry's Size is whatever its block
        // stream took.
        if (c.expected == csNoCompression) {
            EXPECT_EQ(file->Size(), file->ActualSize());
        }
        EXPECT_EQ(file->GetData(), c.data);
    }
}

TEST(QVBEntryData, EncipheredEntriesRoundTripUnderTheirKey)
{
    const std::string key = "s\xE9same";
    // The lengths sit around the cipher's edges. Empty and one byte still give one padded block,
    // and 8 bytes fills exactly one block of data. 70000 and 100000 go past the 64 KiB chunk, so
    // TEncipherStream flushes a full chunk mid-write and TDecipherStream refills mid-read.
    const std::string datas[] = {"", "a", "12345678", Noise(70000), std::string(100000, 'q')};
    std::vector<TEntrySpec> entries;
    for (std::size_t i = 0; i < std::size(datas); ++i)
        entries.push_back({Utf8ToUtf16(std::to_string(i)), csCryptRC5, datas[i]});
    const std::string bytes = BuildArchive(entries, key);

    auto archive = TQVBObject::CreateFromString(bytes);
    EXPECT_TRUE(archive->HasCryptedFiles());
    archive->SetCryptKey(key);
    for (std::size_t i = 0; i < std::size(datas); ++i) {
        SCOPED_TRACE(i);
        TQVBFile *file = archive->Root()->GetFiles(static_cast<std::int32_t>(i));
        EXPECT_EQ(file->CompressionStyle(), csCryptRC5);
        // Finish pads the last block with zero bytes, so every enciphered entry stores a multiple
        // of 8 bytes.
        EXPECT_EQ(file->Size() % 8, 0);
        // The stored bytes are the block stream, enciphered as one string would be.
        const std::string stored = bytes.substr(static_cast<std::size_t>(file->Offset()),
                                                static_cast<std::size_t>(file->Size()));
        // The CBC chain is carried in the RC5 context across chunk flushes, so the chunked stream
        // must equal enciphering the whole block stream at once.
        EXPECT_EQ(stored, RC5Encrypt(PackBlockStream(datas[i]), key, rmCBC));
        EXPECT_EQ(file->GetData(), datas[i]);
    }
}

TEST(QVBEntryData, EncipheredEntriesNeedTheRightKey)
{
    const std::string data = Noise(50000) + std::string(50000, 'k');
    const std::string bytes =
        BuildArchive({{u"secret", csCryptRC5, data}, {u"none", csCryptRC5, ""}}, "right key");
    auto archive = TQVBObject::CreateFromString(bytes);
    TQVBFile *file = archive->GetFile(u"secret");

    // No key: the cipher refuses before anything is read, even for an empty entry (its
    // 4-byte block stream is one enciphered block).
    EXPECT_EQ(ErrorOf([&] { file->GetData(); }), kKeyLengthError);
    // The empty block stream is 4 bytes, padded by Finish up to one 8-byte block.
    EXPECT_EQ(archive->GetFile(u"none")->Size(), 8);
    EXPECT_EQ(ErrorOf([&] { archive->GetFile(u"none")->GetData(); }), kKeyLengthError);
    // One byte past the 256-byte limit.
    archive->SetCryptKey(std::string(257, 'k'));
    EXPECT_EQ(ErrorOf([&] { file->GetData(); }), kKeyLengthError);

    // Wrong keys: the deciphered bytes fail the block stream's tests.
    for (const char *wrong : {"wrong key", "right kez", "Right key", "r"}) {
        SCOPED_TRACE(wrong);
        archive->SetCryptKey(wrong);
        try {
            file->GetData();
            ADD_FAILURE() << "no error";
        } catch (const EDecompressError &) {
        } catch (const EReadError &) {
        }
    }
    // The key is taken from the archive on each read, so setting it again is enough; nothing from
    // the failed reads is kept.
    archive->SetCryptKey("right key");
    EXPECT_EQ(file->GetData(), data);

    // Writing without a key fails before anything is stored.
    TBlockStringStream stream;
    auto writer = TQVBObject::CreateNew(stream);
    TQVBFile *entry = writer->Root()->CreateFile(u"x");
    entry->SetCompressionStyle(csCryptRC5);
    EXPECT_EQ(ErrorOf([&] { entry->SetData("abc"); }), kKeyLengthError);
    // The cipher's constructor throws before CompressStream runs, so nothing is written after the
    // header.
    EXPECT_EQ(stream.Size(), kQVBHeaderSize);
}

TEST(QVBEntryData, EncipheredProgressCountsThePackedBytes)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    archive->SetCryptKey("k");
    // A 3-byte stored entry comes first, so the tested entry starts at 12 + 3 = 15. This shows
    // that the progress counts are relative to the entry, not to the archive.
    archive->Root()->CreateFile(u"pad")->SetCompressionStyle(csNoCompression);
    archive->Root()->GetFiles(0)->SetData("123");
    TQVBFile *file = archive->Root()->CreateFile(u"c");
    file->SetCompressionStyle(csCryptRC5);
    const std::string data = Noise(40000) + std::string(30000, 'a');
    TReadOnlyStream source(data);
    std::vector<std::array<std::int32_t, 3>> reports;
    file->WriteFromStream(source, [&](const std::u16string &name, std::int32_t size,
                                      std::int32_t processed, std::int32_t compressed) {
        EXPECT_EQ(name, u"c");
        reports.push_back({size, processed, compressed});
    });
    const std::int32_t packed = static_cast<std::int32_t>(PackBlockStream(data).size());
    // One start report, then one report per packed block of 32768 source bytes (70000 gives three:
    // 32768, 65536, 70000), then the close report.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], (std::array<std::int32_t, 3>{70000, 0, 0}));
    EXPECT_EQ(reports[1][1], 32768);
    EXPECT_GT(reports[1][2], 32768); // noise: stored blocks with their framing
    EXPECT_EQ(reports[2][1], 65536);
    // The last block report counts the bytes written to TEncipherStream, whose Size is taken
    // before padding, so it equals the plain block-stream length.
    EXPECT_EQ(reports[3], (std::array<std::int32_t, 3>{70000, 70000, packed}));
    // The close report uses the archive position instead, which includes the zero padding; for
    // example, a 13-byte block stream would close at 16.
    EXPECT_EQ(reports[4], (std::array<std::int32_t, 3>{70000, 70000, (packed + 7) / 8 * 8}));
    EXPECT_EQ(file->Size(), (packed + 7) / 8 * 8);
    // The 12-byte header plus the 3 bytes of "pad".
    EXPECT_EQ(file->Offset(), 15);
}

// Builds deterministic text of the requested length by picking among five words with a linear
// congruential step seeded with 3. The text repeats enough to pack well and is the same on every
// run.
std::string Words(std::size_t size)
{
    static const char *const kWords[] = {"archive ", "entry ", "block ", "stream ", "key\r\n"};
    std::string s;
    std::uint32_t x = 3;
    while (s.size() < size)
        s += kWords[((x = x * 1103515245 + 12345) >> 16) % 5];
    s.resize(size);
    return s;
}

// TaggedFormat packs entries under 4096 bytes as Deflate whatever their style, and larger entries
// in the style's own format. The first three stored bytes are the format tag checked here.
TEST(QVBEntryData, TaggedStylesChooseTheirFormByTheSize)
{
    const struct
    {
        TQVBCompressionStyle style;
        std::size_t size;
        std::string tag;
    } cases[] = {
        {csUCL, 4095, "DEF"},     {csUCL, 4096, "UCL"},
        {csDeflate, 4095, "DEF"}, {csDeflate, 100000, "DEF"},
        {csLZMA, 4095, "DEF"},    {csLZMA, 4096, "LZM"},
        {csLZMAexe, 4095, "DEF"}, {csLZMAexe, 4096, "LZe"},
        {csLZMA, 15, "RAW"},      {csUCL, 0, ""},
    };
    std::vector<TEntrySpec> entries;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries.push_back({Utf8ToUtf16(std::to_string(i)), cases[i].style, Words(cases[i].size)});
    // Noise does not pack; its stored bytes start with RAW even though the style asks for LZMA.
    entries.push_back({u"noise", csLZMA, Noise(5000)});
    const std::string bytes = BuildArchive(entries);
    auto archive = TQVBObject::CreateFromString(bytes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TQVBFile *file = archive->Root()->GetFiles(static_cast<std::int32_t>(i));
        EXPECT_EQ(file->CompressionStyle(), cases[i].style); // kept even when packed as DEF
        // The min keeps the substring inside the entry. An empty entry stores nothing, so its
        // expected tag is empty.
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(file->Offset()),
                               std::min<std::size_t>(3, static_cast<std::size_t>(file->Size()))),
                  cases[i].tag);
        // Words text packs to less than half its size once the style's own format is used.
        if (cases[i].size >= 4096) {
            EXPECT_LT(file->Size(), file->ActualSize() / 2);
        }
        EXPECT_EQ(file->GetData(), entries[i].data);
    }
    TQVBFile *noise = archive->GetFile(u"noise");
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(noise->Offset()), 3), "RAW");
    EXPECT_EQ(noise->GetData(), Noise(5000));
}

// Tagged styles pack the whole entry in one CompressString call, which has no block callback. So
// only WriteFromStream's own start and close reports appear, and the close report carries the
// stored size.
TEST(QVBEntryData, TaggedProgressIsOnlyStartAndClose)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    TQVBFile *file = archive->Root()->CreateFile(u"t");
    file->SetCompressionStyle(csLZMA);
    const std::string data = Words(70000);
    TReadOnlyStream source(data);
    std::vector<std::array<std::int32_t, 3>> reports;
    file->WriteFromStream(source, [&](const std::u16string &, std::int32_t size,
                                      std::int32_t processed, std::int32_t compressed) {
        reports.push_back({size, processed, compressed});
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::array<std::int32_t, 3>{70000, 0, 0}));
    EXPECT_EQ(reports[1],
              (std::array<std::int32_t, 3>{70000, 70000, static_cast<std::int32_t>(file->Size())}));
}

// Entries as other writers may have made them (ArchiveWithEntry).
TEST(QVBEntryData, TaggedEntriesOfOtherWritersAndShortData)
{
    // 19 bytes long, so "decodes short" below asks for one byte more than is there.
    const std::string hello = "hello, tagged world";
    // The cases run through each branch of ReadToStream. A tagged entry with ActualSize 0 returns
    // before unpacking, even for a valid payload. A tagged ActualSize over the int32 limit (1 <<
    // 40 here) is refused before any buffer is made. A tagged payload is cut to its first
    // ActualSize bytes, and one that decodes short raises an assertion failure. A fast entry
    // writes through TSizedOutputStream, which throws at the first write past ActualSize and
    // checks for a short result at the end.
    const struct
    {
        const char *what;
        std::string stored;
        std::int64_t actualSize;
        int style;
        std::string result; // or the error message
    } cases[] = {
        {"RAW in a small UCL entry", "RAW" + hello, 19, csUCL, hello},
        {"UCL stored form", std::string("UCL\0\0\0\0", 7) + hello, 19, csUCL, hello},
        {"RW1 in an LZMA entry", "RW1" + PackBlockStream(hello), 19, csLZMA, hello},
        {"only the first ActualSize bytes", "RAW" + hello, 5, csDeflate, "hello"},
        {"decodes short", "RAW" + hello, 20, csDeflate,
         "Assertion failure: decoded 19 bytes, the directory says 20"},
        {"decodes to nothing", "RAW", 5, csLZMAexe,
         "Assertion failure: decoded 0 bytes, the directory says 5"},
        {"nothing stored", "", 5, csLZMA,
         "Assertion failure: decoded 0 bytes, the directory says 5"},
        {"Deflate decodes short", CompressString(Words(5000), 0, kFormatDeflate), 6000, csUCL,
         "Assertion failure: decoded 5000 bytes, the directory says 6000"},
        {"nothing stored, nothing expected", "", 0, csLZMA, ""},
        {"an untrusted huge ActualSize", CompressString(Words(5000), 0, kFormatLzma),
         std::int64_t{1} << 40, csLZMA,
         "TQVBFile.GetData : \"f\" claims 1099511627776 bytes, past the 2 GiB limit of its style"},
        {"fastest, as stored", PackBlockStream(hello), 19, csFastest, hello},
        // a small block stream may unpack to far more than its entry's size: stopped there
        {"fastest, more than ActualSize", PackBlockStream(std::string(100000, 'z')), 10, csFastest,
         "TQVBFile.GetData : \"f\" holds more data than its size of 10 bytes"},
        {"fastest, decodes short", PackBlockStream(hello), 25, csFastest,
         "Assertion failure: decoded 19 bytes, the directory says 25"},
        {"unknown tag", "XYZabc", 3, csUCL, "DeCompressString : unknown compression."},
        // payloads that unpack to more than ActualSize give their first ActualSize bytes
        {"UCL stating more", CompressString(Words(5000), 0, kFormatUclBest), 4000, csUCL,
         Words(5000).substr(0, 4000)},
        {"SLZ stating more", CompressString(Words(5000), 0, kFormatFastLz), 1, csUCL,
         Words(5000).substr(0, 1)},
        {"RW1 stating more", CompressString(Words(50000), 0, kFormatBlockStream), 40000, csDeflate,
         Words(50000).substr(0, 40000)},
        // and nothing, unpacking nothing, for an ActualSize of 0
        {"LZM, nothing wanted", CompressString(Words(5000), 0, kFormatLzma), 0, csLZMA, ""},
        {"DEF, nothing wanted", CompressString(Words(5000), 0, kFormatDeflate), 0, csDeflate, ""},
        {"UCL, nothing wanted", CompressString(Words(5000), 0, kFormatUclFast), 0, csUCL, ""},
    };
    // In "nothing stored" the stored size is 0, but the tagged entry expects 5 bytes, so
    // ReadToStream does not return early and the empty payload decodes to 0 bytes. When ActualSize
    // is also 0, it returns at once with nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own archive holding one entry named "f" with the given stored bytes,
        // ActualSize and style.
        auto archive =
            TQVBObject::CreateFromString(ArchiveWithEntry(c.stored, c.actualSize, c.style));
        std::string result;
        // An error is turned into its text, so success and failure cases share one comparison.
        try {
            result = archive->GetFile(u"f")->GetData();
        } catch (const Exception &e) {
            result = ErrorText(e);
        }
        EXPECT_EQ(result, c.result);
    }
}

// An entry record with the given Offset, Size and ActualSize (as raw vaInt8 values).
std::string ArchiveWithRecord(int offset, int size, int actualSize, int style)
{
    std::string tree = std::string("\x02\x00\x06\x01\\\x02\x00\x01\x00\x02\x00\x01\x06\x08", 14) +
                       "TQVBFile" + std::string("\x02\x00\x06\x01", 4) + "f";
    // Each value is written as the byte 0x02 followed by the value truncated to one char. The
    // cases below therefore keep to values that fit a signed byte, negatives included.
    for (const int v : {offset, size, actualSize, style}) {
        tree += '\x02';
        tree += static_cast<char>(v);
    }
    tree += '\0';
    // Five data bytes follow the header.
    return ComposeArchive("hello", tree);
}

// CheckStoredRange first rejects a negative Size or ActualSize. Then, for a non-empty entry, it
// rejects any range outside the span from the header end to the data end, here 12 and 17. Offset
// 12 with 5 bytes passes; 12 with 6 would end at 18; 11 starts inside the header; 17 with 1 byte
// starts at the data end. An empty entry at 17 returns before the range test and, being a fast
// entry, before any decoding.
TEST(QVBEntryData, ImpossibleSizesAreRefusedBeforeReading)
{
    const struct
    {
        int offset, size, actualSize, style;
        const char *message;
    } cases[] = {
        {12, -1, 5, csNoCompression, "TQVBFile.GetData : \"f\" has a negative size"},
        {12, 5, -5, csNoCompression, "TQVBFile.GetData : \"f\" has a negative size"},
        {12, -8, -8, csAutomatic, "TQVBFile.GetData : \"f\" has a negative size"},
        {12, 6, 6, csNoCompression,
         "TQVBFile.GetData : the data of \"f\" lies outside the archive"},
        {11, 5, 5, csNoCompression,
         "TQVBFile.GetData : the data of \"f\" lies outside the archive"},
        {-3, 5, 5, csNoCompression,
         "TQVBFile.GetData : the data of \"f\" lies outside the archive"},
        {17, 1, 1, csFastest, "TQVBFile.GetData : the data of \"f\" lies outside the archive"},
        {12, 5, 5, csNoCompression, "no error"},
        {17, 0, 0, csFastest, "no error"}, // an empty entry at the end of the data
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        auto archive = TQVBObject::CreateFromString(
            ArchiveWithRecord(c.offset, c.size, c.actualSize, c.style));
        EXPECT_EQ(ErrorOf([&] { archive->GetFile(u"f")->GetData(); }), c.message);
    }
}

// In write mode the stored-bytes reader saves the archive position before each chunk's seek and
// restores it afterwards. That way the next entry is still appended where the previous one ended.
TEST(QVBEntryData, ReadingInWriteModeKeepsTheWritePosition)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        archive->SetCryptKey("k");
        TQVBFile *first = archive->Root()->CreateFile(u"first");
        first->SetCompressionStyle(csCryptRC5);
        // 100000 bytes of noise store more than one 64 KiB chunk, so several chunk reads each move
        // the position and put it back.
        first->SetData(Noise(100000));
        TBlockStringStream copy;
        // GetData refuses in write mode, so this read goes through ReadToStream directly.
        first->ReadToStream(copy);
        EXPECT_EQ(copy.ToByteString(), Noise(100000));
        TQVBFile *second = archive->Root()->CreateFile(u"second");
        second->SetCompressionStyle(csFastest);
        second->SetData("after the read");
        // This would not hold if the read had left the archive stream positioned inside the first
        // entry.
        EXPECT_EQ(second->Offset(), first->Offset() + first->Size());
    }
    // The archive is read again once the writer has gone out of scope, which checks the bytes
    // written after the mid-write read.
    auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    archive->SetCryptKey("k");
    EXPECT_EQ(archive->GetFile(u"first")->GetData(), Noise(100000));
    EXPECT_EQ(archive->GetFile(u"second")->GetData(), "after the read");
}

// Each of the four inputs is written once stored and once fast, named 0 to 7 in order. Even names
// are therefore stored entries and odd names fast ones.
TEST(QVBEntryData, StoredAndFastEntries)
{
    const std::string noise = Noise(70000);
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
        // GetData throws in write mode before it touches any entry.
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
    // An empty stored entry stores nothing. The empty fast entry still stores the 4-byte empty
    // block stream.
    EXPECT_EQ(archive->GetFile(u"0")->Size(), 0);
    EXPECT_EQ(archive->GetFile(u"1")->Size(), 4); // the empty block stream
    // Entry 5 is the 100000 repeated bytes, packed in the fast style.
    EXPECT_LT(archive->GetFile(u"5")->Size(), 1000);
    // On an archive opened for reading, SetData refuses before any packing.
    try {
        archive->GetFile(u"0")->SetData("x");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "TQVBFile.SetData : read only !");
    }
}

// 65536 bytes make exactly two 32768-byte blocks, which gives four reports: start, one per block,
// and close.
TEST(QVBEntryData, ProgressReportsEachBlock)
{
    TBlockStringStream stream;
    auto archive = TQVBObject::CreateNew(stream);
    archive->Root()->CreateFile(u"pad")->SetCompressionStyle(csNoCompression);
    archive->Root()->GetFiles(0)->SetData("123");
    TQVBFile *file = archive->Root()->CreateFile(u"p");
    file->SetCompressionStyle(csFastest);
    // The pattern repeats every 251 bytes, so each block packs, but the test only requires more
    // than an empty block stream's 4 bytes.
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
    // The 12-byte header plus the 3 bytes of "pad".
    EXPECT_EQ(file->Offset(), 15);
    const std::int32_t processed[] = {0, 32768, 65536, 65536};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].name, u"p");
        EXPECT_EQ(reports[i].size, 65536);
        EXPECT_EQ(reports[i].processed, processed[i]);
    }
    EXPECT_EQ(reports[0].compressed, 0);
    // Each block report subtracts the entry's start (relay(start)), so the counts begin near 0
    // rather than at 15.
    EXPECT_GT(reports[1].compressed, 4);
    EXPECT_LT(reports[1].compressed, reports[2].compressed);
    // The last block report and the close report see the same archive end, so both equal Size.
    EXPECT_EQ(reports[2].compressed, file->Size());
    EXPECT_EQ(reports[3].compressed, file->Size());
}

// The archive bytes and progress reports of entries written with WriteFromStream, or
// packed with PackEntryData (on another thread) and added with WritePacked.
struct TWritten
{
    std::string archive;
    std::vector<std::string> reports;
    // Stays "no error" unless a write throws; the first error stops the remaining entries.
    std::string error = "no error";
};

// `packed` chooses the path. Either PackEntryData runs on a separate thread and WritePacked adds
// its result, or WriteFromStream runs on this thread. Both paths use the same progress handler, so
// two TWritten results can be compared byte for byte.
TWritten WriteEntries(const std::vector<TEntrySpec> &entries, const std::string &key, bool packed)
{
    TWritten written;
    const auto report = [&written](const std::u16string &name, std::int32_t size,
                                   std::int32_t processed, std::int32_t compressed) {
        written.reports.push_back(Utf16ToUtf8(name) + " " + std::to_string(size) + " " +
                                  std::to_string(processed) + " " + std::to_string(compressed));
    };
    written.archive = WriteArchive([&](TQVBObject &archive) {
        archive.SetCryptKey(key);
        for (const TEntrySpec &entry : entries) {
            TQVBFile *file = archive.Root()->CreateFile(entry.name);
            file->SetCompressionStyle(entry.style);
            TReadOnlyStream source(entry.data);
            try {
                if (packed) {
                    TQVBPackedEntry made;
                    std::exception_ptr error;
                    // PackEntryData takes no archive, so it can run off the writing thread; the
                    // thread is joined at once. Its exception is carried across in an
                    // exception_ptr and rethrown here, so errors from both paths reach the same
                    // catch.
                    std::thread([&] {
                        try {
                            made = PackEntryData(source, entry.style, key);
                        } catch (...) {
                            error = std::current_exception();
                        }
                    }).join();
                    if (error)
                        std::rethrow_exception(error);
                    // WritePacked replays the block reports kept in the packed entry between its
                    // own start and close reports.
                    file->WritePacked(made, report);
                } else {
                    file->WriteFromStream(source, report);
                }
            } catch (const std::exception &e) {
                written.error = e.what();
                return;
            }
        }
    });
    return written;
}

// Every style, each with four inputs (empty, one byte, noise, and a long run followed by noise),
// must give the same archive bytes and the same progress reports whether written directly or
// packed apart.
TEST(QVBEntryData, PackedApartAndAddedLaterAsIfWrittenThere)
{
    std::vector<TEntrySpec> entries;
    const std::string datas[] = {"", "a", Noise(5000, 3),
                                 std::string(100000, 'q') + Noise(9000, 4)};
    for (const TQVBCompressionStyle style :
         {csNoCompression, csFastest, csAutomatic, csCryptRC5, csUCL, csDeflate, csLZMA, csLZMAexe})
        for (const std::string &data : datas)
            entries.push_back(
                {Utf8ToUtf16(std::to_string(style) + "-" + std::to_string(data.size())), style,
                 data});
    const TWritten direct = WriteEntries(entries, "key", false);
    const TWritten packed = WriteEntries(entries, "key", true);
    EXPECT_EQ(direct.error, "no error");
    EXPECT_EQ(packed.archive, direct.archive);
    EXPECT_EQ(packed.reports, direct.reports);
    // Start and close alone would make 2 reports per entry, so a larger count shows that block
    // reports are made and replayed.
    EXPECT_GT(direct.reports.size(), 2 * entries.size() + 6); // the blocks are reported too

    // a small entry whose sample is all of it is stored as the fast style stores it
    const std::string text = Repeat("a line of text\n", 5000);
    // In the packed-whole path, the one block report (whole size, whole size, packed length) is
    // made by hand. Equality with csFastest, whose CompressStream reports that block itself, shows
    // the two agree. Three reports means start, that one block, and close.
    for (const bool apart : {false, true}) {
        const TWritten automatic = WriteEntries({{u"t", csAutomatic, text}}, "", apart);
        const TWritten fast = WriteEntries({{u"t", csFastest, text}}, "", apart);
        EXPECT_EQ(automatic.archive, fast.archive);
        EXPECT_EQ(automatic.reports, fast.reports);
        EXPECT_EQ(automatic.reports.size(), 3u);
    }

    // the same errors
    const std::vector<TEntrySpec> enciphered = {{u"x", csCryptRC5, "data"}};
    // The key check fails in PackEntryData just as it does in WriteFromStream.
    EXPECT_EQ(WriteEntries(enciphered, "", true).error, kKeyLengthError);
    EXPECT_EQ(WriteEntries(enciphered, "", false).error, kKeyLengthError);
    // Style 9 is past csCryptRC5 and has no tagged codec here, so CheckedStyle raises in both
    // paths.
    const std::vector<TEntrySpec> unknown = {{u"x", static_cast<TQVBCompressionStyle>(9), "d"}};
    EXPECT_EQ(WriteEntries(unknown, "", true).error, WriteEntries(unknown, "", false).error);
}

TEST(QVBEntryData, StylesThatCannotBeReadAreRefused)
{
    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        TQVBFile *file = archive->Root()->CreateFile(u"f");
        // CheckedStyle runs before the offset or any size is set, so Size stays 0.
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
            ComposeArchive("\xFF\xFF\xFF\xFF\xFF", head + c.record + Bytes({0})));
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

// Eight entries, one per style in the order of `styles`, so index 0 is stored, 1 fast and 3
// enciphered. Each is 30000 + 7000 * i bytes of noise followed by 40000 copies of one letter. That
// gives 70000 to 119000 bytes, all larger than a 64 KiB chunk.
std::vector<TEntrySpec> MixedEntries()
{
    std::vector<TEntrySpec> entries;
    const TQVBCompressionStyle styles[] = {csNoCompression, csFastest, csAutomatic, csCryptRC5,
                                           csUCL,           csDeflate, csLZMA,      csLZMAexe};
    for (int i = 0; i < 8; ++i) {
        const TQVBCompressionStyle style = styles[i % std::size(styles)];
        std::string data = Noise(30000 + 7000 * i, i + 1) + std::string(40000, 'a' + i);
        entries.push_back({Utf8ToUtf16("e" + std::to_string(i)), style, std::move(data)});
    }
    return entries;
}

// An archive stream that records whether two calls ever overlapped.
class TExclusiveStream : public TStream
{
public:
    explicit TExclusiveStream(std::string bytes)
        : FInner(std::move(bytes))
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        const TUse use(*this);
        return FInner.Read(buffer, count);
    }
    // The archive is opened for reading only, so writes are never needed.
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        const TUse use(*this);
        return FInner.Seek(offset, origin);
    }
    std::int64_t Size() override
    {
        const TUse use(*this);
        return FInner.Size();
    }
    bool Overlapped() const { return FOverlapped; }

private:
    struct TUse
    {
        explicit TUse(TExclusiveStream &stream)
            : FStream(stream)
        {
            if (FStream.FUsers.fetch_add(1) != 0)
                FStream.FOverlapped = true;
        }
        ~TUse() { FStream.FUsers.fetch_sub(1); }
        TExclusiveStream &FStream;
    };
    TReadOnlyStream FInner;
    std::atomic<int> FUsers{0};
    std::atomic<bool> FOverlapped{false};
};

// Four threads read the four entries in turn, offset by thread number, so different entries are
// decoded at the same time. The lengths of 40000 + i bytes keep each entry's content distinct.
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

TEST(QVBEntryDataThreads, FourThreadsReadAndDecodeEveryStyle)
{
    const auto entries = MixedEntries();
    // Every archive stream call passes through TExclusiveStream, so any two calls that overlap are
    // recorded.
    TExclusiveStream stream(BuildArchive(entries, "four threads"));
    auto archive = TQVBObject::Create(stream);
    archive->SetCryptKey("four threads");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // The t * 3 offset spreads the threads over all eight entries and styles.
                const std::size_t i = (t * 3 + round) % entries.size();
                if (archive->Root()->GetFiles(static_cast<std::int32_t>(i))->GetData() !=
                    entries[i].data)
                    ++mismatches;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // This holds only if each seek and chunk read is done under the read lock, as
    // TStoredBytesStream does.
    EXPECT_FALSE(stream.Overlapped());
}

// A destination whose first write waits until every reader has reached its first write:
// possible only when decoding (and writing the result) runs outside the read lock.
class TRendezvousStream : public TBlockStringStream
{
public:
    // Shared by the readers of one round: count is how many have reached their first write, and
    // expected is how many must.
    struct TMeeting
    {
        std::mutex lock;
        std::condition_variable arrived;
        int count = 0;
        int expected = 0;
    };
    explicit TRendezvousStream(TMeeting &meeting)
        : FMeeting(meeting)
    {}
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        // Only the first write of each stream waits; later writes pass straight through.
        if (!FMet) {
            FMet = true;
            std::unique_lock<std::mutex> guard(FMeeting.lock);
            ++FMeeting.count;
            FMeeting.arrived.notify_all();
            // If decoding held the read lock while writing, the first reader would wait here and
            // the others could never read. The 30-second limit turns that into a test failure
            // instead of a hang.
            if (!FMeeting.arrived.wait_for(guard, std::chrono::seconds(30),
                                           [&] { return FMeeting.count >= FMeeting.expected; }))
                FTimedOut = true;
        }
        return TBlockStringStream::Write(buffer, count);
    }
    bool TimedOut() const { return FTimedOut; }

private:
    TMeeting &FMeeting;
    bool FMet = false;
    bool FTimedOut = false;
};

TEST(QVBEntryDataThreads, DecodingRunsOutsideTheReadLock)
{
    const auto entries = MixedEntries();
    auto archive = TQVBObject::CreateFromString(BuildArchive(entries, "k"));
    archive->SetCryptKey("k");
    // Each of these styles writes its output while its entry is still being read chunk by chunk
    // through TStoredBytesStream.
    for (const int index : {0, 1, 3}) { // stored, fastest, enciphered
        SCOPED_TRACE(index);
        TRendezvousStream::TMeeting meeting;
        meeting.expected = 3;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < meeting.expected; ++t) {
            threads.emplace_back([&] {
                TRendezvousStream out(meeting);
                archive->Root()->GetFiles(index)->ReadToStream(out);
                // A timed-out wait means the three readers never all reached their first write
                // together.
                if (out.TimedOut() || out.ToByteString() != entries[index].data)
                    ++failures;
            });
        }
        for (auto &thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);
    }
}

} // namespace
} // namespace qvb
