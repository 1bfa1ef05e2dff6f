// Entry data: writing an entry's bytes at the end of the archive stream and reading them
// back, by compression style. Layout: docs/format.md, "Entry data".
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/URC5.h"
#include "codecs/UTaggedCodecs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace qvb {

namespace {

/// Hears of each packed block of an entry: source size, bytes packed, stored bytes so far.
using TPackedBlockEvent =
    std::function<void(std::int32_t sourceSize, std::int32_t processed, std::int64_t stored)>;

constexpr std::int64_t kAutomaticSampleSize = 16384; // docs/format.md, "Entry data"
constexpr std::int64_t kSmallTaggedEntry = 4096;     // below: Deflate for styles 4 to 7
constexpr std::int64_t kChunkSize = 64 * 1024;       // a multiple of the RC5 block size
static_assert(kChunkSize % kRC5BlockSize == 0);

std::int32_t Clamp32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Streams that only move forward: the position is the number of bytes passed so far.
class TForwardStream : public TStream
{
public:
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        if (offset != 0 || origin != soCurrent)
            throw EStreamError("Seek not supported by this stream");
        return FPassed;
    }

protected:
    std::int64_t FPassed = 0;
};

// The stored bytes of one entry, [offset, offset + size) of the archive stream, read in
// chunks. Only the seek and the read of each chunk hold the archive's read lock, so that
// several threads decode entries of one archive at the same time. In write mode the
// archive stream's position (where the next entry goes) is put back after each chunk.
class TStoredBytesStream final : public TForwardStream
{
public:
    TStoredBytesStream(TStream &archive, std::mutex &readLock, std::int64_t offset,
                       std::int64_t size, bool keepArchivePosition)
        : FArchive(archive)
        , FReadLock(readLock)
        , FOffset(offset)
        , FSize(size)
        , FKeepArchivePosition(keepArchivePosition)
    {}

    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        auto *out = static_cast<std::uint8_t *>(buffer);
        std::int64_t done = 0;
        count = std::min(count, FSize - FPassed);
        while (done < count) {
            if (FBufferStart == FBufferEnd) {
                // Large reads go straight into the caller's buffer.
                if (count - done >= kChunkSize) {
                    const std::int64_t n = count - done;
                    ReadArchive(out + done, n);
                    done += n;
                    FPassed += n;
                    continue;
                }
                Refill();
            }
            const std::int64_t n = std::min(count - done, FBufferEnd - FBufferStart);
            std::memcpy(out + done, FBuffer.get() + FBufferStart, static_cast<std::size_t>(n));
            FBufferStart += n;
            done += n;
            FPassed += n;
        }
        return done;
    }
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Size() override { return FSize; }

private:
    void Refill()
    {
        if (!FBuffer)
            FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize);
        const std::int64_t n = std::min(kChunkSize, FSize - FPassed);
        ReadArchive(FBuffer.get(), n);
        FBufferStart = 0;
        FBufferEnd = n;
    }

    void ReadArchive(std::uint8_t *out, std::int64_t count)
    {
        const std::lock_guard<std::mutex> guard(FReadLock);
        const std::int64_t position = FKeepArchivePosition ? FArchive.Position() : 0;
        FArchive.Seek(FOffset + FPassed, soBeginning);
        FArchive.ReadBuffer(out, count);
        if (FKeepArchivePosition)
            FArchive.Seek(position, soBeginning);
    }

    TStream &FArchive;
    std::mutex &FReadLock;
    std::int64_t FOffset;
    std::int64_t FSize;
    bool FKeepArchivePosition;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferEnd = 0;
};

