// Block stream packing and unpacking.
#include "codecs/UBlockStream.h"

#include "base/UBytes.h"
#include "base/UThreadPool.h"
#include "codecs/ULzrw1kh.h"

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace qvb {

namespace {

constexpr const char *kTotalSizeError = "DeCompressStream : data corrupt, failed total size test !";
constexpr const char *kSizeError = "DeCompressStream : data corrupt, failed size test !";
constexpr const char *kChecksumError = "DeCompressStream : data corrupt, failed CRC test !";

constexpr std::int64_t kMaxStreamSize = 0x7FFFFFFF;
constexpr std::int32_t kPackedArea = 65536;

std::uint32_t ByteSum(const std::uint8_t *data, std::int32_t count)
{
    std::uint32_t sum = 0;
    std::int32_t i = 0;
#ifdef __SSE2__
    // sum of absolute differences against zero adds 16 bytes into two 64-bit lanes
    __m128i lanes = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(chunk, _mm_setzero_si128()));
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
#endif
    for (; i < count; ++i)
        sum += data[i];
    return sum;
}

// Work areas for one call: the unpacked block, and the packed block with its 2-byte
// length in front and room for the checksum behind (so a block is one write).
struct TBlockBuffers
{
    std::array<std::uint8_t, kLzBlockSize> plain;
    std::array<std::uint8_t, kBlockLengthSize + kPackedArea + kBlockChecksumSize> packed;
};

// Up to this many bytes (two blocks) a stream stays on the calling thread: handing a
// block to a worker costs more than it saves.
constexpr std::int64_t kParallelAbove = 2 * kLzBlockSize;
// Blocks one task packs or unpacks, one after another: a block takes about as long as
// waking a worker, so a task per block would spend half its time in hand-offs.
constexpr std::int32_t kBlocksPerTask = 4;
// Blocks in flight for each thread that packs or unpacks (the workers and the caller):
// two tasks, so that a worker finds the next one ready when it ends one.
constexpr std::int32_t kBlocksPerThread = 2 * kBlocksPerTask;

// One block on its way through a worker: its buffers, what the worker made of them, and
// the flag that hands the result back (set last, with release order).
struct TBlockSlot
{
    TBlockBuffers buffers;
    std::int32_t plainCount = 0;   ///< packing: bytes to pack
    std::int32_t packedLength = 0; ///< packing: bytes to write; unpacking: bytes read
    TLzUnpackResult result{};      ///< unpacking: what the block gave
    bool checksumMatches = false;  ///< unpacking
    std::atomic<bool> done{false};
};

// Packs `count` plain bytes into `packed` as the block is written: length, packed bytes,
// checksum; `writeLength` is the length of all three.
void PackBlock(const std::uint8_t *plain, std::int32_t count, std::uint8_t *packed,
               std::int32_t &writeLength)
{
    const std::uint32_t sum = ByteSum(plain, count);
    const std::int32_t packedLength = Lzrw1khCompress(plain, count, packed + kBlockLengthSize);
    packed[0] = static_cast<std::uint8_t>(packedLength);
    packed[1] = static_cast<std::uint8_t>(packedLength >> 8);
    StoreLE32(packed + kBlockLengthSize + packedLength, sum);
    writeLength = kBlockLengthSize + packedLength + kBlockChecksumSize;
}

// Reads one block's length, packed bytes and checksum into `packed`; returns the packed
// length.
std::int32_t ReadPackedBlock(TStream &source, std::uint8_t *packed)
{
    source.ReadBuffer(packed, kBlockLengthSize);
    const std::int32_t packedLength = LoadLE16(packed);
    source.ReadBuffer(packed + kBlockLengthSize, packedLength + kBlockChecksumSize);
    return packedLength;
}

// Unpacks a block read by ReadPackedBlock and compares its checksum.
void UnpackBlock(const std::uint8_t *packed, std::int32_t packedLength, std::uint8_t *plain,
                 TLzUnpackResult &result, bool &checksumMatches)
{
    result = Lzrw1khDecompress(packed + kBlockLengthSize, packedLength, plain);
    checksumMatches =
        result.status != TLzUnpackStatus::lusDamaged &&
        ByteSum(plain, result.count) == LoadLE32(packed + kBlockLengthSize + packedLength);
}

// The checks that need the bytes still due, made in stream order; returns the count. A
// block the unpacker found damaged (a token cut short, a reference before its first byte)
// fails the checksum test, however few bytes came out before the damage.
std::int32_t CheckUnpackedBlock(const TLzUnpackResult &result, bool checksumMatches,
                                std::int32_t remaining)
{
    if (result.status == TLzUnpackStatus::lusOverflow)
        throw EDecompressError(kSizeError);
    if (result.status == TLzUnpackStatus::lusDamaged)
        throw EDecompressError(kChecksumError);
    if (result.count == 0 || result.count > remaining)
        throw EDecompressError(kSizeError);
    if (!checksumMatches)
        throw EDecompressError(kChecksumError);
    return result.count;
}

// The ring of slots: a whole number of tasks, so that a task's blocks are consecutive
// slots.
std::int32_t BlocksInFlight(TWorkerThreadPool &pool, std::int64_t blockCount)
{
    const std::int64_t window =
        static_cast<std::int64_t>(pool.ThreadCount() + 1) * kBlocksPerThread;
    const std::int64_t needed = (blockCount + kBlocksPerTask - 1) / kBlocksPerTask * kBlocksPerTask;
    return static_cast<std::int32_t>(std::min(window, needed));
}

std::vector<std::unique_ptr<TBlockSlot>> MakeSlots(std::int32_t count)
{
    std::vector<std::unique_ptr<TBlockSlot>> slots(static_cast<std::size_t>(count));
    for (auto &slot : slots)
        slot = std::make_unique_for_overwrite<TBlockSlot>(); // buffers left unset
    return slots;
}

std::int32_t WriteHeader(TStream &source, TStream &destination)
{
    const std::int64_t sourceSize = source.Size();
    if (sourceSize > kMaxStreamSize)
        throw EStreamError("CompressStream : source too large (2 GiB limit)");
    const auto total = static_cast<std::int32_t>(sourceSize);
    source.Seek(0, soBeginning);
    std::uint8_t header[kBlockStreamTotalSize];
    StoreLE32(header, static_cast<std::uint32_t>(total));
    destination.WriteBuffer(header, kBlockStreamTotalSize);
    return total;
}

void CompressHere(TStream &source, TStream &destination, std::int32_t total,
                  const TCompressStreamProgressEvent &progress)
{
    // Not value-initialised: zeroing 64 KiB per stream costs more than packing a small one.
    const auto buffers = std::make_unique_for_overwrite<TBlockBuffers>();
    std::int32_t remaining = total;
    while (remaining > 0) {
        const std::int32_t count = remaining < kLzBlockSize ? remaining : kLzBlockSize;
        remaining -= count;
        source.ReadBuffer(buffers->plain.data(), count);
        std::int32_t writeLength = 0;
        PackBlock(buffers->plain.data(), count, buffers->packed.data(), writeLength);
        destination.WriteBuffer(buffers->packed.data(), writeLength);
        if (progress)
            progress(destination, total, total - remaining,
                     static_cast<std::int32_t>(destination.Size()));
    }
}

// The caller reads blocks ahead into a ring of slots, workers pack them a few blocks per
// task, and the caller writes them back in order. A short read stops the reading: the
// blocks read before it are written first, as the calling thread alone would have
// written them.
void CompressOnPool(TStream &source, TStream &destination, std::int32_t total,
                    const TCompressStreamProgressEvent &progress, TWorkerThreadPool &pool)
{
    std::int64_t blockCount = (static_cast<std::int64_t>(total) + kLzBlockSize - 1) / kLzBlockSize;
    const std::int32_t window = BlocksInFlight(pool, blockCount);
    const auto slots = MakeSlots(window);
    TTaskGroup group(pool); // after the slots: its end waits for the tasks that use them
    // tasks take their own copy: it refers to the slots only, which outlive the group
    const auto slotAt = [&slots, window](std::int64_t block) -> TBlockSlot & {
        return *slots[static_cast<std::size_t>(block % window)];
    };
    std::exception_ptr readError;
    std::int64_t nextRead = 0;
    std::int64_t nextWrite = 0;
    std::int64_t written = 0;
    while (nextWrite < blockCount) {
        while (nextRead < blockCount && nextRead - nextWrite <= window - kBlocksPerTask) {
            const std::int64_t first = nextRead;
            const std::int64_t end = std::min<std::int64_t>(blockCount, first + kBlocksPerTask);
            for (; nextRead < end; ++nextRead) {
                TBlockSlot &slot = slotAt(nextRead);
                slot.plainCount = static_cast<std::int32_t>(
                    std::min<std::int64_t>(kLzBlockSize, total - nextRead * kLzBlockSize));
                try {
                    source.ReadBuffer(slot.buffers.plain.data(), slot.plainCount);
                } catch (...) {
                    readError = std::current_exception();
                    blockCount = nextRead;
                    break;
                }
                slot.done.store(false, std::memory_order_relaxed);
            }
            if (nextRead == first)
                break;
            group.Run([slotAt, first, last = nextRead] {
                for (std::int64_t block = first; block < last; ++block) {
                    TBlockSlot &slot = slotAt(block);
                    PackBlock(slot.buffers.plain.data(), slot.plainCount,
                              slot.buffers.packed.data(), slot.packedLength);
                    slot.done.store(true, std::memory_order_release);
                }
            });
        }
        if (nextWrite == blockCount)
            break;
        TBlockSlot &slot = slotAt(nextWrite);
        if (!slot.done.load(std::memory_order_acquire))
            group.WaitUntil([&slot] { return slot.done.load(std::memory_order_acquire); });
        destination.WriteBuffer(slot.buffers.packed.data(), slot.packedLength);
        written += slot.plainCount;
        ++nextWrite;
        if (progress)
            progress(destination, total, static_cast<std::int32_t>(written),
                     static_cast<std::int32_t>(destination.Size()));
    }
    if (readError)
        std::rethrow_exception(readError);
}

// Unpacks the blocks that complete `remaining` bytes on the calling thread.
void DecompressHere(TStream &source, TStream &destination, std::int32_t remaining)
{
    // Not value-initialised: zeroing 64 KiB per stream costs more than packing a small one.
    const auto buffers = std::make_unique_for_overwrite<TBlockBuffers>();
    while (remaining > 0) {
        std::uint8_t *packed = buffers->packed.data();
        const std::int32_t packedLength = ReadPackedBlock(source, packed);
        TLzUnpackResult result{};
        bool checksumMatches = false;
        UnpackBlock(packed, packedLength, buffers->plain.data(), result, checksumMatches);
        CheckUnpackedBlock(result, checksumMatches, remaining);
        destination.WriteBuffer(buffers->plain.data(), result.count);
        remaining -= result.count;
    }
}

// The caller reads blocks ahead while the total says more are due, counting every block
// as full (every writer's blocks are full but the last); workers unpack them a few
// blocks per task, and the caller checks and writes them in order. A block can only give
// fewer bytes than counted, so every block read ahead is one the calling thread alone
// would read too; when the blocks were smaller, those still due after the counted ones
// are unpacked on the calling thread, and the source is never read past the last block.
// A short read is raised after the blocks before it, which may fail first.
void DecompressOnPool(TStream &source, TStream &destination, std::int32_t total,
                      TWorkerThreadPool &pool)
{
    const std::int64_t blockCount =
        (static_cast<std::int64_t>(total) + kLzBlockSize - 1) / kLzBlockSize;
    const std::int32_t window = BlocksInFlight(pool, blockCount);
    const auto slots = MakeSlots(window);
    TTaskGroup group(pool); // after the slots: its end waits for the tasks that use them
    // tasks take their own copy: it refers to the slots only, which outlive the group
    const auto slotAt = [&slots, window](std::int64_t block) -> TBlockSlot & {
        return *slots[static_cast<std::size_t>(block % window)];
    };
    std::exception_ptr readError;
    bool readingAhead = true;
    std::int32_t counted = total; // bytes due if every block read so far is full
    std::int32_t remaining = total;
    std::int64_t nextRead = 0;
    std::int64_t nextWrite = 0;
    for (;;) {
        while (readingAhead && counted > 0 && nextRead - nextWrite <= window - kBlocksPerTask) {
            const std::int64_t first = nextRead;
            for (; nextRead < first + kBlocksPerTask && counted > 0; ++nextRead) {
                TBlockSlot &slot = slotAt(nextRead);
                try {
                    slot.packedLength = ReadPackedBlock(source, slot.buffers.packed.data());
                } catch (...) {
                    readError = std::current_exception();
                    readingAhead = false;
                    break;
                }
                counted -= std::min(counted, kLzBlockSize);
                slot.done.store(false, std::memory_order_relaxed);
            }
            if (nextRead == first)
                break;
            group.Run([slotAt, first, last = nextRead] {
                for (std::int64_t block = first; block < last; ++block) {
                    TBlockSlot &slot = slotAt(block);
                    UnpackBlock(slot.buffers.packed.data(), slot.packedLength,
                                slot.buffers.plain.data(), slot.result, slot.checksumMatches);
                    slot.done.store(true, std::memory_order_release);
                }
            });
        }
        if (nextWrite == nextRead)
            break;
        TBlockSlot &slot = slotAt(nextWrite);
        if (!slot.done.load(std::memory_order_acquire))
            group.WaitUntil([&slot] { return slot.done.load(std::memory_order_acquire); });
        const std::int32_t count = CheckUnpackedBlock(slot.result, slot.checksumMatches, remaining);
        destination.WriteBuffer(slot.buffers.plain.data(), count);
        remaining -= count;
        ++nextWrite;
    }
    if (readError)
        std::rethrow_exception(readError);
    DecompressHere(source, destination, remaining);
}

} // namespace

