/*
 * Tests TQVBEntryStream against archives built in memory. Each test packs entries with the
 * test-support builders, opens a file through TQVBObject and compares what the stream gives with
 * the plain data. The tests cover every compression style, reading in order and at random
 * positions, the block cache and the index of block starts, block streams whose blocks the index
 * cannot place, damaged or mis-sized payloads, and tagged entries whose actual size is shorter
 * than what the payload unpacks to.
 */
#include "archive/QVBEntryStream.h"
#include "base/UBytes.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/ULzrw1kh.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

// Compressible text that does not repeat in short periods.
std::string Words(std::size_t size)
{
    static const char *const kWords[] = {"archive ", "entry ", "block ", "stream ", "key\r\n"};
    std::string s;
    // x starts at a fixed seed, so every call gives the same text; each step is a linear
    // congruential update, and bits from 16 up pick one of the five words.
    std::uint32_t x = 5;
    while (s.size() < size)
        s += kWords[((x = x * 1103515245 + 12345) >> 16) % 5];
    // Cuts the last word so the result is exactly `size` bytes long.
    s.resize(size);
    return s;
}

// Text with call opcodes (0xE8) sprinkled through it, some right at the 64 KiB steps in
// which the stream decodes, so the x86 filter's operands straddle them.
std::string CodeLikeData(std::size_t size)
{
    std::string data = Repeat("mov eax, [ebp+8]; push ebx; call near ptr; ret; ", size);
    std::mt19937 random(7);
    // Seed 7 keeps the opcode places the same in every run: one 0xE8 every 20 to 59 bytes from
    // offset 1100 on.
    for (std::size_t i = 1100; i < size; i += 20 + random() % 40)
        data[i] = '\xE8';
    // For 65536, the opcodes land at 65531 to 65535; the one at 65535 has its 4 operand bytes at
    // 65536 to 65539, in the next 64 KiB piece.
    for (const std::size_t step : {65536u, 131072u, 196608u})
        for (std::size_t back = 1; back <= 5; ++back)
            if (step - back < size)
                data[step - back] = '\xE8';
    return data;
}

std::string ReadAll(TQVBEntryStream &stream, std::int64_t step)
{
    std::string out;
    std::string buffer(static_cast<std::size_t>(step), '\0');
    for (;;) {
        const std::int64_t n = stream.Read(buffer.data(), step);
        // Read returns 0 only once the position reaches Size(), because it clamps the count to
        // FLength minus the position.
        if (n == 0)
            return out;
        out.append(buffer, 0, static_cast<std::size_t>(n));
    }
}

std::string ReadAt(TQVBEntryStream &stream, std::int64_t position, std::int64_t count)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    stream.Seek(position, soBeginning);
    // Trims to what Read gave, so a read at Size() yields an empty string.
    out.resize(static_cast<std::size_t>(stream.Read(out.data(), count)));
    return out;
}

// A block stream of blocks no larger than `blockSize` (every writer's are 32 768 bytes).
std::string SmallBlockStream(const std::string &plain, std::size_t blockSize)
{
    // Layout: a 4-byte little-endian total, then for each block a 2-byte little-endian packed
    // length, the packed bytes and a 4-byte sum of the block's plain bytes.
    std::string packed = Le32(static_cast<std::uint32_t>(plain.size()));
    // Room for one block of up to kLzBlockSize plus the packer's slack, so `blockSize` must not
    // exceed kLzBlockSize.
    std::vector<std::uint8_t> area(kLzBlockSize + kLzPackSlack);
    for (std::size_t at = 0; at < plain.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, plain.size() - at);
        const auto *in = reinterpret_cast<const std::uint8_t *>(plain.data() + at);
        const std::int32_t length = Lzrw1khCompress(in, static_cast<std::int32_t>(n), area.data());
        packed += static_cast<char>(length);
        packed += static_cast<char>(length >> 8);
        packed.append(reinterpret_cast<const char *>(area.data()),
                      static_cast<std::size_t>(length));
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += in[i];
        packed += Le32(sum);
    }
    return packed;
}

