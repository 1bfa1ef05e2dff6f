// Packing then unpacking any bytes gives them back, and a packed block is never
// larger than its input plus one byte.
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
    qvb::CompressStream(source, stream);
    stream.Seek(0, qvb::soBeginning);
    qvb::TBlockStringStream back;
    qvb::DeCompressStream(stream, back);
    if (back.ToByteString() != std::string(reinterpret_cast<const char *>(data), size))
        std::abort();
    return 0;
}
