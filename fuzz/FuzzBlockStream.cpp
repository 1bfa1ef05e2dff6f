// Block stream decoder over arbitrary bytes: must end in data or an exception, and the
// worker pool must give what the calling thread alone gives: the same bytes, the same
// error, and without error the same source position.
#include "base/UExceptions.h"
#include "base/UThreadPool.h"
#include "codecs/UBlockStream.h"

#include <cstdlib>
#include <string>

namespace {

struct TOutcome
{
    std::string error;
    std::string plain;
    std::int64_t position = 0;
};

TOutcome Unpack(const std::uint8_t *data, std::size_t size, qvb::TWorkerThreadPool *pool)
{
    TOutcome outcome;
    qvb::TReadOnlyStream source(data, static_cast<std::int32_t>(size));
    qvb::TBlockStringStream destination;
    try {
        qvb::DeCompressStream(source, destination, pool);
    } catch (const qvb::Exception &e) {
        outcome.error = e.what();
    }
    outcome.plain = destination.ToByteString();
    outcome.position = source.Position();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TOutcome alone = Unpack(data, size, nullptr);
    const TOutcome pooled = Unpack(data, size, &qvb::WorkerPool());
    if (alone.error != pooled.error || alone.plain != pooled.plain ||
        (alone.error.empty() && alone.position != pooled.position))
        std::abort();
    return 0;
}