// Deciphers (RC5, CBC, zero starting vector) the stored bytes of an enciphered entry as
// they are read: the same bytes as RC5Decrypt of the whole, without holding the whole. A
// stored size that is not a multiple of 8 reads as empty, as RC5Decrypt gives.
class TDecipherStream final : public TForwardStream
{
public:
    // Raises the cipher's key-length error before anything is read.
    TDecipherStream(TStream &source, std::string_view key)
        : FSource(source)
    {
        RC5Init(*FContext, key.data(), key.size());
        const std::int64_t size = source.Size();
        FSize = size % static_cast<std::int64_t>(kRC5BlockSize) == 0 ? size : 0;
    }
    TDecipherStream(const TDecipherStream &) = delete;
    TDecipherStream &operator=(const TDecipherStream &) = delete;
    ~TDecipherStream() override { RC5Wipe(*FContext); }

    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        auto *out = static_cast<std::uint8_t *>(buffer);
        std::int64_t done = 0;
        count = std::min(count, FSize - FPassed);
        while (done < count) {
            if (FBufferStart == FBufferEnd) {
                const std::int64_t n = std::min(kChunkSize, FSize - FPassed - done);
                FSource.ReadBuffer(FBuffer.get(), n);
                for (std::int64_t i = 0; i < n; i += kRC5BlockSize)
                    RC5DecryptCBC(*FContext, FBuffer.get() + i, FBuffer.get() + i);
                FBufferStart = 0;
                FBufferEnd = n;
            }
            const std::int64_t n = std::min(count - done, FBufferEnd - FBufferStart);
            std::memcpy(out + done, FBuffer.get() + FBufferStart, static_cast<std::size_t>(n));
            FBufferStart += n;
            done += n;
        }
        FPassed += done;
        return done;
    }
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Size() override { return FSize; }

private:
    TStream &FSource;
    std::int64_t FSize = 0;
    std::unique_ptr<TRC5Context> FContext = std::make_unique<TRC5Context>();
    std::unique_ptr<std::uint8_t[]> FBuffer = std::make_unique<std::uint8_t[]>(kChunkSize);
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferEnd = 0;
};

// Enciphers what is written to it (RC5, CBC, zero starting vector) onto the archive
// stream; Finish pads the last block with zero bytes. The same bytes as RC5Encrypt of
// the whole. Size is the count of bytes written to it so far, before padding.
class TEncipherStream final : public TForwardStream
{
public:
    // Raises the cipher's key-length error before anything is written.
    TEncipherStream(TStream &destination, std::string_view key)
        : FDestination(destination)
    {
        RC5Init(*FContext, key.data(), key.size());
    }
    TEncipherStream(const TEncipherStream &) = delete;
    TEncipherStream &operator=(const TEncipherStream &) = delete;
    ~TEncipherStream() override { RC5Wipe(*FContext); }

    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        const auto *in = static_cast<const std::uint8_t *>(buffer);
        std::int64_t done = 0;
        while (done < count) {
            const std::int64_t n = std::min(count - done, kChunkSize - FPending);
            std::memcpy(FBuffer.get() + FPending, in + done, static_cast<std::size_t>(n));
            FPending += n;
            done += n;
            if (FPending == kChunkSize)
                Flush(kChunkSize);
        }
        FPassed += done;
        return done;
    }
    std::int64_t Size() override { return FPassed; }

    void Finish()
    {
        const std::int64_t tail = FPending % static_cast<std::int64_t>(kRC5BlockSize);
        const std::int64_t padded = tail == 0 ? FPending : FPending + kRC5BlockSize - tail;
        std::memset(FBuffer.get() + FPending, 0, static_cast<std::size_t>(padded - FPending));
        Flush(padded);
    }

private:
    void Flush(std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; i += kRC5BlockSize)
            RC5EncryptCBC(*FContext, FBuffer.get() + i, FBuffer.get() + i);
        FDestination.WriteBuffer(FBuffer.get(), count);
        FPending = 0;
    }

    TStream &FDestination;
    std::unique_ptr<TRC5Context> FContext = std::make_unique<TRC5Context>();
    std::unique_ptr<std::uint8_t[]> FBuffer = std::make_unique<std::uint8_t[]>(kChunkSize);
    std::int64_t FPending = 0;
};

// The automatic style: the fast style when the block stream of the first 16 KiB is
// strictly shorter than those bytes (framing included), else stored. When the sample is
// the whole source, its block stream is the entry's stored bytes in the fast style:
// `packedWhole` keeps them then, so they are not packed twice.
TQVBCompressionStyle ChooseAutomaticStyle(TStream &source, std::int64_t actualSize,
                                          std::string &packedWhole)
{
    const std::int64_t sampleSize = std::min(actualSize, kAutomaticSampleSize);
    TBlockStringStream sample;
    if (sampleSize > 0)
        sample.CopyFrom(source, sampleSize);
    source.Seek(0, soBeginning);
    TBlockStringStream packed;
    CompressStream(sample, packed);
    if (packed.Size() >= sampleSize)
        return csNoCompression;
    if (sampleSize == actualSize)
        packedWhole = packed.ToByteString();
    return csFastest;
}

