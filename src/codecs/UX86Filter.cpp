// x86 call filter.
#include "codecs/UX86Filter.h"

#include "base/UBytes.h"

#include <algorithm>

namespace qvb {

namespace {
constexpr std::int64_t kFirstPosition = 1024; // docs/codecs.md, "x86 call filter"
constexpr std::int64_t kOperandSize = 4;
} // namespace

void X86CallFilter(std::uint8_t *data, std::int64_t length, bool encode)
{
    if (length <= kFirstPosition)
        return;
    std::int64_t i = kFirstPosition;
    while (i + kOperandSize + 1 < length) {
        if (data[i] != 0xE8) {
            ++i;
            continue;
        }
        std::uint8_t *operand = data + i + 1;
        std::uint32_t value = LoadLE32(operand);
        const auto position = static_cast<std::uint32_t>(i);
        value = encode ? value + position : value - position;
        StoreLE32(operand, value);
        i += kOperandSize + 1;
    }
}

std::int64_t TX86CallDecoder::Filter(std::uint8_t *data, std::int64_t start, std::int64_t count)
{
    const std::int64_t end = start + count;
    std::int64_t i = std::max(FNext, start);
    while (i + kOperandSize + 1 < FLength && i < end) {
        if (data[i - start] != 0xE8) {
            ++i;
            continue;
        }
        if (i + kOperandSize >= end)
            break; // the operand is not all here yet
        std::uint8_t *operand = data + (i - start) + 1;
        StoreLE32(operand, LoadLE32(operand) - static_cast<std::uint32_t>(i));
        i += kOperandSize + 1;
    }
    FNext = i;
    // past the last position the filter looks at, every byte is final
    return i + kOperandSize + 1 < FLength ? std::min(i, end) : end;
}

} // namespace qvb
