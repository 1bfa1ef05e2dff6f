// Fast LZ decoder over arbitrary bytes (exact-size buffers, so any access outside them
// is caught), and the same bytes packed and unpacked again must come back.
#include "codecs/UFastLz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<std::uint8_t> stream(data, data + size);
    const std::int32_t length = qvb::FastLzDecodedLength(stream.data(), size);
    if (length >= 0) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
        const std::int32_t result = qvb::FastLzDecompress(stream.data(), size, out.data());
        if (result != length && result != qvb::kFastLzDamaged)
            std::abort();
    }

    const auto n = static_cast<std::int32_t>(size);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(qvb::FastLzCompressBound(n)));
    const std::int64_t packedLength = qvb::FastLzCompress(data, n, packed.data());
    if (packedLength > qvb::FastLzCompressBound(n))
        std::abort();
    packed.resize(static_cast<std::size_t>(packedLength));
    std::vector<std::uint8_t> back(size);
    if (qvb::FastLzDecodedLength(packed.data(), packedLength) != n ||
        qvb::FastLzDecompress(packed.data(), packedLength, back.data()) != n ||
        (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
