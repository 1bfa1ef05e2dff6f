// Block stream decoder over arbitrary bytes: must end in data or an exception.
#include "base/UExceptions.h"
#include "codecs/UBlockStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qvb::TReadOnlyStream source(data, static_cast<std::int32_t>(size));
    qvb::TBlockStringStream destination;
    try {
        qvb::DeCompressStream(source, destination);
    } catch (const qvb::Exception &) {
    }
    return 0;
}
