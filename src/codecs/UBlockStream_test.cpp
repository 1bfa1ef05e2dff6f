/*
 * Tests the block stream packer and unpacker. The first tests cover the byte layout, stream
 * positions, progress reports and error messages on the calling thread. The pool tests then
 * require byte-for-byte the same packed output, the same unpacked bytes and the same first error
 * as packing or unpacking alone. Helpers pack and unpack strings through in-memory streams, build
 * varied inputs, write block streams with custom block sizes and find block offsets in packed
 * bytes. Counting streams measure how far the pool reads ahead, and failing streams or handlers
 * check that errors end the call after the earlier blocks are written.
 */
#include "base/UThreadPool.h"
#include "codecs/UBlockStream.h"
#include "codecs/ULzrw1kh.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestStreams.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace qvb {
namespace {

// Returns the message of whatever exception unpacking raises, or the literal "no error" on
// success, so cases compare by message text alone.
std::string ErrorOf(const std::string &packed)
{
    try {
        UnpackBlockStream(packed);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

TEST(BlockStream, DocumentedLayouts)
{
    // An empty input packs to the 4-byte total with no block behind it, and that total alone
    // unpacks back to nothing.
    EXPECT_EQ(PackBlockStream(""), std::string(4, '\0'));
    EXPECT_EQ(UnpackBlockStream(std::string(4, '\0')), "");
    // One byte gives 12 bytes: a 4-byte total, a 2-byte block length, two packed bytes and a
    // 4-byte sum; fixing every byte here makes any layout change fail.
    EXPECT_EQ(PackBlockStream("A"), std::string("\x01\0\0\0\x02\0\x80\x41\x41\0\0\0", 12));

    const std::string one = PackBlockStream(Noise(32768, 1));
    // 32 768 bytes of noise fill exactly one block and pack to 32 769 bytes, one more than the
    // plain data, so the stream is 4 + 2 + 32769 + 4 = 32 779 bytes.
    EXPECT_EQ(one.size(), 4u + 2 + 32769 + 4);
    const std::string two = PackBlockStream(Noise(32769, 1));
    // One byte more starts a second block, which adds a 2-byte length, two packed bytes and a
    // 4-byte sum, 8 bytes, as in the single-byte case.
    ASSERT_EQ(two.size(), one.size() + 2 + 2 + 4);
    // The second block begins right where the one-block stream ended, and its first three bytes
    // equal those of the single-byte case after its total.
    EXPECT_EQ(two.substr(one.size(), 3), std::string("\x02\0\x80", 3));
}

TEST(BlockStream, RoundTripsAndKeepsPositions)
{
    // Noise, a 70 000-byte run and repeated text lines give blocks that pack very differently.
    std::string data = Noise(100000, 2) + std::string(70000, 'z');
    for (std::size_t i = 0; i < 20000; ++i)
        data += "line " + std::to_string(i % 97) + "\n";

    // the packer starts at the source's first byte whatever its position
    TReadOnlyStream source(data);
    // The seek is ignored by the packer, so the round trip below still expects all of data back.
    source.Seek(12345, soBeginning);
    TBlockStringStream packed;
    // The label checks that the packer appends at the destination's position rather than writing
    // from zero.
    packed.WriteBuffer("LABEL", 5);
    CompressStream(source, packed);

    // the unpacker starts at the source's position and leaves it after the last block
    TReadOnlyStream input(packed.ToByteString() + "tail");
    input.Seek(5, soBeginning);
    TBlockStringStream out;
    DeCompressStream(input, out);
    EXPECT_EQ(out.ToByteString(), data);
    // The source stops right before the 4-byte "tail", so the unpacker read nothing after the last
    // block.
    EXPECT_EQ(input.Position(), input.Size() - 4);
}

TEST(BlockStream, UnpacksAtTheDestinationPosition)
{
    TBlockStringStream destination(std::string(10, '.'));
    // With the position after the ten dots, the unpacked bytes follow them and grow the stream to
    // 110 bytes instead of overwriting them.
    destination.Seek(10, soBeginning);
    TReadOnlyStream source(PackBlockStream(std::string(100, 'q')));
    DeCompressStream(source, destination);
    EXPECT_EQ(destination.Size(), 110);
    EXPECT_EQ(destination.ToByteString(), std::string(10, '.') + std::string(100, 'q'));
}

TEST(BlockStream, ProgressAfterEachBlock)
{
    // 70 000 bytes make two full blocks and a 4 464-byte last one, so the handler runs three times
    // with 32 768, 65 536 and 70 000.
    TReadOnlyStream source(Noise(70000, 3));
    TBlockStringStream packed;
    std::vector<std::int32_t> processed;
    CompressStream(
        source, packed,
        [&](TStream &destination, std::int32_t total, std::int32_t done, std::int32_t size) {
            EXPECT_EQ(&destination, &packed);
            EXPECT_EQ(total, 70000);
            // The reported size must already include the block just written.
            EXPECT_EQ(size, packed.Size());
            processed.push_back(done);
        });
    EXPECT_EQ(processed, (std::vector<std::int32_t>{32768, 65536, 70000}));
}

TEST(BlockStream, DamageIsReported)
{
    // 1 500 bytes fit in a single block, so each damage below hits that block or the total.
    const std::string good = PackBlockStream(std::string(1000, 'a') + Noise(500, 4));
    std::string badSum = good;
    // Flipping a bit of the last byte changes the stored checksum and nothing else.
    badSum[badSum.size() - 1] ^= 0x01;
    std::string badTotal = good;
    badTotal.replace(0, 4, "\xFF\xFF\xFF\xFF");
    std::string longTotal = good; // claims more than the blocks hold
    // The unpacker then looks for a block after the last one and meets the end of the source, so
    // this is a read error, not a data error.
    longTotal[1] = 0x20;
    std::string shortTotal = good; // claims less than the first block yields
    shortTotal.replace(0, 4, std::string("\x0A\0\0\0", 4));
    // A total that promises bytes followed by a block yielding none fails the size test, not the
    // checksum.
    std::string zeroBlock = std::string("\x05\0\0\0", 4) + std::string("\x01\0\x80\0\0\0\0", 7);
    // blocks of one damaged token, which give no byte at all: a reference before the first
    // byte, a reference cut short, a run cut short
    const auto lone = [](std::string_view block) {
        // Wraps one packed block with a fixed total and a zero sum; the length's high byte is
        // always zero, so only blocks under 256 bytes fit.
        return std::string("\x05\0\0\0", 4) + static_cast<char>(block.size()) + '\0' +
               std::string(block) + std::string(4, '\0');
    };
    const std::string referenceBeforeStart = lone(std::string("\x40\x80\x00\x01\x23", 5));
    const std::string referenceCut = lone(std::string("\x40\x80\x00\x01", 4));
    const std::string runCut = lone(std::string("\x40\x80\x00\x00\x01\x05", 6));
    // a token cut short after two literals whose sum matches the checksum
    const std::string afterLiterals = std::string("\x05\0\0\0", 4) +
                                      std::string("\x06\0\x40\x20\x00\x41\x0F\xF0", 8) +
                                      std::string("\x50\0\0\0", 4);

    struct
    {
        const char *what;
        std::string packed;
        std::string message;
    } const cases[] = {
        {"checksum", badSum, "DeCompressStream : data corrupt, failed CRC test !"},
        {"negative total", badTotal, "DeCompressStream : data corrupt, failed total size test !"},
        {"source ends early", longTotal, "Stream read error"},
        {"block past the total", shortTotal, "DeCompressStream : data corrupt, failed size test !"},
        {"empty block while bytes are due", zeroBlock,
         "DeCompressStream : data corrupt, failed size test !"},
        {"cut in the total", std::string("\x01\0", 2), "Stream read error"},
        {"a reference before the first byte", referenceBeforeStart,
         "DeCompressStream : data corrupt, failed CRC test !"},
        {"a reference cut short", referenceCut,
         "DeCompressStream : data corrupt, failed CRC test !"},
        {"a run cut short", runCut, "DeCompressStream : data corrupt, failed CRC test !"},
        {"damage after bytes whose sum matches", afterLiterals,
         "DeCompressStream : data corrupt, failed CRC test !"},
    };
    // Each case compares by message, and its name is printed on a mismatch.
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.packed), c.message) << c.what;
}

// ---- blocks on the worker pool

constexpr std::int32_t kBlock = kLzBlockSize;

// Packs a whole string on the given pool, or on the calling thread alone when pool is null.
std::string Pack(const std::string &plain, TWorkerThreadPool *pool)
{
    TReadOnlyStream source(plain);
    TBlockStringStream packed;
    CompressStream(source, packed, {}, pool);
    return packed.ToByteString();
}

// The error (or "no error"), the bytes written and the source position after unpacking.
struct TUnpacked
{
    std::string error = "no error";
    std::string plain;
    std::int64_t sourcePosition = 0; ///< compared only without error: the workers read ahead
    // The bytes must match even after an error, since the destination keeps the blocks before the
    // first fault.
    bool operator==(const TUnpacked &other) const
    {
        return error == other.error && plain == other.plain &&
               (error != "no error" || sourcePosition == other.sourcePosition);
    }
};

// Prints sizes instead of contents so that failed comparisons of large strings stay readable.
std::ostream &operator<<(std::ostream &out, const TUnpacked &u)
{
    return out << "{" << u.error << ", " << u.plain.size() << " bytes, source at "
               << u.sourcePosition << "}";
}

// Catches any exception so the partial output and the source position are still recorded.
TUnpacked Unpack(const std::string &packed, TWorkerThreadPool *pool)
{
    TUnpacked result;
    TReadOnlyStream source(packed);
    TBlockStringStream plain;
    try {
        DeCompressStream(source, plain, pool);
    } catch (const std::exception &e) {
        result.error = e.what();
    }
    result.plain = plain.ToByteString();
    result.sourcePosition = source.Position();
    return result;
}

// Text lines, runs, noise and code-like bytes mixed, cut to `size`.
std::string Mixed(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same data on every run, so results can be compared across pool and
    // no-pool calls.
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size) {
        // Each pass appends one of four kinds of piece until the size is reached; the resize below
        // then cuts the last piece.
        switch (random() % 4) {
        case 0:
            for (int i = 0; i < 200; ++i)
                data += "line " + std::to_string(random() % 1000) + " of the text\n";
            break;
        case 1:
            // A run of 0 to 8 999 copies of one random byte.
            data.append(random() % 9000, static_cast<char>(random()));
            break;
        case 2:
            // The seed depends on the current length, so successive noise pieces differ.
            data += Noise(random() % 20000, seed + static_cast<unsigned>(data.size()));
            break;
        default:
            // 3 000 copies of a seven-byte pattern whose second byte varies, 21 000 bytes per
            // pass.
            for (int i = 0; i < 3000; ++i)
                data += Bytes({0xE8, static_cast<int>(random() % 16), 0, 0, 0, 0x8B, 0x45});
        }
    }
    data.resize(size);
    return data;
}