void CompressStream(TStream &source, TStream &destination,
                    const TCompressStreamProgressEvent &progress)
{
    CompressStream(source, destination, progress, PackingPool());
}

void CompressStream(TStream &source, TStream &destination,
                    const TCompressStreamProgressEvent &progress, TWorkerThreadPool *pool)
{
    const std::int32_t total = WriteHeader(source, destination);
    if (pool == nullptr || total <= kParallelAbove)
        CompressHere(source, destination, total, progress);
    else
        CompressOnPool(source, destination, total, progress, *pool);
}

void DeCompressStream(TStream &source, TStream &destination)
{
    DeCompressStream(source, destination, PackingPool());
}

void DeCompressStream(TStream &source, TStream &destination, TWorkerThreadPool *pool)
{
    std::uint8_t header[kBlockStreamTotalSize];
    source.ReadBuffer(header, kBlockStreamTotalSize);
    const auto total = static_cast<std::int32_t>(LoadLE32(header));
    if (total < 0)
        throw EDecompressError(kTotalSizeError);
    // The destination grows as blocks arrive: the total is untrusted until the data
    // behind it has been read.
    if (pool == nullptr || total <= kParallelAbove)
        DecompressHere(source, destination, total);
    else
        DecompressOnPool(source, destination, total, *pool);
}

} // namespace qvb