TEST(QVBEntryStream, EveryStyleReadsInOrderAndAtAnyPosition)
{
    // 300000 bytes span several 64 KiB pieces and 32 KiB blocks, and the opcodes exercise the x86
    // filter of the LZMA-exe style.
    const std::string data = CodeLikeData(300000);
    const std::string key = "k";
    const struct
    {
        const char *name;
        TQVBCompressionStyle style;
        TQVBEntryStream::TAccess access;
    } styles[] = {
        {"stored", csNoCompression, TQVBEntryStream::eaDirect},
        {"fastest", csFastest, TQVBEntryStream::eaBlocks},
        {"enciphered", csCryptRC5, TQVBEntryStream::eaBlocks},
        {"ucl", csUCL, TQVBEntryStream::eaWhole},
        {"deflate", csDeflate, TQVBEntryStream::eaSequential},
        {"lzma", csLZMA, TQVBEntryStream::eaSequential},
        {"lzma-exe", csLZMAexe, TQVBEntryStream::eaSequential},
    };
    std::vector<TEntrySpec> entries;
    for (const auto &s : styles)
        entries.push_back({Utf8ToUtf16(s.name), s.style, data});
    auto archive = TQVBObject::CreateFromString(BuildArchive(entries, key));
    archive->SetCryptKey(key);
    // A fixed seed makes the random positions the same in every run.
    std::mt19937 random(3);
    for (const auto &s : styles) {
        SCOPED_TRACE(s.name);
        TQVBEntryStream stream(*archive->GetFile(Utf8ToUtf16(s.name)));
        EXPECT_EQ(stream.Access(), s.access);
        EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(data.size()));
        EXPECT_TRUE(ReadAll(stream, 7777) == data);
        // forward, backward, across piece and block bounds, up to the end
        for (int i = 0; i < 12; ++i) {
            const std::int64_t at = random() % data.size();
            // Counts up to 70000 can be longer than one 64 KiB piece, so a single read may need
            // several pieces.
            const std::int64_t count = 1 + random() % 70000;
            const std::string expected =
                data.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
            EXPECT_TRUE(ReadAt(stream, at, count) == expected) << "at " << at;
        }
        // A seek to Size() is allowed and the read there gives nothing; one byte past it raises.
        EXPECT_EQ(ReadAt(stream, static_cast<std::int64_t>(data.size()), 10), "");
        EXPECT_EQ(ErrorOf([&] { stream.Seek(stream.Size() + 1, soBeginning); }),
                  "Seek outside the entry");
    }
}

TEST(QVBEntryStream, ARandomReadInABlockStreamUnpacksOnlyItsBlock)
{
    // 100 full blocks plus 123 bytes, so block 100 is the short last one.
    const std::string data = Noise(100 * kLzBlockSize + 123);
    for (const TQVBCompressionStyle style : {csFastest, csCryptRC5}) {
        SCOPED_TRACE(style);
        auto archive = TQVBObject::CreateFromString(BuildArchive({{u"f", style, data}}, "key"));
        archive->SetCryptKey("key");
        TQVBEntryStream stream(*archive->GetFile(u"f"));
        // Block 50: JumpTo finds its start by walking the packed lengths of the blocks before it
        // and unpacks only block 50.
        const std::int64_t middle = 50 * kLzBlockSize + 1000;
        EXPECT_TRUE(ReadAt(stream, middle, 4096) == data.substr(middle, 4096));
        EXPECT_EQ(stream.BlocksUnpacked(), 1);
        // the block is kept for a read that comes back to it
        EXPECT_TRUE(ReadAt(stream, middle + 8, 16) == data.substr(middle + 8, 16));
        // The offset lies inside the piece at hand, so Read copies from it without asking the
        // decoder.
        EXPECT_EQ(stream.BlocksUnpacked(), 1);
        // the last block, shorter than the others
        EXPECT_TRUE(ReadAt(stream, static_cast<std::int64_t>(data.size()) - 100, 500) ==
                    data.substr(data.size() - 100));
        // Read clamps the 500 bytes to the 100 that are left; block 100 is the second block
        // unpacked.
        EXPECT_EQ(stream.BlocksUnpacked(), 2);
    }
}

TEST(QVBEntryStream, BlocksOfUnusualSizesAreReadInOrder)
{
    // Another writer's smaller blocks: the index cannot place them, so reads walk the stream.
    const std::string data = Words(100000);
    // With these sizes the first jump unpacks a block shorter than kLzBlockSize. The decoder marks
    // itself irregular and returns kLostPlace, so the stream restarts and reads on in order; later
    // jumps return -1.
    for (const std::size_t blockSize : {1000u, 32767u}) {
        SCOPED_TRACE(blockSize);
        auto archive = TQVBObject::CreateFromString(ArchiveWithEntry(
            SmallBlockStream(data, blockSize), static_cast<std::int64_t>(data.size()), csFastest));
        TQVBEntryStream stream(*archive->GetFile(u"f"));
        for (const std::int64_t at : {70000, 5, 99990, 40000}) {
            EXPECT_TRUE(ReadAt(stream, at, 3000) == data.substr(at, 3000)) << "at " << at;
        }
        EXPECT_EQ(archive->GetFile(u"f")->GetData(), data);
    }
}

