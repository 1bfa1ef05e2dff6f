// An entry's decoded bytes as a stream: one decoder per kind of stored data, each giving
// the bytes in pieces, and the stream that serves reads and seeks from those pieces.
#include "archive/QVBEntryStream.h"

#include "archive/QVBArchive.h"
#include "archive/QVBStoredBytes.h"
#include "base/UText.h"
#include "codecs/UBlockReader.h"
#include "codecs/UCompressor.h"
#include "codecs/UDecompressErrors.h"
#include "codecs/UInflateStream.h"
#include "codecs/ULzmaStreams.h"
#include "codecs/UTaggedCodecs.h"
#include "codecs/UX86Filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace qvb {

namespace {

constexpr std::int64_t kPieceSize = 64 * 1024;
// Bytes read at once while walking block lengths for the index (a length field, and
// for an enciphered entry the cipher blocks around it).
constexpr std::int64_t kScanChunk = 16;
// Decoded blocks kept for reads that come back to them.
constexpr std::size_t kCachedBlocks = 8;

// The texts of the tagged strings for a payload that gives nothing (docs/codecs.md).
constexpr const char *kDeflateFailed = "Deflate decompression failed";
constexpr const char *kLzmaFailed = "LZMA decompression failed";

using TPiece = std::span<const std::uint8_t>;

} // namespace

/// Gives an entry's decoded bytes in order, a piece at a time.
class TQVBEntryStream::TDecoder
{
public:
    virtual ~TDecoder() = default;
    /// The next decoded bytes (empty at the end), valid until the next call.
    virtual TPiece Next() = 0;
    /// Starts again from the first byte.
    virtual void Restart() = 0;
    /// Makes the piece that holds `position` the one the next call of Next gives and
    /// returns where it starts; -1 when this decoder cannot jump there, kLostPlace when it
    /// cannot and must start again.
    virtual std::int64_t JumpTo(std::int64_t /*position*/) { return -1; }
    static constexpr std::int64_t kLostPlace = -2;
    virtual std::int64_t BlocksUnpacked() const { return 0; }
};

namespace {

// Stored bytes, read in place.
class TDirectDecoder final : public TQVBEntryStream::TDecoder
{
public:
    explicit TDirectDecoder(TStream &source)
        : FSource(source)
    {
        Restart();
    }
    TPiece Next() override
    {
        const std::int64_t n = FSource.Read(FBuffer.data(), kPieceSize);
        return {FBuffer.data(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0))};
    }
    void Restart() override { FSource.Seek(0, soBeginning); }
    std::int64_t JumpTo(std::int64_t position) override
    {
        const std::int64_t start = std::min(position, FSource.Size());
        FSource.Seek(start, soBeginning);
        return start;
    }

private:
    TStream &FSource;
    std::array<std::uint8_t, kPieceSize> FBuffer;
};

// A block stream: read in order, or from any block through an index of where each block
// starts. The index assumes what every writer does, full blocks but the last; a block
// that is not full (or a short stream) sends readers back to reading in order.
class TBlockDecoder final : public TQVBEntryStream::TDecoder
{
public:
    /// `source`: the block stream (from its total on); `scan`: the same bytes, read in
    /// small pieces, for the index. `checkTotal` hears the total when it is first read.
    TBlockDecoder(TStream &source, std::unique_ptr<TStream> scanStorage, TStream &scan,
                  std::function<void(std::int32_t)> checkTotal)
        : FSource(source)
        , FScanStorage(std::move(scanStorage))
        , FScan(scan)
        , FCheckTotal(std::move(checkTotal))
    {}

    TPiece Next() override
    {
        if (FPending != nullptr) {
            const TCachedBlock *pending = FPending;
            FPending = nullptr;
            return {pending->bytes.data(), pending->bytes.size()};
        }
        if (FTotal < 0) {
            FSource.Seek(0, soBeginning);
            SetTotal(ReadBlockStreamTotal(FSource));
            FRemaining = FTotal;
        } else if (FResumeBlock >= 0) {
            // after a block served from the cache: on from the block behind it
            const std::int64_t block = FResumeBlock;
            FResumeBlock = -1;
            FRemaining = FTotal - std::min<std::int64_t>(FTotal, block * kLzBlockSize);
            if (FRemaining > 0)
                FSource.Seek(BlockStart(block), soBeginning);
        }
        if (FRemaining == 0)
            return {};
        const TPiece block = FUnpacker.ReadBlock(FSource, static_cast<std::int32_t>(FRemaining));
        ++FUnpacked;
        if (static_cast<std::int64_t>(block.size()) !=
            std::min<std::int64_t>(kLzBlockSize, FRemaining))
            FIrregular = true;
        FRemaining -= static_cast<std::int64_t>(block.size());
        return block;
    }

