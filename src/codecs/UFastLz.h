// Fast LZ codec: single-pass LZ77 whose match tokens name the hash slot of the match
// source instead of a distance; the decoder rebuilds the same table from its output.
// Layout: docs/codecs.md, "Fast LZ (SLZ)".
#pragma once

#include <cstdint>

namespace qvb {

constexpr std::int32_t kFastLzDamaged = -1;           // result of a damaged stream
constexpr std::int32_t kFastLzMaxLength = 0x7FFFFFFF; // largest length the header holds

/// Size of an output area that always holds the packed form of `n` bytes: n + n/8 + 16.
constexpr std::int64_t FastLzCompressBound(std::int64_t n)
{
    return n + n / 8 + 16;
}

/// Packs `n` bytes (0 .. 2^31 - 1) into `output`, which must hold FastLzCompressBound(n)
/// bytes. Returns the packed length, header included.
std::int64_t FastLzCompress(const std::uint8_t *input, std::int32_t n, std::uint8_t *output);

/// The unpacked length stated by the header of a stream of `streamLength` bytes, or
/// kFastLzDamaged when the header is incomplete or states more than the stream's items
/// could ever produce (at most 91 bytes per stream byte).
std::int32_t FastLzDecodedLength(const std::uint8_t *stream, std::int64_t streamLength);

/// The most bytes one match token yields.
constexpr std::int32_t kFastLzMaxMatch = 273;

/// Unpacks a stream into `output`, which must hold FastLzDecodedLength bytes. Returns
/// that length, or kFastLzDamaged when the stream would read past its end, write past
/// the stated length, use a slot that was never filled, or ends before the stated
/// length is produced. Never reads or writes outside the two buffers.
///
/// With `stopAt` below the stated length only a prefix is unpacked: decoding ends as
/// soon as at least `stopAt` bytes are out and returns their count (below stopAt +
/// kFastLzMaxMatch); `output` then needs only min(stated length, stopAt +
/// kFastLzMaxMatch) bytes.
std::int32_t FastLzDecompress(const std::uint8_t *stream, std::int64_t streamLength,
                              std::uint8_t *output, std::int32_t stopAt = 0x7FFFFFFF);

} // namespace qvb
