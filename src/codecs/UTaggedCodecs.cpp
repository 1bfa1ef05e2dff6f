// The codec table of the tagged strings and each codec's packing and unpacking: the
// payload framing around the fast LZ, block stream, UCL, Deflate and LZMA codecs.
#include "codecs/UTaggedCodecs.h"

#include "base/UBytes.h"
#include "base/UExceptions.h"
#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/UDeflateAdapter.h"
#include "codecs/UFastLz.h"
#include "codecs/ULzmaStreams.h"
#include "codecs/UUclAdapter.h"
#include "codecs/UX86Filter.h"

#include <algorithm>

namespace qvb {

namespace {

// docs/codecs.md, "Tagged strings"
constexpr int kUclFastLevel = 3;
// The two UCL rows differ only in this level; both write tag "UCL" and unpack with UnpackUcl, so
// reading a payload back never needs the level.
constexpr int kUclBestLevel = 9;
constexpr int kLzmaLevel = 9;
// Floor of the block size that PackBlockStream gives its output stream.
constexpr std::int32_t kBlockStreamMinBlock = 16384;

// Archive entry styles (TQVBCompressionStyle codes): docs/format.md, "Entry data"
constexpr int kStyleUcl = 4;
// The entryStyle values of the table; FindTaggedCodecByEntryStyle maps a stored style back to its
// row.
constexpr int kStyleDeflate = 5;
constexpr int kStyleLzma = 6;
constexpr int kStyleLzmaExe = 7;

// Messages of the EDecompressError that the unpackers below raise.
constexpr const char *kFastLzCorrupt = "DeCompressString : data corrupt, fast LZ stream";
constexpr const char *kDeflateFailed = "Deflate decompression failed";
constexpr const char *kLzmaFailed = "LZMA decompression failed";

// ---- packing

void PackBlockStream(std::string_view data, std::string &packed)
{
    // the stream starts with the tag, so that its content is the result as it stands
    const auto n = static_cast<std::int32_t>(data.size());
    // Block size is a quarter of the input with a floor: 1 MiB gives 262144, 40000 bytes gives
    // 16384. The stream is preloaded with the tag already in packed.
    TBlockStringStream stream(packed, std::max(n / 4, kBlockStreamMinBlock));
    // The preloaded stream stands at 0; without this seek the output would overwrite the tag.
    stream.Seek(0, soEnd);
    // Views the data in place, with no copy.
    TReadOnlyStream source(data.data(), n);
    CompressStream(source, stream);
    // The stream's content already starts with the tag, so it replaces packed as a whole.
    packed = stream.ToByteString();
}

void PackUclFast(std::string_view data, std::string &packed)
{
    // An empty result from UclCompress leaves packed holding only the tag, the packer's way of
    // saying nothing was packed.
    packed += UclCompress(data, kUclFastLevel);
}

void PackUclBest(std::string_view data, std::string &packed)
{
    packed += UclCompress(data, kUclBestLevel);
}

void PackFastLz(std::string_view data, std::string &packed)
{
    // The buffer is sized to the compressor's bound first, then cut to the length it reports.
    std::string payload(static_cast<std::size_t>(FastLzCompressBound(data.size())), '\0');
    const std::int64_t length = FastLzCompress(reinterpret_cast<const std::uint8_t *>(data.data()),
                                               static_cast<std::int32_t>(data.size()),
                                               reinterpret_cast<std::uint8_t *>(payload.data()));
    payload.resize(static_cast<std::size_t>(length));
    packed += payload;
}

void PackDeflate(std::string_view data, std::string &packed)
{
    packed += DeflateCompress(data);
}

void PackLzma(std::string_view data, std::string &packed)
{
    packed += LzmaCompressString(data, kLzmaLevel);
}

void PackLzmaExe(std::string_view data, std::string &packed)
{
    // The filter works in place, so it runs on a copy; true is the direction that UnpackLzmaExe
    // undoes with false.
    std::string filtered(data);
    X86CallFilter(reinterpret_cast<std::uint8_t *>(filtered.data()),
                  static_cast<std::int64_t>(filtered.size()), true);
    packed += LzmaCompressString(filtered, kLzmaLevel);
}

// ---- unpacking

std::string UnpackRaw(std::string_view payload, std::int64_t /*expectedLength*/)
{
    // The payload is the data itself; expectedLength is ignored, so a longer payload comes back
    // whole.
    return std::string(payload);
}

// A sink that keeps the first `wanted` bytes written to it and then stops the writer.
class TPrefixSink : public TStream
{
public:
    // Thrown by Write once the prefix is complete, to unwind the decompressor; only
    // UnpackBlockStream catches it.
    struct TFull
    {
    };
    explicit TPrefixSink(std::int64_t wanted)
        : FWanted(wanted)
    {}
    // The sink holds output only; there is nothing to read back.
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    // Appends min(count, room) bytes and throws once the prefix is full. Example: wanted 100, 90
    // held, count 25 gives room 10, appends 10 and throws; a count equal to the room also throws.
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        const std::int64_t room = FWanted - static_cast<std::int64_t>(FBytes.size());
        FBytes.append(static_cast<const char *>(buffer),
                      static_cast<std::size_t>(std::min(count, room)));
        if (count >= room)
            throw TFull();
        return count;
    }
    // Moves nothing: returns the target as if position and size were both the bytes held, so
    // Position() reports how many were kept.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        return SeekTarget(offset, origin, static_cast<std::int64_t>(FBytes.size()),
                          static_cast<std::int64_t>(FBytes.size()));
    }
    // Moves the bytes out, leaving the sink empty.
    std::string Take() { return std::move(FBytes); }

