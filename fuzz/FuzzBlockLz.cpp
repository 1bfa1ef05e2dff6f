// Block LZ unpacker over arbitrary bytes: stays inside its buffers.
#include "codecs/ULzrw1kh.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 2 * qvb::kLzBlockSize)
        return 0;
    // exact-size copies so that any over-read or over-write is caught
    const std::vector<std::uint8_t> input(data, data + size);
    std::vector<std::uint8_t> output(qvb::kLzBlockSize);
    const qvb::TLzUnpackResult result = qvb::Lzrw1khDecompress(
        input.data(), static_cast<std::int32_t>(input.size()), output.data());
    if (result.count < 0 || result.count > qvb::kLzBlockSize)
        std::abort();
    return 0;
}