std::string FileBytes(const std::filesystem::path &path, std::size_t limit)
{
    // A file that cannot be opened yields an empty string, since the iterator then reads nothing.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

// What the tests pack: every size at a block edge, many blocks, this program's own
// code, and the block fuzz targets' seed corpus.
std::vector<std::string> Corpus()
{
    std::vector<std::string> corpus;
    // Sizes on both sides of the one-, two- and three-block edges, plus 17 blocks with a tail and
    // exactly 40 blocks.
    for (const std::size_t size :
         {0, 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + 1, 3 * kBlock - 1,
          3 * kBlock, 3 * kBlock + 1, 17 * kBlock + 12345, 40 * kBlock})
        corpus.push_back(Mixed(size, static_cast<unsigned>(size)));
    // 25 blocks and 3 bytes of one byte value: input that packs very small, with a 3-byte last
    // block.
    corpus.push_back(std::string(25 * kBlock + 3, 'z'));
    corpus.push_back(Noise(9 * kBlock + 77, 9));
    // The running test binary, up to 64 blocks; /proc/self/exe exists only where a Linux-style
    // /proc is mounted.
    corpus.push_back(FileBytes("/proc/self/exe", 64 * kBlock));
    // Every seed file of both directories, up to 16 MiB each; directory_iterator throws if either
    // directory is missing.
    for (const char *target : {"fuzz_block_roundtrip", "fuzz_block_stream"})
        for (const auto &entry : std::filesystem::directory_iterator(std::string(QVB_SOURCE_DIR) +
                                                                     "/fuzz/corpus/" + target))
            corpus.push_back(FileBytes(entry.path(), 1 << 24));
    return corpus;
}

TEST(BlockStreamThreads, PoolGivesTheCallingThreadsBytes)
{
    TWorkerThreadPool pool(3);
    for (const std::string &plain : Corpus()) {
        // The calling-thread result is the reference for both a private 3-worker pool and
        // WorkerPool().
        const std::string alone = Pack(plain, nullptr);
        ASSERT_EQ(Pack(plain, &pool), alone) << plain.size() << " bytes";
        ASSERT_EQ(Pack(plain, &WorkerPool()), alone) << plain.size() << " bytes";
        // The expected source position is the packed length, so both unpack paths must stop before
        // the trailing bytes.
        const TUnpacked back{"no error", plain, static_cast<std::int64_t>(alone.size())};
        EXPECT_EQ(Unpack(alone + "trailing bytes", &pool), back) << plain.size() << " bytes";
        EXPECT_EQ(Unpack(alone + "trailing bytes", nullptr), back) << plain.size() << " bytes";
    }
}

TEST(BlockStreamThreads, StreamsPackedOnWorkersAtOnce)
{
    // what storing several entries at once does: streams packed and unpacked inside tasks
    // of the same pool, each waiting for blocks of its own
    TWorkerThreadPool pool(2);
    std::vector<std::string> plains;
    for (unsigned i = 0; i < 6; ++i)
        plains.push_back(Mixed(5 * kBlock + i * 1000, 100 + i));
    std::vector<std::string> packed(plains.size());
    std::vector<std::string> back(plains.size());
    // Six tasks share two workers, and each submits its own blocks to the same pool, so calls wait
    // on work queued behind other tasks; finishing at all is part of the check.
    TTaskGroup group(pool);
    for (std::size_t i = 0; i < plains.size(); ++i)
        group.Run([&, i] {
            packed[i] = Pack(plains[i], &pool);
            back[i] = Unpack(packed[i], &pool).plain;
        });
    group.Wait();
    for (std::size_t i = 0; i < plains.size(); ++i) {
        EXPECT_EQ(packed[i], Pack(plains[i], nullptr));
        EXPECT_EQ(back[i], plains[i]);
    }
}

// A source that counts what has been read from it.
class TCountingSource : public TReadOnlyStream
{
public:
    using TReadOnlyStream::TReadOnlyStream;
    // Counts the bytes actually returned, not those asked for, so BytesRead follows the source
    // position on sequential reads.
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        const std::int64_t n = TReadOnlyStream::Read(buffer, count);
        FRead += n;
        return n;
    }
    std::int64_t BytesRead() const { return FRead; }

private:
    std::int64_t FRead = 0;
};

