// Packing then unpacking any bytes gives them back, a packed block is never larger than
// its input plus one byte, and the worker pool packs and unpacks the same bytes as the
// calling thread alone.
#include "base/UThreadPool.h"
#include "codecs/UBlockStream.h"
#include "codecs/ULzrw1kh.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4 * qvb::kLzBlockSize)
        return 0;
    const auto length = static_cast<std::int32_t>(size);

    const std::int32_t first = length < qvb::kLzBlockSize ? length : qvb::kLzBlockSize;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(first + qvb::kLzPackSlack));
    const std::int32_t packedLength = qvb::Lzrw1khCompress(data, first, packed.data());
    if (packedLength > first + 1)
        std::abort();
    std::vector<std::uint8_t> unpacked(qvb::kLzBlockSize);
    const qvb::TLzUnpackResult block =
        qvb::Lzrw1khDecompress(packed.data(), packedLength, unpacked.data());
    if (block.status != qvb::TLzUnpackStatus::lusOk || block.count != first ||
        std::memcmp(unpacked.data(), data, static_cast<std::size_t>(first)) != 0)
        std::abort();

    qvb::TReadOnlyStream source(data, length);
    qvb::TBlockStringStream stream;
    qvb::CompressStream(source, stream, {}, nullptr);
    qvb::TBlockStringStream pooled;
    qvb::CompressStream(source, pooled, {}, &qvb::WorkerPool());
    if (pooled.ToByteString() != stream.ToByteString())
        std::abort();
    const std::string plain(reinterpret_cast<const char *>(data), size);
    for (qvb::TWorkerThreadPool *pool :
         {static_cast<qvb::TWorkerThreadPool *>(nullptr), &qvb::WorkerPool()}) {
        stream.Seek(0, qvb::soBeginning);
        qvb::TBlockStringStream back;
        qvb::DeCompressStream(stream, back, pool);
        if (back.ToByteString() != plain || stream.Position() != stream.Size())
            std::abort();
    }
    return 0;
}
