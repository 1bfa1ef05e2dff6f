// Buffered and adapting streams.
#include "codecs/UBufferedStreams.h"

#include "base/UExceptions.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>

namespace qvb {

// ---- TBufferedReadStream

TBufferedReadStream::TBufferedReadStream(std::unique_ptr<TStream> source)
    : FSource(std::move(source))
    , FBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
    , FSize(FSource->Size())
{}

// Serves bytes from the buffer while FPosition lies inside it. Otherwise it seeks the source and
// either reads straight into the caller's memory, when at least kBufferSize bytes are still
// wanted, or refills the buffer. It stops at FSize, fixed at construction, or when the source
// gives nothing.
std::int64_t TBufferedReadStream::Read(void *buffer, std::int64_t count)
{
    auto *out = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (done < count && FPosition < FSize) {
        if (FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength) {
            const std::int64_t n = std::min(count - done, FBufferStart + FBufferLength - FPosition);
            std::memcpy(out + done, FBuffer.get() + (FPosition - FBufferStart),
                        static_cast<std::size_t>(n));
            done += n;
            FPosition += n;
            continue;
        }
        // Seek only moves FPosition, so the source must be placed here before reading.
        FSource->Seek(FPosition, soBeginning);
        if (count - done >= kBufferSize) { // large reads bypass the buffer
            const std::int64_t n = FSource->Read(out + done, count - done);
            if (n <= 0)
                break;
            done += n;
            FPosition += n;
            continue;
        }
        FBufferStart = FPosition;
        // A negative read result counts as empty and ends the loop.
        FBufferLength = std::max<std::int64_t>(FSource->Read(FBuffer.get(), kBufferSize), 0);
        if (FBufferLength == 0)
            break;
    }
    return done;
}

std::int64_t TBufferedReadStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    return 0;
}

std::int64_t TBufferedReadStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target = SeekTarget(offset, origin, FPosition, FSize);
    if (target < 0)
        throw EStreamError("Seek error: before the start of the archive");
    FPosition = target;
    return FPosition;
}
// ---- TBufferedFileStream

TBufferedFileStream::TBufferedFileStream(int handle, const std::string &fileName)
    : TFileStream(handle, fileName)
{
    // The handle may be open on a file that has content, at any position.
    FSize = TFileStream::Size();
    // The position starts where the handle already stands, not at zero.
    FPosition = TFileStream::Seek(0, soCurrent);
    FBuffer.reserve(kBufferSize);
}

TBufferedFileStream::~TBufferedFileStream()
{
    try {
        FlushBuffer();
    } catch (...) {
        // a destructor must not throw; whoever needs the bytes on the disk flushes first
    }
}

std::int64_t TBufferedFileStream::Read(void *buffer, std::int64_t count)
{
    // Pending writes reach the file first, so the read sees them and the file position matches
    // FPosition.
    FlushBuffer();
    const std::int64_t n = TFileStream::Read(buffer, count);
    FPosition += n;
    return n;
}

std::int64_t TBufferedFileStream::Write(const void *buffer, std::int64_t count)
{
    // A write that would overflow the buffer flushes it first; one at least as large as the buffer
    // then goes straight to the file, keeping the order of bytes.
    if (static_cast<std::int64_t>(FBuffer.size()) + count > kBufferSize)
        FlushBuffer();
    if (count >= kBufferSize) {
        const std::int64_t n = TFileStream::Write(buffer, count);
        // Advances by what the file took, which can be less than count.
        Advance(n);
        return n;
    }
    FBuffer.append(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
    Advance(count);
    return count;
}

std::int64_t TBufferedFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target = SeekTarget(offset, origin, FPosition, FSize);
    // A seek to the current position keeps the buffer; any move flushes it first, because the
    // buffered bytes belong at the old position.
    if (target != FPosition) {
        FlushBuffer();
        FPosition = TFileStream::Seek(target, soBeginning);
    }
    return FPosition;
}

void TBufferedFileStream::SetSize(std::int64_t newSize)
{
    FlushBuffer();
    TFileStream::SetSize(newSize);
    FSize = newSize;
    // Shrinking below the position pulls the position back to the new end.
    FPosition = std::min(FPosition, newSize);
}

void TBufferedFileStream::FlushBuffer()
{
    if (FBuffer.empty())
        return;
    const auto pending = static_cast<std::int64_t>(FBuffer.size());
    const std::int64_t n = TFileStream::Write(FBuffer.data(), pending);
    // Cleared before the check, so after a short write the buffer is empty and the exception alone
    // reports it.
    FBuffer.clear();
    if (n != pending)
        throw EWriteError();
}

void TBufferedFileStream::Advance(std::int64_t count)
{
    FPosition += count;
    // Writing past the end grows the size; writing inside it leaves the size unchanged.
    FSize = std::max(FSize, FPosition);
}

// ---- TOutputStream

std::int64_t TOutputStream::Read(void * /*buffer*/, std::int64_t /*count*/)
{
    return 0;
}

std::int64_t TOutputStream::Write(const void *buffer, std::int64_t count)
{
    FOut.write(static_cast<const char *>(buffer), static_cast<std::streamsize>(count));
    if (!FOut)
        return 0;
    FWritten += count;
    return count;
}

std::int64_t TOutputStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    // Only a seek that lands on the bytes already written is allowed, so asking for the position
    // works but any move throws.
    if (SeekTarget(offset, origin, FWritten, FWritten) != FWritten)
        throw EStreamError("The output cannot seek");
    return FWritten;
}

} // namespace qvb