TEST(BlockStreamThreads, ProgressInOrderOnTheCallingThreadWithFewBlocksAhead)
{
    TWorkerThreadPool pool(2);
    const std::int64_t window = 3 * 8 * kBlock; // (workers + caller) x 8 blocks
    const std::string plain = Mixed(50 * kBlock + 999, 7);
    TCountingSource source(plain);
    TBlockStringStream packed;
    std::vector<std::int32_t> processed;
    std::int64_t furthestAhead = 0;
    const auto caller = std::this_thread::get_id();
    CompressStream(
        source, packed,
        [&](TStream &destination, std::int32_t total, std::int32_t done, std::int32_t size) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(&destination, &packed);
            EXPECT_EQ(total, static_cast<std::int32_t>(plain.size()));
            EXPECT_EQ(size, packed.Size());
            processed.push_back(done);
            // The read-ahead is the bytes read so far minus the plain bytes already reported as
            // packed.
            furthestAhead = std::max(furthestAhead, source.BytesRead() - done);
        },
        &pool);
    // 50 full blocks and a 999-byte last one give 51 reports.
    ASSERT_EQ(processed.size(), 51u);
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ(processed[i], static_cast<std::int32_t>((i + 1) * kBlock));
    EXPECT_EQ(processed.back(), static_cast<std::int32_t>(plain.size()));
    EXPECT_GT(furthestAhead, kBlock); // blocks were read ahead, and not too many of them
    EXPECT_LE(furthestAhead, window);

    // unpacking reads as few blocks ahead
    class TCountingDestination : public TBlockStringStream
    {
    public:
        TCountingDestination(const TCountingSource &source, std::int64_t &furthest)
            : FSource(source)
            , FFurthest(furthest)
        {}
        std::int64_t Write(const void *buffer, std::int64_t count) override
        {
            // Measured before each write: packed bytes read against plain bytes already written,
            // the unpacker's lead.
            FFurthest = std::max(FFurthest, FSource.BytesRead() - Size());
            return TBlockStringStream::Write(buffer, count);
        }

    private:
        const TCountingSource &FSource;
        std::int64_t &FFurthest;
    };
    TCountingSource input(packed.ToByteString());
    std::int64_t packedAhead = 0;
    TCountingDestination unpacked(input, packedAhead);
    DeCompressStream(input, unpacked, &pool);
    EXPECT_EQ(unpacked.ToByteString(), plain);
    // packed bytes read against plain bytes written: a packed block is at most 7 bytes
    // longer than its plain bytes
    EXPECT_LE(packedAhead, window + (window / kBlock + 51) * 7 + 4);
}

