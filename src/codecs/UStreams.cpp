// Byte streams.
#include "codecs/UStreams.h"

#include "base/UExceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qvb {

// ---- TStream

std::int64_t TStream::Size()
{
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t /*newSize*/)
{
    throw EStreamError("SetSize not supported by this stream");
}

void TStream::ReadBuffer(void *buffer, std::int64_t count)
{
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void *buffer, std::int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError();
}

std::int64_t TStream::CopyFrom(TStream &source, std::int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr std::int64_t kChunk = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min(left, kChunk);
        source.ReadBuffer(buffer.get(), n);
        WriteBuffer(buffer.get(), n);
        left -= n;
    }
    return count;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string &fileName, TFileMode mode)
    : FFileName(fileName)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TFileMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case TFileMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    do {
        FHandle = ::open(fileName.c_str(), flags, 0644);
    } while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) {
        const char *reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate)
            throw EFCreateError(
                FormatText("Cannot create file \"%s\". %s", fileName.c_str(), reason));
        throw EFOpenError(FormatText("Cannot open file \"%s\". %s", fileName.c_str(), reason));
    }
    struct stat info
    {
    };
    if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(
            FormatText("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(EISDIR)));
    }
}

TFileStream::TFileStream(int handle, std::string fileName)
    : FFileName(std::move(fileName))
    , FHandle(handle)
{}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count)
{
    std::int64_t done = 0;
    auto *out = static_cast<char *>(buffer);
    while (done < count) {
        const ssize_t n = ::read(FHandle, out + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count)
{
    std::int64_t done = 0;
    const auto *in = static_cast<const char *>(buffer);
    while (done < count) {
        const ssize_t n = ::write(FHandle, in + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (FWriteErrorCode == 0)
                FWriteErrorCode = errno;
            throw EWriteError(
                FormatText("Stream write error: %s (%s)", std::strerror(errno), FFileName.c_str()));
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence =
        origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
    const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (result < 0)
        throw EStreamError(
            FormatText("Seek error: %s (%s)", std::strerror(errno), FFileName.c_str()));
    return result;
}

std::int64_t TFileStream::Size()
{
    struct stat info
    {
    };
    if (::fstat(FHandle, &info) != 0)
        return TStream::Size();
    return info.st_size;
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) {
        if (FWriteErrorCode == 0)
            FWriteErrorCode = errno;
        throw EWriteError(FormatText("Cannot set the size of \"%s\": %s", FFileName.c_str(),
                                     std::strerror(errno)));
    }
    if (Position() > newSize)
        Seek(newSize, soBeginning);
}

void TFileStream::Flush()
{
    if (::fsync(FHandle) != 0 && errno != EINVAL && errno != EROFS) {
        if (FWriteErrorCode == 0)
            FWriteErrorCode = errno;
        throw EWriteError(
            FormatText("Stream write error: %s (%s)", std::strerror(errno), FFileName.c_str()));
    }
}

// ---- TReadOnlyStream

namespace {

std::int32_t CheckedSize(std::size_t size)
{
    if (size > static_cast<std::size_t>(TBlockBufferedStream::kMaxSize))
        throw EStreamError("Data too large for a memory stream (2 GiB limit)");
    return static_cast<std::int32_t>(size);
}

} // namespace

TReadOnlyStream::TReadOnlyStream(std::string bytes)
    : FBytes(std::make_shared<const std::string>(std::move(bytes)))
    , FData(reinterpret_cast<const std::uint8_t *>(FBytes->data()))
    , FSize(CheckedSize(FBytes->size()))
{}

TReadOnlyStream::TReadOnlyStream(std::string bytes, std::int32_t start)
    : FBytes(std::make_shared<const std::string>(std::move(bytes)))
{
    const std::int32_t length = CheckedSize(FBytes->size());
    const std::int32_t first = std::max(start, 1) - 1;
    if (length >= start && first <= length) {
        FData = reinterpret_cast<const std::uint8_t *>(FBytes->data()) + first;
        FSize = length - first;
    } else {
        FData = reinterpret_cast<const std::uint8_t *>(FBytes->data());
        FSize = 0;
    }
}

TReadOnlyStream::TReadOnlyStream(const void *data, std::int32_t length)
    : FData(static_cast<const std::uint8_t *>(data))
    , FSize(std::max(length, 0))
{}

std::int64_t TReadOnlyStream::Read(void *buffer, std::int64_t count)
{
    const std::int64_t n = std::min<std::int64_t>(count, FSize - FPosition);
    if (n <= 0)
        return n;
    std::memcpy(buffer, FData + FPosition, static_cast<std::size_t>(n));
    FPosition += static_cast<std::int32_t>(n);
    return n;
}

std::int64_t TReadOnlyStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    return 0;
}

std::int64_t TReadOnlyStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target = SeekTarget(offset, origin, FPosition, FSize);
    if (target < 0 || target > FSize)
        throw EAssertionFailed();
    FPosition = static_cast<std::int32_t>(target);
    return FPosition;
}

void TReadOnlyStream::SetSize(std::int64_t /*newSize*/)
{
    throw EStreamError("SetSize no supported");
}

// ---- TBlockBufferedStream

TBlockBufferedStream::TBlockBufferedStream(std::int32_t blockSize)
    : FBlockSize(std::max(blockSize, kDefaultBlockSize))
{}

void TBlockBufferedStream::GrowCapacity(std::int64_t needed)
{
    if (needed > kMaxSize)
        throw EWriteError("Memory stream size limit of 2 GiB exceeded");
    std::int64_t add = (needed - FCapacity) / FBlockSize;
    if ((static_cast<std::int64_t>(FBlocks.size()) + add) * FBlockSize < needed)
        ++add;
    for (std::int64_t i = 0; i < add; ++i) {
        FBlocks.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBlockSize)));
        FCapacity = static_cast<std::int64_t>(FBlocks.size()) * FBlockSize;
    }
}

