// One block of a block stream at a time.
#include "codecs/UBlockReader.h"

#include "base/UBytes.h"

namespace qvb {

namespace {

// The texts of DeCompressStream, which reads the same blocks: docs/format.md, "Block stream"
constexpr const char *kTotalSizeError = "DeCompressStream : data corrupt, failed total size test !";
constexpr const char *kSizeError = "DeCompressStream : data corrupt, failed size test !";
constexpr const char *kChecksumError = "DeCompressStream : data corrupt, failed CRC test !";

// The checksum is the plain sum of the bytes and wraps modulo 2^32. For example, bytes {1, 2, 255}
// give 258.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes)
{
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes)
        sum += b;
    return sum;
}

} // namespace

struct TBlockUnpacker::TBuffers
{
    std::array<std::uint8_t, kLzBlockSize> plain;
    // This holds the 2-byte length, up to 65536 packed bytes and the checksum, which covers any
    // length the 16-bit field can give (at most 65535).
    std::array<std::uint8_t, kBlockLengthSize + 65536 + kBlockChecksumSize> packed;
};

std::int32_t ReadBlockStreamTotal(TStream &source)
{
    std::uint8_t header[kBlockStreamTotalSize];
    source.ReadBuffer(header, kBlockStreamTotalSize);
    const auto total = static_cast<std::int32_t>(LoadLE32(header));
    // The total is read unsigned and cast to signed, so any value of 0x80000000 or more becomes
    // negative and is rejected.
    if (total < 0)
        throw EDecompressError(kTotalSizeError);
    return total;
}

std::int64_t SkipPackedBlock(TStream &source)
{
    std::uint8_t length[kBlockLengthSize];
    source.ReadBuffer(length, kBlockLengthSize);
    const std::int64_t packedLength = LoadLE16(length);
    // The packed bytes and the 4-byte checksum are passed over unread, so the block is never
    // unpacked and its checksum is not compared.
    source.Seek(packedLength + kBlockChecksumSize, soCurrent);
    return kBlockLengthSize + packedLength + kBlockChecksumSize;
}

TBlockUnpacker::TBlockUnpacker()
    : FBuffers(std::make_unique_for_overwrite<TBuffers>())
{}

TBlockUnpacker::~TBlockUnpacker() = default;

std::span<const std::uint8_t> TBlockUnpacker::ReadBlock(TStream &source, std::int32_t remaining)
{
    std::uint8_t *packed = FBuffers->packed.data();
    source.ReadBuffer(packed, kBlockLengthSize);
    const std::int32_t packedLength = LoadLE16(packed);
    source.ReadBuffer(packed + kBlockLengthSize, packedLength + kBlockChecksumSize);
    const TLzUnpackResult result =
        Lzrw1khDecompress(packed + kBlockLengthSize, packedLength, FBuffers->plain.data());
    // The size is checked before the damage flag, so a damaged block that gave 0 bytes raises the
    // size error. With `remaining` at 100, a block that gives 200 bytes also raises the size
    // error.
    if (result.status == TLzUnpackStatus::lusOverflow || result.count == 0 ||
        result.count > remaining)
        throw EDecompressError(kSizeError);
    const std::span<const std::uint8_t> plain(FBuffers->plain.data(),
                                              static_cast<std::size_t>(result.count));
    if (result.status == TLzUnpackStatus::lusDamaged ||
        ByteSum(plain) != LoadLE32(packed + kBlockLengthSize + packedLength))
        throw EDecompressError(kChecksumError);
    return plain;
}

} // namespace qvb