// A block stream of `plain` with blocks of `blockSize` bytes (other writers may cut
// smaller ones than ours).
std::string PackInBlocksOf(const std::string &plain, std::int32_t blockSize)
{
    // One total for the whole plain size, so the shorter blocks still add up to it.
    std::string packed = Le32(static_cast<std::uint32_t>(plain.size()));
    // A single scratch area sized for a standard block plus kLzPackSlack is reused, so blockSize
    // must not exceed kBlock.
    std::vector<std::uint8_t> area(kBlock + kLzPackSlack);
    for (std::size_t at = 0; at < plain.size(); at += static_cast<std::size_t>(blockSize)) {
        // The last block takes what is left: for example, 1 000 bytes in blocks of 300 give 300,
        // 300, 300 and 100.
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(blockSize), plain.size() - at));
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(plain.data() + at);
        const std::int32_t length = Lzrw1khCompress(bytes, n, area.data());
        // The checksum is the plain bytes' sum, wrapping at 32 bits.
        std::uint32_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i)
            sum += bytes[i];
        // The packed length goes low byte first, so only lengths under 65 536 fit.
        packed += Bytes({length & 0xFF, length >> 8});
        packed.append(reinterpret_cast<const char *>(area.data()),
                      static_cast<std::size_t>(length));
        packed += Le32(sum);
    }
    return packed;
}