std::int64_t TBlockBufferedStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = CurrentPosition() + count;
    if (end > FSize) {
        if (end > FCapacity)
            GrowCapacity(end);
        FSize = end;
    }
    CheckNotReleased();
    const auto *in = static_cast<const std::uint8_t *>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t room = FBlockSize - FBlockOffset;
        const std::int64_t n = std::min(left, room);
        std::memcpy(FBlocks[FBlockIndex].get() + FBlockOffset, in, static_cast<std::size_t>(n));
        in += n;
        left -= n;
        if (n == room) {
            ++FBlockIndex;
            FBlockOffset = 0;
        } else {
            FBlockOffset += static_cast<std::int32_t>(n);
        }
    }
    return count;
}

std::int64_t TBlockBufferedStream::Read(void *buffer, std::int64_t count)
{
    const std::int64_t n = std::min(count, FSize - CurrentPosition());
    if (n <= 0)
        return n;
    CheckNotReleased();
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::int64_t left = n;
    while (left > 0) {
        const std::int64_t room = FBlockSize - FBlockOffset;
        const std::int64_t part = std::min(left, room);
        std::memcpy(out, FBlocks[FBlockIndex].get() + FBlockOffset, static_cast<std::size_t>(part));
        out += part;
        left -= part;
        if (part == room) {
            ++FBlockIndex;
            FBlockOffset = 0;
        } else {
            FBlockOffset += static_cast<std::int32_t>(part);
        }
    }
    return n;
}

std::int64_t TBlockBufferedStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target =
        std::clamp<std::int64_t>(SeekTarget(offset, origin, CurrentPosition(), FSize), 0, FSize);
    FBlockIndex = static_cast<std::int32_t>(target / FBlockSize);
    FBlockOffset = static_cast<std::int32_t>(target % FBlockSize);
    return target;
}

void TBlockBufferedStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throw EAssertionFailed();
    if (newSize > FCapacity)
        GrowCapacity(newSize);
    FSize = newSize;
    if (CurrentPosition() > FSize)
        Seek(FSize, soBeginning);
}

void TBlockBufferedStream::CheckNotReleased() const
{
    if (FBlockIndex < FReleased)
        throw EStreamError("Memory stream: these bytes were already released");
}

void TBlockBufferedStream::ReleaseBefore(std::int64_t position)
{
    const std::int64_t end = std::min(position, FSize) / FBlockSize;
    for (; FReleased < end; ++FReleased)
        FBlocks[static_cast<std::size_t>(FReleased)].reset();
}

std::string TBlockBufferedStream::ToByteString() const
{
    if (FReleased > 0)
        throw EStreamError("Memory stream: its first bytes were already released");
    std::string result(static_cast<std::size_t>(FSize), '\0');
    std::int64_t done = 0;
    for (std::size_t i = 0; done < FSize; ++i) {
        const std::int64_t n = std::min<std::int64_t>(FBlockSize, FSize - done);
        std::memcpy(result.data() + done, FBlocks[i].get(), static_cast<std::size_t>(n));
        done += n;
    }
    return result;
}

// ---- TBlockStringStream

TBlockStringStream::TBlockStringStream(std::string_view bytes, std::int32_t blockSize)
    : TBlockBufferedStream(blockSize)
{
    Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    Seek(0, soBeginning);
}

std::u16string TBlockStringStream::ToString() const
{
    const std::string bytes = ToByteString();
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return text;
}

void TBlockStringStream::WriteLineBreak()
{
    Write("\r\n", 2);
}

void TBlockStringStream::WriteChar16(char16_t c)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c & 0xFF),
                                   static_cast<std::uint8_t>(c >> 8)};
    Write(bytes, 2);
}

void TBlockStringStream::WriteBytes(std::string_view bytes)
{
    Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBlockStringStream::WriteBytesLine(std::string_view bytes)
{
    WriteBytes(bytes);
    WriteLineBreak();
}

void TBlockStringStream::WriteText8(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i] & 0xFF);
    WriteBytes(bytes);
}

void TBlockStringStream::WriteText8Line(std::u16string_view text)
{
    WriteText8(text);
    WriteLineBreak();
}

void TBlockStringStream::WriteText16(std::u16string_view text)
{
    for (const char16_t c : text)
        WriteChar16(c);
}

void TBlockStringStream::WriteText16Part(std::u16string_view text, std::int32_t start,
                                         std::int32_t count)
{
    if (count <= 0)
        return;
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(start) + count - 1,
                                                     static_cast<std::int64_t>(text.size()));
    for (std::int64_t i = first; i <= last; ++i)
        WriteChar16(text[static_cast<std::size_t>(i - 1)]);
}

void TBlockStringStream::WriteInteger(std::int32_t value)
{
    WriteBytes(std::to_string(value));
}

} // namespace qvb
