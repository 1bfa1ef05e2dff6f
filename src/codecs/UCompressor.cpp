// Tagged string packing and unpacking: the tag table and the thresholds.
#include "codecs/UCompressor.h"

#include "base/UBytes.h"
#include "base/UExceptions.h"
#include "codecs/UBlockStream.h"
#include "codecs/UDeflateAdapter.h"
#include "codecs/UFastLz.h"
#include "codecs/ULzmaStreams.h"
#include "codecs/UUclAdapter.h"
#include "codecs/UX86Filter.h"

#include <algorithm>
#include <array>

namespace qvb {

namespace {

// docs/codecs.md, "Tagged strings"
constexpr std::string_view kTagRaw = "RAW";
constexpr std::string_view kTagBlockStream = "RW1";
constexpr std::string_view kTagUcl = "UCL";
constexpr std::string_view kTagFastLz = "SLZ";
constexpr std::string_view kTagDeflate = "DEF";
constexpr std::string_view kTagLzma = "LZM";
constexpr std::string_view kTagLzmaExe = "LZe";
constexpr std::size_t kTagSize = 3;
constexpr std::size_t kMinPackedInput = 16; // shorter data is always "RAW"
constexpr int kUclFastLevel = 3;
constexpr int kUclBestLevel = 9;
constexpr int kLzmaLevel = 9;
constexpr std::int32_t kBlockStreamMinBlock = 16384;
constexpr std::size_t kMaxInput = 0x7FFFFFFF - 16;

constexpr std::array<std::uint8_t, 7> kBestCandidates = {
    kFormatBlockStream, kFormatUclFast, kFormatUclBest, kFormatFastLz,
    kFormatDeflate,     kFormatLzma,    kFormatLzmaExe};

constexpr const char *kInvalidData = "DeCompressString : invalid data.";
constexpr const char *kUnknownCompression = "DeCompressString : unknown compression.";
constexpr const char *kFastLzCorrupt = "DeCompressString : data corrupt, fast LZ stream";
constexpr const char *kLengthCorrupt =
    "DeCompressString : data corrupt, stated length exceeds the expected length";

std::string Raw(std::string_view data)
{
    std::string packed(kTagRaw);
    packed += data;
    return packed;
}

// The codec's payload behind `tag` when it is shorter than `limit`, else "RAW" + data.
std::string Tagged(std::string_view tag, const std::string &payload, std::string_view data,
                   std::size_t limit)
{
    if (payload.empty() || payload.size() >= limit)
        return Raw(data);
    std::string packed(tag);
    packed += payload;
    return packed;
}

std::string PackBlockStream(std::string_view data, std::size_t limit)
{
    const auto n = static_cast<std::int32_t>(data.size());
    TBlockStringStream packed(kTagBlockStream, std::max(n / 4, kBlockStreamMinBlock));
    packed.Seek(0, soEnd);
    TReadOnlyStream source(data.data(), n);
    CompressStream(source, packed);
    if (static_cast<std::size_t>(packed.Size()) < limit)
        return packed.ToByteString();
    return Raw(data);
}

std::string PackFastLz(std::string_view data)
{
    std::string payload(static_cast<std::size_t>(FastLzCompressBound(data.size())), '\0');
    const std::int64_t length = FastLzCompress(reinterpret_cast<const std::uint8_t *>(data.data()),
                                               static_cast<std::int32_t>(data.size()),
                                               reinterpret_cast<std::uint8_t *>(payload.data()));
    payload.resize(static_cast<std::size_t>(length));
    return payload;
}

std::string PackLzmaExe(std::string_view data)
{
    std::string filtered(data);
    X86CallFilter(reinterpret_cast<std::uint8_t *>(filtered.data()),
                  static_cast<std::int64_t>(filtered.size()), true);
    return LzmaCompressString(filtered, kLzmaLevel);
}

std::string Pack(std::string_view data, std::uint8_t format)
{
    const std::size_t n = data.size();
    if (n == 0)
        return {};
    if (n > kMaxInput)
        throw EStreamError("CompressString : data too large (2 GiB limit)");
    if (n < kMinPackedInput || format == kFormatRaw)
        return Raw(data);
    const std::size_t limit = n - kMinPackedInput;
    switch (format) {
    case kFormatBlockStream:
        return PackBlockStream(data, limit);
    case kFormatUclFast:
        return Tagged(kTagUcl, UclCompress(data, kUclFastLevel), data, limit);
    case kFormatUclBest:
        return Tagged(kTagUcl, UclCompress(data, kUclBestLevel), data, limit);
    case kFormatFastLz:
        return Tagged(kTagFastLz, PackFastLz(data), data, limit);
    case kFormatDeflate:
        return Tagged(kTagDeflate, DeflateCompress(data), data, limit);
    case kFormatLzma:
        return Tagged(kTagLzma, LzmaCompressString(data, kLzmaLevel), data, limit);
    case kFormatLzmaExe:
        return Tagged(kTagLzmaExe, PackLzmaExe(data), data, limit);
    default:
        throw EAssertionFailed("Invalid compression format");
    }
}

void CheckStatedLength(std::int64_t stated, std::int64_t expectedLength)
{
    if (expectedLength >= 0 && stated > expectedLength)
        throw EDecompressError(kLengthCorrupt);
}

std::string UnpackFastLz(std::string_view payload, std::int64_t expectedLength)
{
    const auto *stream = reinterpret_cast<const std::uint8_t *>(payload.data());
    const auto streamLength = static_cast<std::int64_t>(payload.size());
    const std::int32_t length = FastLzDecodedLength(stream, streamLength);
    if (length < 0)
        throw EDecompressError(kFastLzCorrupt);
    CheckStatedLength(length, expectedLength);
    std::string out(static_cast<std::size_t>(length), '\0');
    if (FastLzDecompress(stream, streamLength, reinterpret_cast<std::uint8_t *>(out.data())) !=
        length)
        throw EDecompressError(kFastLzCorrupt);
    return out;
}

std::string UnpackBlockStream(std::string_view payload, std::int64_t expectedLength)
{
    if (payload.size() >= kBlockStreamTotalSize) {
        const auto total = static_cast<std::int32_t>(LoadLE32(payload.data()));
        CheckStatedLength(total, expectedLength);
    }
    if (payload.size() > 0x7FFFFFFF)
        throw EStreamError("DeCompressString : data too large (2 GiB limit)");
    TReadOnlyStream source(payload.data(), static_cast<std::int32_t>(payload.size()));
    TBlockStringStream out;
    DeCompressStream(source, out);
    return out.ToByteString();
}

std::string UnpackLzma(std::string_view payload, std::int64_t expectedLength, bool filter)
{
    std::string out = LzmaDecompressString(
        payload.data(), static_cast<std::int64_t>(payload.size()), expectedLength);
    if (out.empty())
        throw EDecompressError("LZMA decompression failed");
    if (filter)
        X86CallFilter(reinterpret_cast<std::uint8_t *>(out.data()),
                      static_cast<std::int64_t>(out.size()), false);
    return out;
}

std::string Unpack(std::string_view data, std::int64_t expectedLength)
{
    if (data.size() < kTagSize)
        throw EDecompressError(kInvalidData);
    const std::string_view tag = data.substr(0, kTagSize);
    const std::string_view payload = data.substr(kTagSize);
    if (tag == kTagRaw)
        return std::string(payload);
    if (tag == kTagFastLz)
        return UnpackFastLz(payload, expectedLength);
    if (tag == kTagBlockStream)
        return UnpackBlockStream(payload, expectedLength);
    if (tag == kTagUcl) {
        std::string out = UclDecompress(payload, expectedLength);
        if (out.empty())
            throw EDecompressError("UCL decompression failed");
        return out;
    }
    if (tag == kTagDeflate) {
        std::string out = DeflateDecompress(payload, expectedLength);
        if (out.empty())
            throw EDecompressError("Deflate decompression failed");
        return out;
    }
    if (tag == kTagLzma)
        return UnpackLzma(payload, expectedLength, false);
    if (tag == kTagLzmaExe)
        return UnpackLzma(payload, expectedLength, true);
    throw EDecompressError(kUnknownCompression);
}

} // namespace

void ScrambleBytes(std::string &bytes, std::uint8_t key)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^
                                     static_cast<std::uint8_t>(key + i));
}

std::string CompressString(std::string_view data, std::uint8_t key, std::uint8_t format)
{
    if (format == kFormatBest) {
        std::string best = CompressString(data, key, kFormatRaw);
        for (const std::uint8_t candidate : kBestCandidates) {
            std::string packed = CompressString(data, key, candidate);
            if (packed.size() < best.size())
                best = std::move(packed);
        }
        return best;
    }
    std::string packed = Pack(data, format);
    if (key != 0)
        ScrambleBytes(packed, key);
    return packed;
}

std::string DeCompressString(std::string_view data, std::uint8_t key, std::int64_t expectedLength)
{
    if (data.empty())
        return {};
    std::string out;
    if (key != 0) {
        std::string plain(data);
        ScrambleBytes(plain, key);
        out = Unpack(plain, expectedLength);
    } else {
        out = Unpack(data, expectedLength);
    }
    // stored bytes ("RAW", "UCL" with length 0) come back only up to the expected length
    if (expectedLength >= 0 && out.size() > static_cast<std::uint64_t>(expectedLength))
        out.resize(static_cast<std::size_t>(expectedLength));
    return out;
}

} // namespace qvb
