// LZMA payload decoder over arbitrary bytes: ends in data or an exception of this
// program, and never yields more than the expected length.
#include "base/UExceptions.h"
#include "codecs/ULzmaStreams.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr std::int64_t kExpected = 1 << 20;
    try {
        const std::string out =
            qvb::LzmaDecompressString(data, static_cast<std::int64_t>(size), kExpected);
        if (static_cast<std::int64_t>(out.size()) > kExpected)
            std::abort();
    } catch (const qvb::Exception &) {
    }
    return 0;
}