// Byte offsets of the blocks of a block stream.
std::vector<std::size_t> BlockOffsets(const std::string &packed)
{
    std::vector<std::size_t> offsets;
    // Starts after the 4-byte total and skips each block's length, packed bytes and sum; a block
    // whose length bytes are present still gets its offset even if the stream is cut inside it.
    for (std::size_t at = 4; at + 2 <= packed.size();) {
        offsets.push_back(at);
        at += 2 +
              (static_cast<std::uint8_t>(packed[at]) | static_cast<std::uint8_t>(packed[at + 1])
                                                           << 8) +
              4;
    }
    return offsets;
}

TEST(BlockStreamThreads, DamageReportedAsTheCallingThreadReportsIt)
{
    const std::string plain = Mixed(30 * kBlock + 500, 11);
    const std::string good = Pack(plain, nullptr);
    const std::vector<std::size_t> at = BlockOffsets(good);
    // 30 full blocks and a 500-byte one.
    ASSERT_EQ(at.size(), 31u);
    // A block's sum ends just before the next offset, so this works only for blocks before the
    // last.
    const auto sumOf = [&](std::size_t block) { return at[block + 1] - 1; };

    std::string twoSums = good; // blocks 4 and 20 fail their checksums: 4 is reported
    twoSums[sumOf(4)] ^= 1;
    twoSums[sumOf(20)] ^= 1;
    std::string sizeThenSum = good; // block 6 claims more than it holds, block 9 bad sum
    sizeThenSum[sumOf(9)] ^= 1;
    sizeThenSum.replace(at[6], 2, Bytes({0x01, 0x80}));
    std::string cut = good.substr(0, at[25] + 100); // ends inside block 25
    std::string damagedThenCut = cut;               // block 23 is damaged before the end
    damagedThenCut[sumOf(23)] ^= 1;
    std::string overTotal = good; // the total promises one block more than there is
    // With a total 3 bytes too large, the unpacker looks for another block and meets the end of
    // the source, a read error.
    overTotal.replace(0, 4, Le32(static_cast<std::uint32_t>(plain.size() + 3)));
    std::string underTotal = good; // the total ends inside block 12
    underTotal.replace(0, 4, Le32(12 * kBlock + 5));
    std::string emptyBlock = good; // block 3 unpacks to nothing
    emptyBlock.replace(at[3], at[4] - at[3], Bytes({1, 0, 0x80, 0, 0, 0, 0}));
    std::string smallInside = Le32(static_cast<std::uint32_t>(plain.size())); // full, 700, full
    // A lone 700-byte block between full ones; substr(4) drops each piece's own total, so the
    // stream keeps a single total.
    for (const auto &[from, length] : {std::pair<std::size_t, std::size_t>{0, 5 * kBlock},
                                       {5 * kBlock, 700},
                                       {5 * kBlock + 700, std::string::npos}})
        smallInside += PackInBlocksOf(plain.substr(from, length), kBlock).substr(4);

    const struct
    {
        const char *what;
        std::string packed;
        std::string error;
    } cases[] = {
        {"two bad checksums", twoSums, "DeCompressStream : data corrupt, failed CRC test !"},
        {"size before checksum", sizeThenSum,
         "DeCompressStream : data corrupt, failed size test !"},
        {"cut short", cut, "Stream read error"},
        {"damaged before the cut", damagedThenCut,
         "DeCompressStream : data corrupt, failed CRC test !"},
        {"total past the blocks", overTotal, "Stream read error"},
        {"total inside a block", underTotal, "DeCompressStream : data corrupt, failed size test !"},
        {"empty block", emptyBlock, "DeCompressStream : data corrupt, failed size test !"},
        {"smaller blocks than ours", PackInBlocksOf(plain, 10000) + "after", "no error"},
        {"one small block among full ones", smallInside + "after", "no error"},
    };
    TWorkerThreadPool pool(3);
    for (const auto &c : cases) {
        // Each case runs alone first, and the pool must then give the same error, the same bytes
        // and, on success, the same position.
        const TUnpacked alone = Unpack(c.packed, nullptr);
        EXPECT_EQ(alone.error, c.error) << c.what;
        EXPECT_EQ(Unpack(c.packed, &pool), alone) << c.what;
    }
}

