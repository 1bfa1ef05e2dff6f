// x86 call filter.
#include "codecs/UX86Filter.h"

#include "base/UBytes.h"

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

} // namespace qvb
