// Block LZ codec (LZRW1-KH kind): single blocks of at most 32 768 bytes with literals,
// 12-bit-distance back references, run tokens and 16-bit control words.
// Layout: docs/format.md, "Block LZ".
#pragma once

#include <cstdint>

namespace qvb {

constexpr std::int32_t kLzBlockSize = 32768;     // largest block, packed or unpacked
constexpr std::int32_t kLzPackSlack = 6;         // bytes the packer may write past n
constexpr std::uint8_t kLzFlagStored = 0x80;     // packed block holds the bytes as they are
constexpr std::uint8_t kLzFlagCompressed = 0x40; // packed block is LZ-coded

/// Packs `n` bytes (0..32 768) of `input` into `output`, which must hold n + 6 bytes.
/// Returns the packed length, at most n + 1. Thread-safe (the hash table is per thread).
std::int32_t Lzrw1khCompress(const std::uint8_t *input, std::int32_t n, std::uint8_t *output);

enum class TLzUnpackStatus {
    lusOk,       ///< the packed block was consumed whole
    lusOverflow, ///< the block would produce more than 32 768 bytes
    lusDamaged   ///< a token cut short, or a reference before the first output byte
};

struct TLzUnpackResult
{
    std::int32_t count; ///< bytes produced (those before the problem, if any)
    TLzUnpackStatus status;
};

/// Unpacks a packed block of `length` bytes into `output` (32 768 bytes). Never reads
/// past `length` input bytes nor writes past the 32 768-byte area.
TLzUnpackResult Lzrw1khDecompress(const std::uint8_t *input, std::int32_t length,
                                  std::uint8_t *output);

} // namespace qvb
