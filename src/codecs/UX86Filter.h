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

} // namespace qvb
