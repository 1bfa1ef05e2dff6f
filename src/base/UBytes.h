// Little-endian loads and stores: every multi-byte number of the file formats is stored
// low byte first (docs/format.md, docs/codecs.md).
#pragma once

#include <cstdint>

namespace qvb {

/// The 16-bit value stored low byte first at `p` (2 readable bytes).
constexpr std::uint16_t LoadLE16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

/// The 32-bit value stored low byte first at `p` (4 readable bytes).
constexpr std::uint32_t LoadLE32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

/// LoadLE32 over the bytes of a byte string.
inline std::uint32_t LoadLE32(const char *p)
{
    return LoadLE32(reinterpret_cast<const std::uint8_t *>(p));
}

/// Stores `value` low byte first at `p` (4 writable bytes).
constexpr void StoreLE32(std::uint8_t *p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

} // namespace qvb