// The tagged-string format code of an entry of a tagged style (4 to 7); docs/format.md,
// "Entry data".
std::uint8_t TaggedFormat(const TTaggedCodec &codec, std::int64_t actualSize)
{
    return actualSize < kSmallTaggedEntry ? kFormatDeflate : codec.format;
}

// Writes the stored bytes of the `actualSize` bytes of `source` (from position 0) in
// `style` (not csAutomatic) at the position of `destination`, which holds no other bytes
// after `start`; `blockDone` hears of every packed block with the stored bytes so far.
// Returns the number of stored bytes.
std::int64_t WriteStoredBytes(TStream &source, std::int64_t actualSize, TQVBCompressionStyle style,
                              const TTaggedCodec *tagged, std::string_view cryptKey,
                              TStream &destination, std::int64_t start,
                              const TPackedBlockEvent &blockDone)
{
    const auto relay = [&blockDone](std::int64_t base) -> TCompressStreamProgressEvent {
        if (!blockDone)
            return {};
        return [&blockDone, base](TStream &, std::int32_t sourceSize, std::int32_t processed,
                                  std::int32_t destinationSize) {
            blockDone(sourceSize, processed, destinationSize - base);
        };
    };
    switch (style) {
    case csNoCompression:
        if (actualSize > 0)
            destination.CopyFrom(source, actualSize);
        return actualSize;
    case csFastest:
        CompressStream(source, destination, relay(start));
        return destination.Position() - start;
    case csCryptRC5: {
        // An unusable key is refused before anything is packed.
        TEncipherStream encipher(destination, cryptKey);
        CompressStream(source, encipher, relay(0));
        encipher.Finish();
        return destination.Position() - start;
    }
    default: {
        // Tagged styles pack the whole entry in memory, in one piece.
        if (actualSize > std::numeric_limits<std::int32_t>::max())
            throw EQVBException("TQVBFile.SetData : data larger than 2 GiB");
        std::string data(static_cast<std::size_t>(actualSize), '\0');
        source.ReadBuffer(data.data(), actualSize);
        const std::string packed = CompressString(data, 0, TaggedFormat(*tagged, actualSize));
        destination.WriteBuffer(packed);
        return static_cast<std::int64_t>(packed.size());
    }
    }
}

// The codec of a tagged style; raises for a style that no codec or rule knows.
const TTaggedCodec *CheckedStyle(TQVBCompressionStyle style)
{
    const TTaggedCodec *tagged = FindTaggedCodecByEntryStyle(style);
    if (style > csCryptRC5 && tagged == nullptr)
        throw EQVBException("TQVBFile.SetData : unknown compression style");
    return tagged;
}

} // namespace

TQVBPackedEntry PackEntryData(TStream &source, TQVBCompressionStyle style,
                              std::string_view cryptKey)
{
    const TTaggedCodec *tagged = CheckedStyle(style);
    TQVBPackedEntry packed;
    source.Seek(0, soBeginning);
    packed.actualSize = source.Size();
    std::string packedWhole;
    packed.style =
        style == csAutomatic ? ChooseAutomaticStyle(source, packed.actualSize, packedWhole) : style;
    const TPackedBlockEvent blockDone = [&packed](std::int32_t sourceSize, std::int32_t processed,
                                                  std::int64_t storedSoFar) {
        packed.blocks.push_back({sourceSize, processed, Clamp32(storedSoFar)});
    };
    if (!packedWhole.empty()) {
        // one block, reported as the packing of the whole reports it
        blockDone(Clamp32(packed.actualSize), Clamp32(packed.actualSize),
                  static_cast<std::int64_t>(packedWhole.size()));
        packed.stored = std::move(packedWhole);
        return packed;
    }
    TBlockStringStream stored;
    WriteStoredBytes(source, packed.actualSize, packed.style, tagged, cryptKey, stored, 0,
                     blockDone);
    packed.stored = stored.ToByteString();
    return packed;
}