// An early damaged block ends the call while workers still unpack the blocks after it:
// what they use must outlive them (found by fuzzing the archive reader; clang's
// AddressSanitizer sees the lifetime fault, GCC's poisons the frame only at its end).
TEST(BlockStreamThreads, AnEarlyErrorWaitsForTheTasksStillRunning)
{
    TWorkerThreadPool pool(3);
    const std::string plain = Mixed(60 * kBlock, 17);
    std::string packed = Pack(plain, nullptr);
    const std::vector<std::size_t> at = BlockOffsets(packed);
    packed[at[2] - 1] ^= 1; // the checksum of block 1
    // Repeated rounds vary how far the workers have got when the error ends the call.
    for (int round = 0; round < 40; ++round) {
        const TUnpacked unpacked = Unpack(packed, &pool);
        ASSERT_EQ(unpacked.error, "DeCompressStream : data corrupt, failed CRC test !");
    }
}

TEST(BlockStreamThreads, ErrorsOfTheStreamsOrTheHandlerEndTheCall)
{
    TWorkerThreadPool pool(2);
    const std::string plain = Mixed(40 * kBlock, 13);

    // a destination that fails after a few blocks
    class TFullDisk : public TBlockStringStream
    {
    public:
        std::int64_t Write(const void *buffer, std::int64_t count) override
        {
            // Refuses any write that would take the stream past 5 blocks by reporting 0 bytes
            // written, which the codec raises as a write error.
            if (Size() + count > 5 * kBlock)
                return 0;
            return TBlockStringStream::Write(buffer, count);
        }
    };
    TReadOnlyStream source(plain);
    TFullDisk full;
    EXPECT_EQ(qvb::ErrorOf([&] { CompressStream(source, full, {}, &pool); }), "Stream write error");
    TReadOnlyStream packed(Pack(plain, nullptr));
    TFullDisk fullToo;
    EXPECT_EQ(qvb::ErrorOf([&] { DeCompressStream(packed, fullToo, &pool); }),
              "Stream write error");
    // The destination keeps exactly the 5 blocks' worth that fit, in order.
    EXPECT_EQ(fullToo.ToByteString(), plain.substr(0, 5 * kBlock));

    // a handler that cancels after the third block
    TReadOnlyStream again(plain);
    TBlockStringStream out;
    int calls = 0;
    EXPECT_EQ(qvb::ErrorOf([&] {
                  CompressStream(
                      again, out,
                      [&](TStream &, std::int32_t, std::int32_t, std::int32_t) {
                          // Throwing from the third report reaches the caller unchanged.
                          if (++calls == 3)
                              throw std::runtime_error("cancelled");
                      },
                      &pool);
              }),
              "cancelled");
    EXPECT_EQ(calls, 3);
    // Only the total and the first three blocks were written: a calling-thread pack of those
    // blocks, minus its own total.
    EXPECT_EQ(out.ToByteString(), Le32(static_cast<std::uint32_t>(plain.size())) +
                                      Pack(plain.substr(0, 3 * kBlock), nullptr).substr(4));

    // a source that ends early: the blocks before it are written first
    class TShortSource : public TReadOnlyStream
    {
    public:
        using TReadOnlyStream::TReadOnlyStream;
        // Claims 1 000 bytes more than it holds, so a 1 000-byte 41st block is planned and its
        // read fails.
        std::int64_t Size() override { return TReadOnlyStream::Size() + 1000; }
    };
    TShortSource shortSource(plain);
    TBlockStringStream partial;
    EXPECT_EQ(qvb::ErrorOf([&] { CompressStream(shortSource, partial, {}, &pool); }),
              "Stream read error");
    TShortSource shortAlone(plain);
    TBlockStringStream partialAlone;
    EXPECT_EQ(qvb::ErrorOf([&] { CompressStream(shortAlone, partialAlone, {}, nullptr); }),
              "Stream read error");
    EXPECT_EQ(partial.ToByteString(), partialAlone.ToByteString());
    // The 40 complete blocks were written before the read error, on the pool just as alone.
    EXPECT_EQ(BlockOffsets(partial.ToByteString()).size(), 40u);
}

} // namespace
} // namespace qvb
