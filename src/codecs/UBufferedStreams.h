// Streams that save system calls and adapt other outputs: a read-only stream that reads
// its source in large pieces, a disk file written through a buffer, and a write-only
// stream over an std::ostream.
#pragma once

#include "codecs/UStreams.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace qvb {

/// A read-only stream that reads its source in large pieces: entry reads make many small
/// reads and seeks, which would each be a system call on a file.
class TBufferedReadStream final : public TStream
{
public:
    explicit TBufferedReadStream(std::unique_ptr<TStream> source);
    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Writes nothing and returns 0.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError for a target before the start.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }

private:
    static constexpr std::int64_t kBufferSize = 256 * 1024;
    std::unique_ptr<TStream> FSource;
    std::unique_ptr<char[]> FBuffer;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
};

/// A disk file written through a buffer: an entry write is several small writes and a
/// size query per block, each of which would be a system call. Still a TFileStream, so
/// that storing a folder recognises the archive's own file.
class TBufferedFileStream final : public TFileStream
{
public:
    /// Takes over `handle`, open for writing on `fileName`; starts at the handle's position.
    TBufferedFileStream(int handle, const std::string &fileName);
    TBufferedFileStream(const TBufferedFileStream &) = delete;
    TBufferedFileStream &operator=(const TBufferedFileStream &) = delete;
    /// Writes what is still buffered; errors are swallowed (call FlushBuffer to see them).
    ~TBufferedFileStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t newSize) override;
    /// Writes the buffered bytes to the file; raises EWriteError.
    void FlushBuffer();

private:
    static constexpr std::int64_t kBufferSize = 1 << 20;
    void Advance(std::int64_t count);

    std::string FBuffer;
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
};

/// A write-only stream over an std::ostream (standard output, for instance).
class TOutputStream final : public TStream
{
public:
    explicit TOutputStream(std::ostream &out)
        : FOut(out)
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Returns 0 when the ostream has failed.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Only where the stream already stands; raises EStreamError elsewhere.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FWritten; }

private:
    std::ostream &FOut;
    std::int64_t FWritten = 0;
};

} // namespace qvb