TEST(QVBEntryStream, DamageIsReportedNeverReadAsData)
{
    const std::string data = Words(5 * kLzBlockSize);
    std::string packed = PackBlockStream(data);
    packed[packed.size() / 2] ^= 0x55; // inside the third block
    auto archive = TQVBObject::CreateFromString(
        ArchiveWithEntry(packed, static_cast<std::int64_t>(data.size()), csFastest));
    TQVBEntryStream stream(*archive->GetFile(u"f"));
    // Blocks 0 and 4 are unpacked on their own, and the index walk reads only the lengths of the
    // blocks before them, so the flipped byte has no effect on these reads.
    EXPECT_TRUE(ReadAt(stream, 10, 100) == data.substr(10, 100));
    EXPECT_TRUE(ReadAt(stream, 4 * kLzBlockSize, 100) == data.substr(4 * kLzBlockSize, 100));
    const std::string error = ErrorOf([&] { ReadAt(stream, 2 * kLzBlockSize + 5, 10); });
    EXPECT_TRUE(error == "DeCompressStream : data corrupt, failed CRC test !" ||
                error == "DeCompressStream : data corrupt, failed size test !")
        << error;

    const struct
    {
        const char *what;
        std::string stored;
        std::int64_t actualSize;
        int style;
        const char *error;
    } cases[] = {
        {"LZMA cut short", CompressString(Words(200000), 0, kFormatLzma).substr(0, 2000), 200000,
         csLZMA, "Assertion failure"},
        {"Deflate cut short", CompressString(Words(200000), 0, kFormatDeflate).substr(0, 2000),
         200000, csDeflate, "Error Z_BUF_ERROR during UnCompressZipString process"},
        {"Deflate garbage", "DEF" + Noise(5000), 5000, csDeflate,
         "Error Z_DATA_ERROR during UnCompressZipString process"},
        {"LZMA of nothing", "LZM" + Bytes({9, 0x14, 5, 0, 0x5D, 0, 0, 0, 1}), 10, csLZMA,
         "LZMA decompression failed"},
        {"block stream stating less", PackBlockStream(Words(1000)), 2000, csFastest,
         "Assertion failure"},
        {"block stream stating more", PackBlockStream(Words(1000)), 500, csFastest,
         "TQVBFile.GetData : \"f\" holds more data than its size of 500 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged =
            TQVBObject::CreateFromString(ArchiveWithEntry(c.stored, c.actualSize, c.style));
        TQVBEntryStream entry(*damaged->GetFile(u"f"));
        EXPECT_EQ(ErrorOf([&] { ReadAll(entry, 65536); }), c.error);
        // at a position too, wherever the decoder must start
        EXPECT_EQ(ErrorOf([&] { ReadAt(entry, c.actualSize - 1, 1); }), c.error);
    }
}

TEST(QVBEntryStream, TaggedEntriesGiveTheirFirstActualSizeBytes)
{
    const std::string words = Words(300000);
    const struct
    {
        const char *what;
        std::string stored;
        std::int64_t actualSize;
    } cases[] = {
        {"RW1", CompressString(words, 0, kFormatBlockStream), 100001},
        {"LZM", CompressString(words, 0, kFormatLzma), 70000},
        {"LZe", CompressString(CodeLikeData(300000), 0, kFormatLzmaExe), 131070},
        {"DEF", CompressString(words, 0, kFormatDeflate), 65537},
        {"RAW", "RAW" + words, 12345},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The style given is csLZMA, but the 3-byte tag picks the decoder, including the
        // block-stream and raw forms.
        auto archive =
            TQVBObject::CreateFromString(ArchiveWithEntry(c.stored, c.actualSize, csLZMA));
        TQVBEntryStream stream(*archive->GetFile(u"f"));
        // The stream must give only the first actualSize bytes, because NextPiece trims the last
        // piece at FLength. For example, RW1 at 100001 ends inside block 3, and DEF at 65537 ends
        // one byte into the second 64 KiB piece.
        const std::string whole = DeCompressString(c.stored, 0, c.actualSize);
        EXPECT_TRUE(ReadAll(stream, 10000) == whole.substr(0, c.actualSize));
        // Only 3 of the 10 bytes come back, because Read clamps the count at the entry's end.
        EXPECT_TRUE(ReadAt(stream, c.actualSize - 3, 10) == whole.substr(c.actualSize - 3, 3));
    }
}

} // namespace
} // namespace qvb