    void Restart() override
    {
        FPending = nullptr;
        FResumeBlock = -1;
        FSource.Seek(FTotal < 0 ? 0 : kBlockStreamTotalSize, soBeginning);
        FRemaining = std::max<std::int64_t>(FTotal, 0);
    }

    std::int64_t JumpTo(std::int64_t position) override
    {
        if (FIrregular)
            return -1;
        if (FTotal < 0) {
            FScan.Seek(0, soBeginning);
            SetTotal(ReadBlockStreamTotal(FScan));
            FRemaining = FTotal;
            FSource.Seek(kBlockStreamTotalSize, soBeginning);
        }
        const std::int64_t block = position / kLzBlockSize;
        if (block * kLzBlockSize >= FTotal)
            return -1;
        for (TCachedBlock &cached : FCache)
            if (cached.index == block) {
                FPending = &cached;
                FResumeBlock = block + 1;
                return block * kLzBlockSize;
            }
        FSource.Seek(BlockStart(block), soBeginning);
        FResumeBlock = -1;
        FRemaining = FTotal - block * kLzBlockSize;
        const TPiece bytes = FUnpacker.ReadBlock(FSource, static_cast<std::int32_t>(FRemaining));
        ++FUnpacked;
        if (static_cast<std::int64_t>(bytes.size()) !=
            std::min<std::int64_t>(kLzBlockSize, FRemaining)) {
            FIrregular = true;
            return kLostPlace;
        }
        FRemaining -= static_cast<std::int64_t>(bytes.size());
        TCachedBlock &slot = FCache[FNextSlot];
        FNextSlot = (FNextSlot + 1) % kCachedBlocks;
        slot.index = block;
        slot.bytes.assign(bytes.begin(), bytes.end());
        FPending = &slot;
        return block * kLzBlockSize;
    }

    std::int64_t BlocksUnpacked() const override { return FUnpacked; }

private:
    struct TCachedBlock
    {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes;
    };

    void SetTotal(std::int32_t total)
    {
        FCheckTotal(total);
        FTotal = total;
    }

    // Where block `block` starts in the stream, walking the lengths of the blocks before
    // it that the index does not hold yet.
    std::int64_t BlockStart(std::int64_t block)
    {
        if (FStarts.empty())
            FStarts.push_back(kBlockStreamTotalSize);
        while (static_cast<std::int64_t>(FStarts.size()) <= block) {
            FScan.Seek(FStarts.back(), soBeginning);
            FStarts.push_back(FStarts.back() + SkipPackedBlock(FScan));
        }
        return FStarts[static_cast<std::size_t>(block)];
    }

    TStream &FSource;
    std::unique_ptr<TStream> FScanStorage;
    TStream &FScan;
    std::function<void(std::int32_t)> FCheckTotal;
    TBlockUnpacker FUnpacker;
    std::int64_t FTotal = -1;
    std::int64_t FRemaining = 0;
    std::vector<std::int64_t> FStarts;
    bool FIrregular = false;
    std::array<TCachedBlock, kCachedBlocks> FCache;
    std::size_t FNextSlot = 0;
    const TCachedBlock *FPending = nullptr;
    std::int64_t FResumeBlock = -1;
    std::int64_t FUnpacked = 0;
};

// An LZMA payload ("LZM", "LZe" with the x86 filter undone over the entry's size),
// unpacked as it is read.
class TLzmaDecoder final : public TQVBEntryStream::TDecoder
{
public:
    TLzmaDecoder(TStream &payload, std::int64_t length, bool exe)
        : FPayload(payload)
        , FLength(length)
        , FExe(exe)
    {
        Restart();
    }

