// The x86 call filter of the "LZe" form: turns the operands of 0xE8 bytes into
// position-independent values before packing, and back after unpacking.
// Rules: docs/codecs.md, "x86 call filter".
#pragma once

#include <cstdint>

namespace qvb {

/// Filters `length` bytes in place: from position 1 024 on, every 0xE8 byte gets its
/// following 32-bit little-endian operand plus (encode) or minus (decode) its own
/// position, and the operand is skipped. Data of 1 029 bytes or less is left unchanged.
void X86CallFilter(std::uint8_t *data, std::int64_t length, bool encode);

/// The decode direction of X86CallFilter over data of `length` bytes that arrives in
/// pieces, in order: the same bytes as filtering the whole at once.
class TX86CallDecoder
{
public:
    explicit TX86CallDecoder(std::int64_t length)
        : FLength(length)
    {}
    /// Filters the `count` bytes at `data`, which hold the positions from `start` on;
    /// `start` is the first position not yet final (0, then each call's result). Returns
    /// the position up to which the bytes are final: at most 4 bytes before start + count
    /// stay open (an operand whose last bytes have not arrived) and must be given again,
    /// with what follows them, in the next call.
    std::int64_t Filter(std::uint8_t *data, std::int64_t start, std::int64_t count);

private:
    std::int64_t FLength;
    std::int64_t FNext = 1024; ///< the next position to look at (docs/codecs.md)
};

} // namespace qvb