void TQVBFile::WriteFromStream(TStream &aStream,
                               const TQVBCompressionProgressEvent &onCompressionProgress)
{
    TStream &archive = *Owner()->FStream;
    if (Owner()->FFinished)
        throw EQVBException(ClassName() + ".WriteFromStream : the archive is already finished");
    const TTaggedCodec *tagged = CheckedStyle(FCompressionStyle);

    FOffset = archive.Position();
    aStream.Seek(0, soBeginning);
    FActualSize = aStream.Size();
    if (onCompressionProgress)
        onCompressionProgress(FName, Clamp32(FActualSize), 0, 0);
    std::string packedWhole;
    if (FCompressionStyle == csAutomatic)
        FCompressionStyle = ChooseAutomaticStyle(aStream, FActualSize, packedWhole);
    // The handler goes down the call, so nothing of this write outlives it.
    TPackedBlockEvent blockDone;
    if (onCompressionProgress)
        blockDone = [this, &onCompressionProgress](std::int32_t sourceSize, std::int32_t processed,
                                                   std::int64_t storedSoFar) {
            onCompressionProgress(FName, sourceSize, processed, Clamp32(storedSoFar));
        };
    if (!packedWhole.empty()) {
        archive.WriteBuffer(packedWhole);
        FSize = static_cast<std::int64_t>(packedWhole.size());
        if (blockDone)
            blockDone(Clamp32(FActualSize), Clamp32(FActualSize), FSize);
    } else {
        FSize = WriteStoredBytes(aStream, FActualSize, FCompressionStyle, tagged,
                                 Owner()->FCryptKey, archive, FOffset, blockDone);
    }
    if (onCompressionProgress)
        onCompressionProgress(FName, Clamp32(FActualSize), Clamp32(FActualSize), Clamp32(FSize));
}

void TQVBFile::WritePacked(const TQVBPackedEntry &packed,
                           const TQVBCompressionProgressEvent &onCompressionProgress)
{
    TStream &archive = *Owner()->FStream;
    if (Owner()->FFinished)
        throw EQVBException(ClassName() + ".WriteFromStream : the archive is already finished");
    FOffset = archive.Position();
    FActualSize = packed.actualSize;
    FCompressionStyle = packed.style;
    if (onCompressionProgress)
        onCompressionProgress(FName, Clamp32(FActualSize), 0, 0);
    archive.WriteBuffer(packed.stored);
    FSize = static_cast<std::int64_t>(packed.stored.size());
    if (onCompressionProgress) {
        for (const TQVBPackedEntry::TBlock &block : packed.blocks)
            onCompressionProgress(FName, block.sourceSize, block.processed, block.stored);
        onCompressionProgress(FName, Clamp32(FActualSize), Clamp32(FActualSize), Clamp32(FSize));
    }
}

void TQVBFile::CheckStoredRange() const
{
    if (FSize < 0 || FActualSize < 0)
        throw EQVBInvalidFormat(FormatText("%s.GetData : \"%s\" has a negative size",
                                           ClassName().c_str(), Utf16ToUtf8(FName).c_str()));
    if (FSize == 0)
        return;
    // Entry data lies between the header and the directory block.
    const std::int64_t dataEnd =
        Owner()->FOpenWrite ? Owner()->FStream->Size() : Owner()->FDirectoryPos;
    if (FOffset < kQVBHeaderSize || FOffset > dataEnd || FSize > dataEnd - FOffset)
        throw EQVBInvalidFormat(
            FormatText("%s.GetData : the data of \"%s\" lies outside the archive",
                       ClassName().c_str(), Utf16ToUtf8(FName).c_str()));
}

