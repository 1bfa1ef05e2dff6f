// The stored bytes of one entry as a stream, and the deciphering of an enciphered
// entry's bytes as they are read. Used by the entry data readers (QVBFileData.cpp,
// QVBEntryStream.cpp).
#pragma once

#include "codecs/URC5.h"
#include "codecs/UStreams.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace qvb {

/// The bytes [offset, offset + size) of the archive stream, read in chunks. Only the seek
/// and the read of each chunk hold the archive's read lock, so that several threads decode
/// entries of one archive at the same time. In write mode the archive stream's position
/// (where the next entry goes) is put back after each chunk. Seeks within 0..size.
class TStoredBytesStream final : public TStream
{
public:
    /// `chunkSize`: the bytes read at once from the archive (a reader that only looks at
    /// a few bytes here and there wants few).
    TStoredBytesStream(TStream &archive, std::mutex &readLock, std::int64_t offset,
                       std::int64_t size, bool keepArchivePosition,
                       std::int64_t chunkSize = kDefaultChunkSize);
    static constexpr std::int64_t kDefaultChunkSize = 64 * 1024;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Writes nothing and returns 0.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError for a target outside 0..size.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }

private:
    void Refill();
    void ReadArchive(std::uint8_t *out, std::int64_t count);

    TStream &FArchive;
    std::mutex &FReadLock;
    std::int64_t FOffset;
    std::int64_t FSize;
    bool FKeepArchivePosition;
    std::int64_t FChunkSize;
    std::int64_t FPosition = 0;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FBufferPos = 0; ///< the stream position of the buffer's first byte
    std::int64_t FBufferEnd = 0; ///< bytes held in the buffer
};

/// Deciphers (RC5, CBC, zero starting vector) the stored bytes of an enciphered entry as
/// they are read: the same bytes as RC5Decrypt of the whole, without holding the whole. A
/// stored size that is not a multiple of 8 reads as empty, as RC5Decrypt gives. Seeks
/// anywhere when the source can (a block's plain text needs only the block before it).
class TDecipherStream final : public TStream
{
public:
    /// Raises the cipher's key-length error before anything is read. `chunkSize` (a
    /// multiple of 8): the bytes deciphered at once.
    TDecipherStream(TStream &source, std::string_view key,
                    std::int64_t chunkSize = TStoredBytesStream::kDefaultChunkSize);
    TDecipherStream(const TDecipherStream &) = delete;
    TDecipherStream &operator=(const TDecipherStream &) = delete;
    ~TDecipherStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Writes nothing and returns 0.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError for a target outside 0..size.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }

private:
    void Refill();

    TStream &FSource;
    std::int64_t FChunkSize;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
    std::unique_ptr<TRC5Context> FContext = std::make_unique<TRC5Context>();
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FBufferPos = 0;  ///< the stream position of the buffer's first byte
    std::int64_t FBufferEnd = 0;  ///< deciphered bytes held in the buffer
    std::int64_t FSourcePos = -1; ///< where the source stands; -1: unknown
};

} // namespace qvb
