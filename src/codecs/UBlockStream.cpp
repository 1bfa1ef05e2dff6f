// Block stream packing and unpacking.
#include "codecs/UBlockStream.h"

#include "base/UBytes.h"
#include "codecs/ULzrw1kh.h"

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <memory>

namespace qvb {

namespace {

constexpr const char *kTotalSizeError = "DeCompressStream : data corrupt, failed total size test !";
constexpr const char *kSizeError = "DeCompressStream : data corrupt, failed size test !";
constexpr const char *kChecksumError = "DeCompressStream : data corrupt, failed CRC test !";

constexpr std::int64_t kMaxStreamSize = 0x7FFFFFFF;
constexpr std::int32_t kPackedArea = 65536;

std::uint32_t ByteSum(const std::uint8_t *data, std::int32_t count)
{
    std::uint32_t sum = 0;
    std::int32_t i = 0;
#ifdef __SSE2__
    // sum of absolute differences against zero adds 16 bytes into two 64-bit lanes
    __m128i lanes = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(chunk, _mm_setzero_si128()));
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
#endif
    for (; i < count; ++i)
        sum += data[i];
    return sum;
}

// Work areas for one call: the unpacked block, and the packed block with its 2-byte
// length in front and room for the checksum behind (so a block is one write).
struct TBlockBuffers
{
    std::array<std::uint8_t, kLzBlockSize> plain;
    std::array<std::uint8_t, kBlockLengthSize + kPackedArea + kBlockChecksumSize> packed;
};

} // namespace

void CompressStream(TStream &source, TStream &destination,
                    const TCompressStreamProgressEvent &progress)
{
    const std::int64_t sourceSize = source.Size();
    if (sourceSize > kMaxStreamSize)
        throw EStreamError("CompressStream : source too large (2 GiB limit)");
    const auto total = static_cast<std::int32_t>(sourceSize);
    source.Seek(0, soBeginning);
    std::uint8_t header[kBlockStreamTotalSize];
    StoreLE32(header, static_cast<std::uint32_t>(total));
    destination.WriteBuffer(header, kBlockStreamTotalSize);

    // Not value-initialised: zeroing 64 KiB per stream costs more than packing a small one.
    const auto buffers = std::make_unique_for_overwrite<TBlockBuffers>();
    std::int32_t remaining = total;
    while (remaining > 0) {
        const std::int32_t count = remaining < kLzBlockSize ? remaining : kLzBlockSize;
        remaining -= count;
        source.ReadBuffer(buffers->plain.data(), count);
        const std::uint32_t sum = ByteSum(buffers->plain.data(), count);
        std::uint8_t *packed = buffers->packed.data();
        const std::int32_t packedLength =
            Lzrw1khCompress(buffers->plain.data(), count, packed + kBlockLengthSize);
        packed[0] = static_cast<std::uint8_t>(packedLength);
        packed[1] = static_cast<std::uint8_t>(packedLength >> 8);
        StoreLE32(packed + kBlockLengthSize + packedLength, sum);
        destination.WriteBuffer(packed, kBlockLengthSize + packedLength + kBlockChecksumSize);
        if (progress)
            progress(destination, total, total - remaining,
                     static_cast<std::int32_t>(destination.Size()));
    }
}

void DeCompressStream(TStream &source, TStream &destination)
{
    std::uint8_t header[kBlockStreamTotalSize];
    source.ReadBuffer(header, kBlockStreamTotalSize);
    const auto total = static_cast<std::int32_t>(LoadLE32(header));
    if (total < 0)
        throw EDecompressError(kTotalSizeError);

    // The destination grows as blocks arrive: the total is untrusted until the data
    // behind it has been read.
    // Not value-initialised: zeroing 64 KiB per stream costs more than packing a small one.
    const auto buffers = std::make_unique_for_overwrite<TBlockBuffers>();
    std::int32_t remaining = total;
    while (remaining > 0) {
        std::uint8_t *packed = buffers->packed.data();
        source.ReadBuffer(packed, kBlockLengthSize);
        const std::int32_t packedLength = LoadLE16(packed);
        source.ReadBuffer(packed + kBlockLengthSize, packedLength + kBlockChecksumSize);
        const TLzUnpackResult result =
            Lzrw1khDecompress(packed + kBlockLengthSize, packedLength, buffers->plain.data());
        if (result.status == TLzUnpackStatus::lusOverflow || result.count == 0 ||
            result.count > remaining)
            throw EDecompressError(kSizeError);
        if (result.status == TLzUnpackStatus::lusDamaged ||
            ByteSum(buffers->plain.data(), result.count) !=
                LoadLE32(packed + kBlockLengthSize + packedLength))
            throw EDecompressError(kChecksumError);
        destination.WriteBuffer(buffers->plain.data(), result.count);
        remaining -= result.count;
    }
}

} // namespace qvb