private:
    std::int64_t FWanted;
    std::string FBytes;
};

std::string UnpackBlockStream(std::string_view payload, std::int64_t expectedLength)
{
    // TReadOnlyStream keeps its size as a 32-bit signed value, so a larger payload cannot be
    // viewed.
    if (payload.size() > 0x7FFFFFFF)
        throw EStreamError("DeCompressString : data too large (2 GiB limit)");
    TReadOnlyStream source(payload.data(), static_cast<std::int32_t>(payload.size()));
    // The payload's first 4 bytes, read little-endian, are compared with expectedLength as the
    // length the stream decodes to; a negative expectedLength always takes the full path below.
    if (expectedLength >= 0 && payload.size() >= kBlockStreamTotalSize &&
        static_cast<std::int32_t>(LoadLE32(payload.data())) > expectedLength) {
        // Only the first expectedLength bytes are wanted: unpacking stops once they are out.
        if (expectedLength == 0)
            return {};
        TPrefixSink prefix(expectedLength);
        try {
            // If decoding ends before the sink fills, no TFull is thrown and Take returns the
            // fewer bytes written.
            DeCompressStream(source, prefix);
        } catch (const TPrefixSink::TFull &) {
        }
        return prefix.Take();
    }
    // Full decode: the whole output goes into a block stream.
    TBlockStringStream out;
    DeCompressStream(source, out);
    return out.ToByteString();
}

std::string UnpackUcl(std::string_view payload, std::int64_t expectedLength)
{
    std::string out = UclDecompress(payload, expectedLength);
    // Empty output is accepted only when exactly zero bytes were expected; a negative
    // expectedLength also makes it an error.
    if (out.empty() && expectedLength != 0)
        throw EDecompressError(kUclFailed, "the payload stores no data");
    return out;
}