    TPiece Next() override
    {
        for (;;) {
            // bytes the filter left open come first, then what the decoder adds
            std::memmove(FBuffer.data(), FBuffer.data() + FOpenAt, static_cast<std::size_t>(FOpen));
            const std::int64_t made = FDecoder->Read(FBuffer.data() + FOpen, kPieceSize);
            if (made == 0 && FStart == 0 && FOpen == 0)
                throw EDecompressError(kLzmaFailed, "the stream holds no data");
            const std::int64_t count = FOpen + made;
            if (made == 0) {
                // the data ended: what is left is final as it stands
                FOpen = 0;
                FStart += count;
                return {FBuffer.data(), static_cast<std::size_t>(count)};
            }
            const std::int64_t final =
                FFilter ? FFilter->Filter(FBuffer.data(), FStart, count) - FStart : count;
            FOpenAt = final;
            FOpen = count - final;
            if (final == 0)
                continue;
            FStart += final;
            return {FBuffer.data(), static_cast<std::size_t>(final)};
        }
    }

    void Restart() override
    {
        FDecoder.reset();
        FPayload.Seek(0, soBeginning);
        FDecoder = std::make_unique<TLZMADecoderStream>(FPayload, TLZMAProgressEvent{}, FLength);
        if (FExe)
            FFilter = std::make_unique<TX86CallDecoder>(FLength);
        FStart = 0;
        FOpen = 0;
        FOpenAt = 0;
    }

private:
    TStream &FPayload;
    std::int64_t FLength;
    bool FExe;
    std::unique_ptr<TLZMADecoderStream> FDecoder;
    std::unique_ptr<TX86CallDecoder> FFilter;
    std::int64_t FStart = 0;  ///< the entry position of the next piece
    std::int64_t FOpen = 0;   ///< bytes the filter has not finished, kept for the next piece
    std::int64_t FOpenAt = 0; ///< where they stand in the buffer
    std::array<std::uint8_t, kPieceSize + 8> FBuffer;
};

// A raw Deflate payload ("DEF"), unpacked as it is read.
class TInflateDecoder final : public TQVBEntryStream::TDecoder
{
public:
    TInflateDecoder(TStream &payload, std::int64_t length)
        : FPayload(payload)
        , FLength(length)
    {
        Restart();
    }
    TPiece Next() override
    {
        const std::int64_t made = FInflate->Read(FBuffer.data(), kPieceSize);
        if (made == 0 && !FGaveAny)
            throw EDecompressError(kDeflateFailed, "the stream holds no data");
        FGaveAny = true;
        return {FBuffer.data(), static_cast<std::size_t>(made)};
    }
    void Restart() override
    {
        FInflate.reset();
        FPayload.Seek(0, soBeginning);
        FInflate = std::make_unique<TInflateStream>(FPayload, FLength);
        FGaveAny = false;
    }

private:
    TStream &FPayload;
    std::int64_t FLength;
    std::unique_ptr<TInflateStream> FInflate;
    bool FGaveAny = false;
    std::array<std::uint8_t, kPieceSize> FBuffer;
};

// A tagged string whose codec unpacks whole strings: unpacked once, then held.
class TWholeDecoder final : public TQVBEntryStream::TDecoder
{
public:
    TWholeDecoder(TStream &stored, std::int64_t length)
        : FStored(stored)
        , FLength(length)
    {}
    TPiece Next() override
    {
        if (FGiven)
            return {};
        Decode();
        FGiven = true;
        return {reinterpret_cast<const std::uint8_t *>(FData.data()), FData.size()};
    }
    void Restart() override { FGiven = false; }
    std::int64_t JumpTo(std::int64_t position) override
    {
        Decode();
        if (position >= static_cast<std::int64_t>(FData.size()))
            return -1;
        FGiven = false;
        return 0;
    }

private:
    void Decode()
    {
        if (FDecoded)
            return;
        const std::int64_t size = FStored.Size();
        std::string packed(static_cast<std::size_t>(size), '\0');
        FStored.Seek(0, soBeginning);
        FStored.ReadBuffer(packed.data(), size);
        FData = DeCompressString(packed, 0, FLength);
        FDecoded = true;
    }

    TStream &FStored;
    std::int64_t FLength;
    std::string FData;
    bool FDecoded = false;
    bool FGiven = false;
};

} // namespace