namespace {

// The output of a block-stream entry: passes the bytes on, and holds the entry to its
// ActualSize, so a block stream claiming more (a small archive expanding to gigabytes)
// stops at the first byte too many, and one that ends short fails like the tagged styles.
class TSizedOutputStream final : public TStream
{
public:
    TSizedOutputStream(TStream &target, const TQVBFile &file)
        : FTarget(target)
        , FFile(file)
    {}
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        if (count > FFile.ActualSize() - FWritten)
            throw EQVBInvalidFormat(
                FormatText("%s.GetData : \"%s\" holds more data than its size of %lld bytes",
                           FFile.ClassName().c_str(), Utf16ToUtf8(FFile.Name()).c_str(),
                           static_cast<long long>(FFile.ActualSize())));
        FTarget.WriteBuffer(buffer, count);
        FWritten += count;
        return count;
    }
    std::int64_t Seek(std::int64_t /*offset*/, TSeekOrigin /*origin*/) override { return FWritten; }
    std::int64_t Size() override { return FWritten; }
    /// Raises "Assertion failure" when fewer bytes than ActualSize came out.
    void CheckComplete() const
    {
        if (FWritten != FFile.ActualSize())
            throw EAssertionFailed(EAssertionFailed::kMessage,
                                   FormatText("decoded %lld bytes, the directory says %lld",
                                              static_cast<long long>(FWritten),
                                              static_cast<long long>(FFile.ActualSize())));
    }

private:
    TStream &FTarget;
    const TQVBFile &FFile;
    std::int64_t FWritten = 0;
};

} // namespace

void TQVBFile::ReadToStream(TStream &aStream)
{
    CheckStoredRange();
    const bool tagged = FindTaggedCodecByEntryStyle(FCompressionStyle) != nullptr;
    // An empty tagged entry that should hold data is as short as a damaged one.
    if (FSize == 0 && !(tagged && FActualSize > 0))
        return;
    TStoredBytesStream stored(*Owner()->FStream, Owner()->FReadLock, FOffset, FSize,
                              Owner()->FOpenWrite);
    switch (FCompressionStyle) {
    case csNoCompression:
        aStream.CopyFrom(stored, FSize);
        break;
    case csFastest: {
        TSizedOutputStream output(aStream, *this);
        DeCompressStream(stored, output);
        output.CheckComplete();
        break;
    }
    case csCryptRC5: {
        TDecipherStream plain(stored, Owner()->FCryptKey);
        TSizedOutputStream output(aStream, *this);
        DeCompressStream(plain, output);
        output.CheckComplete();
        break;
    }
    default: {
        if (!tagged)
            throw EQVBInvalidFormat(ClassName() + ".GetData : unknown compression style");
        // The entry holds the first ActualSize bytes of what the payload unpacks to: none
        // here, so nothing is unpacked.
        if (FActualSize == 0)
            break;
        // The stored bytes are in the archive (checked above), so they bound this buffer;
        // the decoders stop at ActualSize, which a tagged string cannot exceed.
        if (FActualSize > std::numeric_limits<std::int32_t>::max())
            throw EQVBInvalidFormat(FormatText(
                "%s.GetData : \"%s\" claims %lld bytes, past the 2 GiB limit of its style",
                ClassName().c_str(), Utf16ToUtf8(FName).c_str(),
                static_cast<long long>(FActualSize)));
        std::string packed(static_cast<std::size_t>(FSize), '\0');
        stored.ReadBuffer(packed.data(), FSize);
        const std::string data = DeCompressString(packed, 0, FActualSize);
        if (static_cast<std::int64_t>(data.size()) < FActualSize)
            throw EAssertionFailed(EAssertionFailed::kMessage,
                                   FormatText("decoded %zu bytes, the directory says %lld",
                                              data.size(), static_cast<long long>(FActualSize)));
        aStream.WriteBuffer(data.data(), FActualSize);
        break;
    }
    }
}

std::string TQVBFile::GetData()
{
    if (Owner()->FOpenWrite)
        throw Exception(ClassName() + ".GetData : write only !");
    TBlockStringStream buffer;
    ReadToStream(buffer);
    return buffer.ToByteString();
}

void TQVBFile::SetData(const std::string &value)
{
    if (!Owner()->FOpenWrite)
        throw Exception(ClassName() + ".SetData : read only !");
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EQVBException(ClassName() + ".SetData : data larger than 2 GiB");
    TReadOnlyStream source(value.data(), static_cast<std::int32_t>(value.size()));
    WriteFromStream(source);
}

} // namespace qvb