std::string UnpackFastLz(std::string_view payload, std::int64_t expectedLength)
{
    const auto *stream = reinterpret_cast<const std::uint8_t *>(payload.data());
    const auto streamLength = static_cast<std::int64_t>(payload.size());
    // The decoded length is read from the stream itself; a negative value means the stream cannot
    // be read.
    const std::int32_t length = FastLzDecodedLength(stream, streamLength);
    if (length < 0)
        throw EDecompressError(kFastLzCorrupt);
    // Example: decoded length 10000, expectedLength 100: the buffer is min(10000, 100 +
    // kFastLzMaxMatch) bytes, room for a match crossing byte 100, and the result is cut to 100.
    if (expectedLength >= 0 && length > expectedLength) {
        // Only the first expectedLength bytes are wanted: a match may run past them.
        const auto wanted = static_cast<std::int32_t>(expectedLength);
        std::string out(static_cast<std::size_t>(std::min(length, wanted + kFastLzMaxMatch)), '\0');
        const std::int32_t produced = FastLzDecompress(
            stream, streamLength, reinterpret_cast<std::uint8_t *>(out.data()), wanted);
        // Fewer than the wanted bytes means the stream ran out early.
        if (produced < wanted)
            throw EDecompressError(kFastLzCorrupt);
        out.resize(static_cast<std::size_t>(wanted));
        return out;
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    // The full decode must produce exactly the stated length.
    if (FastLzDecompress(stream, streamLength, reinterpret_cast<std::uint8_t *>(out.data())) !=
        length)
        throw EDecompressError(kFastLzCorrupt);
    return out;
}

std::string UnpackDeflate(std::string_view payload, std::int64_t expectedLength)
{
    // Zero expected returns at once; past this, an empty result counts as failure, also for a
    // negative expectedLength.
    if (expectedLength == 0)
        return {};
    std::string out = DeflateDecompress(payload, expectedLength);
    if (out.empty())
        throw EDecompressError(kDeflateFailed, "the stream holds no data");
    return out;
}

// Shared by both LZMA rows; the message tells an empty payload apart from a stream that decodes to
// nothing.
std::string DecodeLzma(std::string_view payload, std::int64_t expectedLength)
{
    if (expectedLength == 0)
        return {};
    std::string out = LzmaDecompressString(
        payload.data(), static_cast<std::int64_t>(payload.size()), expectedLength);
    if (out.empty())
        throw EDecompressError(kLzmaFailed, payload.empty() ? "the payload is empty"
                                                            : "the stream holds no data");
    return out;
}

std::string UnpackLzma(std::string_view payload, std::int64_t expectedLength)
{
    return DecodeLzma(payload, expectedLength);
}

std::string UnpackLzmaExe(std::string_view payload, std::int64_t expectedLength)
{
    // Decodes first and then undoes the filter, the reverse of PackLzmaExe's order.
    std::string out = DecodeLzma(payload, expectedLength);
    X86CallFilter(reinterpret_cast<std::uint8_t *>(out.data()),
                  static_cast<std::int64_t>(out.size()), false);
    return out;
}

// The table: docs/codecs.md, "Tagged strings". The order is the best-of order.
constexpr TTaggedCodec kCodecs[] = {
    // format, tag, pack, unpack, tagInLimit, bestOfCandidate, entryStyle
    {kFormatRaw, kTagRaw, nullptr, UnpackRaw, false, true, kNoEntryStyle},
    {kFormatBlockStream, "RW1", PackBlockStream, UnpackBlockStream, true, true, kNoEntryStyle},
    {kFormatUclFast, "UCL", PackUclFast, UnpackUcl, false, true, kNoEntryStyle},
    {kFormatUclBest, "UCL", PackUclBest, UnpackUcl, false, true, kStyleUcl},
    {kFormatFastLz, "SLZ", PackFastLz, UnpackFastLz, false, true, kNoEntryStyle},
    {kFormatDeflate, "DEF", PackDeflate, UnpackDeflate, false, true, kStyleDeflate},
    {kFormatLzma, "LZM", PackLzma, UnpackLzma, false, true, kStyleLzma},
    {kFormatLzmaExe, "LZe", PackLzmaExe, UnpackLzmaExe, false, true, kStyleLzmaExe},
};

} // namespace

std::span<const TTaggedCodec> TaggedCodecs()
{
    // The span covers the whole static table and stays valid for the program's life.
    return kCodecs;
}

// Linear scan; the first row with the code wins, and an unknown code gives nullptr.
const TTaggedCodec *FindTaggedCodec(std::uint8_t format)
{
    for (const TTaggedCodec &codec : kCodecs)
        if (codec.format == format)
            return &codec;
    return nullptr;
}

// First match wins, so "UCL" gives the fast row; that is harmless because both UCL rows unpack the
// same way.
const TTaggedCodec *FindTaggedCodecByTag(std::string_view tag)
{
    for (const TTaggedCodec &codec : kCodecs)
        if (codec.tag == tag)
            return &codec;
    return nullptr;
}

const TTaggedCodec *FindTaggedCodecByEntryStyle(int style)
{
    // Several rows carry kNoEntryStyle; without this check a lookup of it would return the RAW
    // row.
    if (style == kNoEntryStyle)
        return nullptr;
    for (const TTaggedCodec &codec : kCodecs)
        if (codec.entryStyle == style)
            return &codec;
    return nullptr;
}

} // namespace qvb
