// Unpacking a raw Deflate stream ("DEF" payload) as it is read, in bounded memory.
// Layout: docs/codecs.md, "Deflate payload".
#pragma once

#include "codecs/UStreams.h"

#include <cstdint>
#include <memory>

namespace qvb {

/// Read-only stream of the bytes a raw Deflate stream unpacks to, reading the packed
/// bytes from `source` (from its position) 64 KiB at a time. Memory: zlib's 32 KiB window
/// and the input buffer, whatever the size.
class TInflateStream final : public TStream
{
public:
    /// Stops after `outputLimit` bytes when that is 0 or more. Raises std::bad_alloc when
    /// zlib cannot set up.
    explicit TInflateStream(TStream &source, std::int64_t outputLimit = -1);
    TInflateStream(const TInflateStream &) = delete;
    TInflateStream &operator=(const TInflateStream &) = delete;
    ~TInflateStream() override;

    /// Unpacks up to `count` bytes; 0 once the stream has ended (or the limit is reached).
    /// Raises EDeflateError as DeflateDecompress does: Z_DATA_ERROR with zlib's reason for
    /// damaged data, Z_BUF_ERROR for a stream that ends before its final block.
    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Raises EStreamError: the stream cannot be written.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError except to ask for the position (Seek(0, soCurrent)).
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TStream &FSource;
    std::int64_t FOutputLimit;
    std::int64_t FProduced = 0;
    bool FEnded = false;
};

} // namespace qvb
