// Tagged string decoder over arbitrary bytes (every tag is reachable): ends in data or an
// exception of this program. The expected length keeps "LZM"/"DEF" bombs small.
#include "base/UExceptions.h"
#include "codecs/UCompressor.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr std::int64_t kExpected = 1 << 20;
    const std::string_view packed(reinterpret_cast<const char *>(data), size);
    try {
        const std::string out = qvb::DeCompressString(packed, 0, kExpected);
        if (static_cast<std::int64_t>(out.size()) > kExpected)
            std::abort();
    } catch (const qvb::Exception &) {
    }
    return 0;
}
