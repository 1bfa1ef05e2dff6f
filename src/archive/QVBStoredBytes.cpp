// An entry's stored bytes as a stream, deciphered or not.
#include "archive/QVBStoredBytes.h"

#include "base/UExceptions.h"

#include <algorithm>
#include <cstring>

namespace qvb {

namespace {

// With the default size, a chunk of TDecipherStream holds whole RC5 blocks.
static_assert(TStoredBytesStream::kDefaultChunkSize % kRC5BlockSize == 0);
constexpr auto kCipherBlock = static_cast<std::int64_t>(kRC5BlockSize);

// Resolves the target with SeekTarget and accepts 0..size, size included, so a seek to the end
// works.
std::int64_t CheckedTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position,
                           std::int64_t size)
{
    const std::int64_t target = SeekTarget(offset, origin, position, size);
    if (target < 0 || target > size)
        throw EStreamError("Seek outside the entry's stored bytes");
    return target;
}

} // namespace

// ---- TStoredBytesStream

TStoredBytesStream::TStoredBytesStream(TStream &archive, std::mutex &readLock, std::int64_t offset,
                                       std::int64_t size, bool keepArchivePosition,
                                       std::int64_t chunkSize)
    : FArchive(archive)
    , FReadLock(readLock)
    , FOffset(offset)
    , FSize(size)
    , FKeepArchivePosition(keepArchivePosition)
    , FChunkSize(chunkSize)
{}

std::int64_t TStoredBytesStream::Read(void *buffer, std::int64_t count)
{
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::int64_t done = 0;
    // Clamps the request to what is left; a negative count or a position at the end gives 0.
    count = std::max<std::int64_t>(0, std::min(count, FSize - FPosition));
    while (done < count) {
        const bool buffered = FPosition >= FBufferPos && FPosition < FBufferPos + FBufferEnd;
        if (!buffered) {
            // Large reads go straight into the caller's buffer.
            if (count - done >= FChunkSize) {
                const std::int64_t n = count - done;
                ReadArchive(out + done, n);
                done += n;
                FPosition += n;
                continue;
            }
            Refill();
        }
        const std::int64_t n = std::min(count - done, FBufferPos + FBufferEnd - FPosition);
        std::memcpy(out + done, FBuffer.get() + (FPosition - FBufferPos),
                    static_cast<std::size_t>(n));
        done += n;
        FPosition += n;
    }
    return done;
}

std::int64_t TStoredBytesStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    return 0;
}

std::int64_t TStoredBytesStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    FPosition = CheckedTarget(offset, origin, FPosition, FSize);
    return FPosition;
}

void TStoredBytesStream::Refill()
{
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(FChunkSize);
    const std::int64_t n = std::min(FChunkSize, FSize - FPosition);
    // Cleared before the read, so a read that throws leaves an empty buffer, never a stale one.
    FBufferEnd = 0;
    ReadArchive(FBuffer.get(), n);
    FBufferPos = FPosition;
    FBufferEnd = n;
}

void TStoredBytesStream::ReadArchive(std::uint8_t *out, std::int64_t count)
{
    const std::lock_guard<std::mutex> guard(FReadLock);
    const std::int64_t position = FKeepArchivePosition ? FArchive.Position() : 0;
    // Seeks before every chunk, because other readers share the archive stream and may have moved
    // it; the lock covers seek and read together.
    FArchive.Seek(FOffset + FPosition, soBeginning);
    FArchive.ReadBuffer(out, count);
    if (FKeepArchivePosition)
        FArchive.Seek(position, soBeginning);
}

// ---- TDecipherStream

TDecipherStream::TDecipherStream(TStream &source, std::string_view key, std::int64_t chunkSize)
    : FSource(source)
    , FChunkSize(chunkSize)
{
    RC5Init(*FContext, key.data(), key.size());
    const std::int64_t size = source.Size();
    // A size that is not a multiple of 8 gives 0, so every read returns nothing.
    FSize = size % kCipherBlock == 0 ? size : 0;
    // If the source already stands where the first read starts, Refill reads on without a seek,
    // using the chaining value that RC5Init set.
    FSourcePos = source.Position();
}

TDecipherStream::~TDecipherStream()
{
    // Clears the key schedule held in the context.
    RC5Wipe(*FContext);
}

std::int64_t TDecipherStream::Read(void *buffer, std::int64_t count)
{
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::int64_t done = 0;
    count = std::max<std::int64_t>(0, std::min(count, FSize - FPosition));
    while (done < count) {
        if (FPosition < FBufferPos || FPosition >= FBufferPos + FBufferEnd)
            Refill();
        const std::int64_t n = std::min(count - done, FBufferPos + FBufferEnd - FPosition);
        std::memcpy(out + done, FBuffer.get() + (FPosition - FBufferPos),
                    static_cast<std::size_t>(n));
        done += n;
        FPosition += n;
    }
    return done;
}

std::int64_t TDecipherStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    return 0;
}

std::int64_t TDecipherStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    FPosition = CheckedTarget(offset, origin, FPosition, FSize);
    return FPosition;
}

// Deciphers the chunk that holds the position. Reading on from the chunk before needs no
// seek: the chaining register already holds the last cipher block.
void TDecipherStream::Refill()
{
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(FChunkSize);
    // Rounds down to the block start: position 13 gives start 8.
    const std::int64_t start = FPosition - FPosition % kCipherBlock;
    if (start != FSourcePos) {
        // CBC: the block before is the chaining value (the starting vector for the first)
        std::uint8_t previous[kRC5BlockSize] = {};
        if (start > 0) {
            // For start 8, reads bytes 0..7 as the chaining value, which leaves the source at 8,
            // where the chunk starts.
            FSource.Seek(start - kCipherBlock, soBeginning);
            FSource.ReadBuffer(previous, kCipherBlock);
        } else {
            FSource.Seek(0, soBeginning);
        }
        std::memcpy(FContext->chain, previous, kRC5BlockSize);
        FSourcePos = start;
    }
    // A multiple of 8, because FSize, start and the chunk size all are.
    const std::int64_t n = std::min(FChunkSize, FSize - start);
    FBufferEnd = 0;
    FSourcePos = -1; // unknown should the read fail
    FSource.ReadBuffer(FBuffer.get(), n);
    for (std::int64_t i = 0; i < n; i += kCipherBlock)
        RC5DecryptCBC(*FContext, FBuffer.get() + i, FBuffer.get() + i);
    FBufferPos = start;
    FBufferEnd = n;
    // The next chunk in sequence starts here, so its Refill skips the seek.
    FSourcePos = start + n;
}

} // namespace qvb