TQVBEntryStream::TQVBEntryStream(const TQVBFile &file)
    : FFile(file)
{
    file.CheckStoredRange();
    TQVBObject &owner = *file.Owner();
    const auto storedStream = [&](std::int64_t skip, std::int64_t chunk) {
        return std::make_unique<TStoredBytesStream>(*owner.FStream, owner.FReadLock,
                                                    file.FOffset + skip, file.FSize - skip,
                                                    owner.FOpenWrite, chunk);
    };
    const auto checkTotal = [this](std::int32_t total) {
        if (FStrictLength && total > FLength)
            throw EQVBInvalidFormat(
                FormatText("%s.GetData : \"%s\" holds more data than its size of %lld bytes",
                           FFile.ClassName().c_str(), Utf16ToUtf8(FFile.Name()).c_str(),
                           static_cast<long long>(FLength)));
        if (total < FLength)
            throw EAssertionFailed(EAssertionFailed::kMessage,
                                   FormatText("the block stream holds %d bytes, the directory "
                                              "says %lld",
                                              total, static_cast<long long>(FLength)));
    };
    const TTaggedCodec *tagged = FindTaggedCodecByEntryStyle(file.FCompressionStyle);
    const TQVBCompressionStyle style = file.FCompressionStyle;
    if (style > csCryptRC5 && tagged == nullptr)
        throw EQVBInvalidFormat(file.ClassName() + ".GetData : unknown compression style");
    if (style == csAutomatic)
        throw EQVBInvalidFormat(file.ClassName() + ".GetData : unknown compression style");
    // An empty stored entry reads as empty; an empty tagged one that should hold data is
    // as short as a damaged one.
    FLength = file.FActualSize;
    if (file.FSize == 0 && tagged == nullptr)
        FLength = 0;
    if (FLength == 0) {
        FAccess = eaDirect;
        return;
    }

    if (style == csNoCompression) {
        FStored = storedStream(0, TStoredBytesStream::kDefaultChunkSize);
        FDecoder = std::make_unique<TDirectDecoder>(*FStored);
        FAccess = eaDirect;
        return;
    }
    if (style == csFastest || style == csCryptRC5) {
        FStrictLength = true;
        FAccess = eaBlocks;
        FStored = storedStream(0, TStoredBytesStream::kDefaultChunkSize);
        std::unique_ptr<TStream> scanBytes = storedStream(0, kScanChunk);
        if (style == csFastest) {
            TStream &scan = *scanBytes;
            FDecoder =
                std::make_unique<TBlockDecoder>(*FStored, std::move(scanBytes), scan, checkTotal);
            return;
        }
        // the scan's decipher stream owns nothing: keep both in one holder
        struct TScanPair final : public TStream
        {
            std::unique_ptr<TStream> bytes;
            TDecipherStream plain;
            TScanPair(std::unique_ptr<TStream> b, std::string_view key)
                : bytes(std::move(b))
                , plain(*bytes, key, kScanChunk)
            {}
            std::int64_t Read(void *buffer, std::int64_t count) override
            {
                return plain.Read(buffer, count);
            }
            std::int64_t Write(const void *, std::int64_t) override { return 0; }
            std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
            {
                return plain.Seek(offset, origin);
            }
            std::int64_t Size() override { return plain.Size(); }
        };
        FDeciphered = std::make_unique<TDecipherStream>(*FStored, owner.FCryptKey);
        auto scan = std::make_unique<TScanPair>(std::move(scanBytes), owner.FCryptKey);
        TStream &scanRef = *scan;
        FDecoder =
            std::make_unique<TBlockDecoder>(*FDeciphered, std::move(scan), scanRef, checkTotal);
        return;
    }

    // The writer refuses tagged entries of 2 GiB or more: a larger size is damage.
    if (FLength > std::numeric_limits<std::int32_t>::max())
        throw EQVBInvalidFormat(
            FormatText("%s.GetData : \"%s\" claims %lld bytes, past the 2 GiB limit of its style",
                       file.ClassName().c_str(), Utf16ToUtf8(file.Name()).c_str(),
                       static_cast<long long>(FLength)));
    // Tagged strings: by the tag. Payloads too short to hold anything, and codecs that
    // unpack whole strings, are unpacked whole (with the messages of DeCompressString).
    FStored = storedStream(0, TStoredBytesStream::kDefaultChunkSize);
    std::string tag(kTagSize, '\0');
    if (file.FSize > static_cast<std::int64_t>(kTagSize)) {
        FStored->ReadBuffer(tag.data(), static_cast<std::int64_t>(kTagSize));
        FStored = storedStream(static_cast<std::int64_t>(kTagSize),
                               TStoredBytesStream::kDefaultChunkSize);
    }
    if (tag == kTagRaw) {
        FDecoder = std::make_unique<TDirectDecoder>(*FStored);
        FAccess = eaDirect;
    } else if (tag == "RW1") {
        auto scan = storedStream(static_cast<std::int64_t>(kTagSize), kScanChunk);
        TStream &scanRef = *scan;
        FDecoder = std::make_unique<TBlockDecoder>(*FStored, std::move(scan), scanRef, checkTotal);
        FAccess = eaBlocks;
    } else if (tag == "LZM" || tag == "LZe") {
        FDecoder = std::make_unique<TLzmaDecoder>(*FStored, FLength, tag == "LZe");
        FAccess = eaSequential;
    } else if (tag == "DEF") {
        FDecoder = std::make_unique<TInflateDecoder>(*FStored, FLength);
        FAccess = eaSequential;
    } else {
        FStored = storedStream(0, TStoredBytesStream::kDefaultChunkSize);
        FDecoder = std::make_unique<TWholeDecoder>(*FStored, FLength);
        FAccess = eaWhole;
    }
}

