// UCL adapter over the UCL library (NRV2E).
#include "codecs/UUclAdapter.h"

#include "base/UBytes.h"
#include "codecs/UDecompressErrors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <ucl/ucl.h>

namespace qvb {

namespace {

// The payload begins with a 4-byte little-endian length: the original size when packed, 0 when the
// data is stored as it is.
constexpr std::size_t kLengthSize = 4; // docs/codecs.md, "UCL payload"

void InitUcl()
{
    static std::once_flag once;
    // call_once runs ucl_init a single time even when several threads pack or unpack at once.
    std::call_once(once, [] { ucl_init(); });
}

// The safe decoder's results: docs/codecs.md, "UCL payload"
const char *UclErrorName(int result)
{
    // Unknown result codes fall to the "library error" text.
    switch (result) {
    case UCL_E_INPUT_OVERRUN:
        return "input overrun";
    case UCL_E_OUTPUT_OVERRUN:
        return "output overrun";
    case UCL_E_LOOKBEHIND_OVERRUN:
        return "look-behind overrun";
    case UCL_E_INPUT_NOT_CONSUMED:
        return "input not consumed";
    default:
        return "library error";
    }
}

} // namespace

std::string UclCompress(std::string_view data, int level)
{
    const std::size_t n = data.size();
    // Empty input yields no payload; the upper bound keeps n + n / 8 + 256 within the 32-bit
    // ucl_uint.
    if (n == 0 || n > 0xFFFFFFFFu - n / 8 - 256)
        return {};
    InitUcl();
    // Room after the length for the packed form: n = 1000 gives 4 + 1000 + 125 + 256 = 1385 bytes.
    std::string out(kLengthSize + n + n / 8 + 256, '\0');
    auto packedLength = static_cast<ucl_uint>(out.size() - kLengthSize);
    const int result = ucl_nrv2e_99_compress(reinterpret_cast<const ucl_bytep>(data.data()),
                                             static_cast<ucl_uint>(n),
                                             reinterpret_cast<ucl_bytep>(out.data() + kLengthSize),
                                             &packedLength, nullptr, level, nullptr, nullptr);
    if (result != UCL_E_OK)
        return {};
    // Only a packed form shorter than the input is kept; otherwise the input is stored with length
    // 0, so 20 bytes packing to 30 give 4 + 20.
    if (packedLength < n) {
        StoreLE32(reinterpret_cast<std::uint8_t *>(out.data()), static_cast<std::uint32_t>(n));
        out.resize(kLengthSize + packedLength);
    } else {
        StoreLE32(reinterpret_cast<std::uint8_t *>(out.data()), 0);
        std::memcpy(out.data() + kLengthSize, data.data(), n);
        out.resize(kLengthSize + n);
    }
    return out;
}

std::string UclDecompress(std::string_view payload, std::int64_t maxLength)
{
    if (payload.size() < kLengthSize)
        throw EDecompressError(kUclFailed, "the payload ends within its 4-byte length");
    const std::uint32_t length = LoadLE32(payload.data());
    const std::string_view stream = payload.substr(kLengthSize);
    // A stored payload comes back whole; maxLength is not applied to it.
    if (length == 0)
        return std::string(stream);
    // The stated length is capped at kUclMaxRatio times the stream size before any output is
    // allocated.
    if (static_cast<std::int64_t>(length) > static_cast<std::int64_t>(stream.size()) * kUclMaxRatio)
        throw EDecompressLimitError(kUclFailed,
                                    FormatText("stated length %u exceeds %lld times the stream",
                                               length, static_cast<long long>(kUclMaxRatio)));
    if (stream.size() > 0xFFFFFFFFu)
        throw EDecompressLimitError(kUclFailed, "a stream of 4 GiB or more");
    // Only the first maxLength bytes are wanted: the output grows from there only as far
    // as a match that crosses that point needs.
    const std::uint32_t wanted =
        maxLength >= 0 && length > maxLength ? static_cast<std::uint32_t>(maxLength) : length;
    // Reached only when maxLength is 0 and the stated length is not.
    if (wanted == 0)
        return {};

    // The safe decoder may read one byte past damaged input and must never see a null
    // pointer: it gets a private copy with one spare byte.
    const auto input = std::make_unique<std::uint8_t[]>(stream.size() + 1);
    std::memcpy(input.get(), stream.data(), stream.size());
    InitUcl();
    // Decoding first tries exactly wanted bytes of output and grows only on overrun.
    std::uint32_t capacity = wanted;
    std::string out;
    for (;;) {
        out.resize(capacity);
        ucl_uint produced = capacity;
        const int result = ucl_nrv2e_decompress_safe_8(
            input.get(), static_cast<ucl_uint>(stream.size()),
            reinterpret_cast<ucl_bytep>(out.data()), &produced, nullptr);
        // An output overrun means "more room needed" only while capacity is below the stated
        // length; once wanted bytes exist the prefix is enough, else capacity grows to min(length,
        // 2 * capacity + 65536), e.g. 1000 to 67000.
        if (capacity < length && result == UCL_E_OUTPUT_OVERRUN) {
            if (produced >= wanted) {
                out.resize(wanted);
                return out;
            }
            capacity = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(length, std::uint64_t{capacity} * 2 + 65536));
            continue;
        }
        if (result != UCL_E_OK)
            throw EDecompressError(kUclFailed, FormatText("damaged stream (UCL error %d: %s)",
                                                          result, UclErrorName(result)));
        // A full decode must match the stated length exactly.
        if (produced != length)
            throw EDecompressLengthError(
                kUclFailed,
                FormatText("decoded %u bytes, stated %u", static_cast<unsigned>(produced), length));
        // Cuts the output to the wanted prefix, which equals the whole output when no limit
        // applied.
        out.resize(wanted);
        return out;
    }
}

} // namespace qvb
