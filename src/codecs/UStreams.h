// Byte streams: the abstract stream, a file stream, a read-only view over bytes in
// memory and a growable memory stream kept as a list of fixed-size blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

/// The absolute position that Seek(offset, origin) names for a stream standing at
/// `position` and holding `size` bytes. Each stream checks the target against what it
/// allows (an unknown origin counts from the start).
constexpr std::int64_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position,
                                  std::int64_t size)
{
    switch (origin) {
    case soCurrent:
        return position + offset;
    case soEnd:
        return size + offset;
    default:
        return offset;
    }
}

/// Abstract byte stream. Read and Write may transfer fewer bytes than asked;
/// ReadBuffer and WriteBuffer turn a short transfer into EReadError / EWriteError.
class TStream
{
public:
    TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;
    virtual ~TStream() = default;

    /// Copies up to `count` bytes into `buffer`; returns the number copied.
    virtual std::int64_t Read(void *buffer, std::int64_t count) = 0;
    /// Writes up to `count` bytes; returns the number written.
    virtual std::int64_t Write(const void *buffer, std::int64_t count) = 0;
    /// Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    /// The size; the default seeks to the end and back.
    virtual std::int64_t Size();
    /// Sets the size; the default raises EStreamError.
    virtual void SetSize(std::int64_t newSize);

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

    /// Reads exactly `count` bytes or raises EReadError ("Stream read error").
    void ReadBuffer(void *buffer, std::int64_t count);
    /// Writes exactly `count` bytes or raises EWriteError ("Stream write error").
    void WriteBuffer(const void *buffer, std::int64_t count);
    void WriteBuffer(std::string_view bytes)
    {
        WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    /// Copies `count` bytes from the source's position; count 0 copies the whole source
    /// from its start. Returns the number of bytes copied.
    std::int64_t CopyFrom(TStream &source, std::int64_t count);
};

enum class TFileMode {
    fmOpenRead,      ///< existing file, read only
    fmOpenReadWrite, ///< existing file, read and write
    fmCreate         ///< created or truncated, read and write
};

/// A stream over a disk file (path in UTF-8).
class TFileStream : public TStream
{
public:
    /// Raises EFOpenError or EFCreateError with the file name and the system's reason.
    TFileStream(const std::string &fileName, TFileMode mode);
    /// Takes over an open handle (closed with the stream); `fileName` names it in errors.
    TFileStream(int handle, std::string fileName);
    ~TFileStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;
    /// Flushes the file to the disk; raises EWriteError on failure.
    void Flush();
    const std::string &FileName() const { return FFileName; }
    /// The open handle, for a copy the kernel makes (copy_file_range); owned by the stream.
    int Handle() const { return FHandle; }
    /// The errno of the first write, size change or flush that failed; 0 while none has.
    /// Tells a caller that the file itself failed, whatever message wraps the error.
    int WriteErrorCode() const { return FWriteErrorCode; }

private:
    std::string FFileName;
    int FHandle = -1;
    int FWriteErrorCode = 0;
};

/// A read-only view over bytes in memory; sizes and positions are 32-bit signed.
class TReadOnlyStream : public TStream
{
public:
    /// Keeps the byte string and covers all of it.
    explicit TReadOnlyStream(std::string bytes);
    /// Keeps the byte string and covers it from the 1-based index `start` on.
    TReadOnlyStream(std::string bytes, std::int32_t start);
    /// Covers raw memory that the caller keeps alive and unchanged.
    TReadOnlyStream(const void *data, std::int32_t length);

    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Writes nothing and returns 0.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EAssertionFailed for a target outside 0..size; the position is kept.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }
    /// Raises EStreamError ("SetSize no supported").
    void SetSize(std::int64_t newSize) override;

private:
    std::shared_ptr<const std::string> FBytes;
    const std::uint8_t *FData = nullptr;
    std::int32_t FPosition = 0;
    std::int32_t FSize = 0;
};

/// Growable memory stream made of equal blocks that never move once allocated.
class TBlockBufferedStream : public TStream
{
public:
    static constexpr std::int32_t kDefaultBlockSize = 16384;
    static constexpr std::int64_t kMaxSize = 0x7FFFFFFF;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// The target is clamped to 0..size.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }
    /// Grows the capacity when needed (never shrinks it); a position past the new size
    /// moves to the size.
    void SetSize(std::int64_t newSize) override;

    /// The whole content as one byte string.
    std::string ToByteString() const;
    /// Frees the blocks wholly before `position`, for a stream read once front to back;
    /// a later read, write or copy of bytes there raises EStreamError.
    void ReleaseBefore(std::int64_t position);

    std::int32_t BlockSize() const { return FBlockSize; }
    std::int32_t BlockCount() const { return static_cast<std::int32_t>(FBlocks.size()); }
    std::int64_t Capacity() const { return FCapacity; }

protected:
    /// A block size below 16 384 is raised to 16 384.
    explicit TBlockBufferedStream(std::int32_t blockSize = kDefaultBlockSize);

private:
    void GrowCapacity(std::int64_t needed);
    std::int64_t CurrentPosition() const
    {
        return static_cast<std::int64_t>(FBlockIndex) * FBlockSize + FBlockOffset;
    }

    std::vector<std::unique_ptr<std::uint8_t[]>> FBlocks;
    std::int32_t FBlockSize;
    std::int32_t FBlockIndex = 0;
    std::int32_t FBlockOffset = 0;
    std::int64_t FSize = 0;
    std::int64_t FCapacity = 0;
    std::int32_t FReleased = 0; ///< blocks freed by ReleaseBefore, from the first
    void CheckNotReleased() const;
};

/// The block-buffered stream that callers create, with text-writing helpers.
class TBlockStringStream : public TBlockBufferedStream
{
public:
    explicit TBlockStringStream(std::int32_t blockSize = kDefaultBlockSize)
        : TBlockBufferedStream(blockSize)
    {}
    /// Preloads `bytes` and leaves the position at 0.
    explicit TBlockStringStream(std::string_view bytes, std::int32_t blockSize = kDefaultBlockSize);

    /// The content as UTF-16LE code units (a trailing odd byte is dropped).
    std::u16string ToString() const;

    void WriteLineBreak();
    void WriteChar16(char16_t c);
    void WriteBytes(std::string_view bytes);
    void WriteBytesLine(std::string_view bytes);
    /// Writes the low byte of every code unit.
    void WriteText8(std::u16string_view text);
    void WriteText8Line(std::u16string_view text);
    /// Writes the code units, little-endian.
    void WriteText16(std::u16string_view text);
    /// Writes the code units at 1-based positions start .. start + count - 1 that lie
    /// inside the text.
    void WriteText16Part(std::u16string_view text, std::int32_t start, std::int32_t count);
    /// Writes the decimal digits of `value` in ASCII.
    void WriteInteger(std::int32_t value);
};

} // namespace qvb
