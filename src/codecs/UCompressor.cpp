// Tagged string packing and unpacking: the thresholds, the best-of form and scrambling
// around the codec table (UTaggedCodecs).
#include "codecs/UCompressor.h"

#include "base/UExceptions.h"
#include "codecs/UDecompressErrors.h"
#include "codecs/UTaggedCodecs.h"

namespace qvb {

namespace {

// docs/codecs.md, "Tagged strings"
constexpr std::size_t kMinPackedInput = 16; // shorter data is always "RAW"
constexpr std::size_t kMaxInput = 0x7FFFFFFF - 16;

constexpr const char *kInvalidData = "DeCompressString : invalid data.";
constexpr const char *kUnknownCompression = "DeCompressString : unknown compression.";

std::string Raw(std::string_view data)
{
    std::string packed(kTagRaw);
    packed += data;
    return packed;
}

std::string Pack(std::string_view data, std::uint8_t format)
{
    const std::size_t n = data.size();
    if (n == 0)
        return {};
    if (n > kMaxInput)
        throw EStreamError("CompressString : data too large (2 GiB limit)");
    if (n < kMinPackedInput)
        return Raw(data);
    const TTaggedCodec *codec = FindTaggedCodec(format);
    if (codec == nullptr)
        throw EAssertionFailed("Invalid compression format");
    if (codec->pack == nullptr)
        return Raw(data);

    // kept only when it saves at least 17 bytes over "RAW" (the payload below n - 16)
    std::string packed(codec->tag);
    codec->pack(data, packed);
    const std::size_t payloadSize = packed.size() - kTagSize;
    const std::size_t counted = codec->tagInLimit ? packed.size() : payloadSize;
    if (payloadSize == 0 || counted >= n - kMinPackedInput)
        return Raw(data);
    return packed;
}

std::string Unpack(std::string_view data, std::int64_t expectedLength)
{
    if (data.size() < kTagSize)
        throw EDecompressError(kInvalidData);
    const TTaggedCodec *codec = FindTaggedCodecByTag(data.substr(0, kTagSize));
    if (codec == nullptr)
        throw EDecompressError(kUnknownCompression);
    return codec->unpack(data.substr(kTagSize), expectedLength);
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
        // the first of the shortest candidates, in table order
        std::string best;
        bool first = true;
        for (const TTaggedCodec &codec : TaggedCodecs()) {
            if (!codec.bestOfCandidate)
                continue;
            std::string packed = CompressString(data, key, codec.format);
            if (first || packed.size() < best.size())
                best = std::move(packed);
            first = false;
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