TQVBEntryStream::~TQVBEntryStream() = default;

std::int64_t TQVBEntryStream::BlocksUnpacked() const
{
    return FDecoder ? FDecoder->BlocksUnpacked() : 0;
}

void TQVBEntryStream::RaiseEndedEarly() const
{
    const std::int64_t decoded = FPieceStart + FPieceSize;
    throw EAssertionFailed(EAssertionFailed::kMessage,
                           FormatText("decoded %lld bytes, the directory says %lld",
                                      static_cast<long long>(decoded),
                                      static_cast<long long>(FLength)));
}

void TQVBEntryStream::Restart()
{
    FDecoder->Restart();
    FPiece = nullptr;
    FPieceStart = 0;
    FPieceSize = 0;
}

void TQVBEntryStream::NextPiece()
{
    FPieceStart += FPieceSize;
    const TPiece piece = FDecoder->Next();
    FPiece = piece.data();
    FPieceSize = static_cast<std::int64_t>(piece.size());
    if (FPieceSize == 0)
        RaiseEndedEarly();
    // The entry is the first FLength bytes of what the payload unpacks to.
    if (FPieceStart + FPieceSize > FLength)
        FPieceSize = FLength - FPieceStart;
}

std::int64_t TQVBEntryStream::Read(void *buffer, std::int64_t count)
{
    auto *out = static_cast<std::uint8_t *>(buffer);
    count = std::max<std::int64_t>(0, std::min(count, FLength - FPosition));
    std::int64_t done = 0;
    while (done < count) {
        if (FPiece != nullptr && FPosition >= FPieceStart && FPosition < FPieceStart + FPieceSize) {
            const std::int64_t n = std::min(count - done, FPieceStart + FPieceSize - FPosition);
            std::memcpy(out + done, FPiece + (FPosition - FPieceStart),
                        static_cast<std::size_t>(n));
            done += n;
            FPosition += n;
            continue;
        }
        // a jump when the decoder can make one and the position is not the next piece
        const bool nextInOrder = FPosition >= FPieceStart + FPieceSize &&
                                 FPosition - (FPieceStart + FPieceSize) < kPieceSize;
        const std::int64_t start = nextInOrder ? -1 : FDecoder->JumpTo(FPosition);
        if (start >= 0) {
            FPieceStart = start;
            FPieceSize = 0;
            NextPiece();
            continue;
        }
        if (FPosition < FPieceStart || start == TDecoder::kLostPlace)
            Restart();
        NextPiece();
    }
    return done;
}

std::int64_t TQVBEntryStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    throw EStreamError("Write unsupported by TQVBEntryStream");
}

std::int64_t TQVBEntryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t target = SeekTarget(offset, origin, FPosition, FLength);
    if (target < 0 || target > FLength)
        throw EStreamError("Seek outside the entry");
    FPosition = target;
    return FPosition;
}

} // namespace qvb
