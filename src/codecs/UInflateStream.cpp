// Raw Deflate unpacked as it is read, over zlib.
#include "codecs/UInflateStream.h"

#include "codecs/UDeflateAdapter.h"

#include <algorithm>
#include <array>
#include <new>
#include <zlib.h>

namespace qvb {

namespace {
// Negative window bits select raw Deflate, with no zlib header or trailer and a 2^15-byte window.
constexpr int kRawWindowBits = -15; // docs/codecs.md, "Deflate payload"
constexpr std::int64_t kInputSize = 64 * 1024;
constexpr std::int64_t kMaxOutputStep = 1 << 30; // zlib counts in 32-bit units
constexpr const char *kProcess = "UnCompressZipString";
} // namespace

// Holds zlib's state and the input buffer; its destructor ends the inflate state, so destroying
// the stream frees zlib's memory.
struct TInflateStream::TState
{
    z_stream stream{};
    std::array<std::uint8_t, kInputSize> input;
    bool sourceEnded = false;
    ~TState() { inflateEnd(&stream); }
};

TInflateStream::TInflateStream(TStream &source, std::int64_t outputLimit)
    : FState(std::make_unique<TState>())
    , FSource(source)
    , FOutputLimit(outputLimit)
{
    const int result = inflateInit2(&FState->stream, kRawWindowBits);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (result != Z_OK)
        throw EDeflateError(result, kProcess);
}

TInflateStream::~TInflateStream() = default;

std::int64_t TInflateStream::Read(void *buffer, std::int64_t count)
{
    // The limit shrinks the request to what remains, so once FProduced reaches it every call
    // returns 0 without touching zlib or the source; bytes past the limit are never read or
    // checked.
    if (FOutputLimit >= 0)
        count = std::min(count, FOutputLimit - FProduced);
    count = std::min(count, kMaxOutputStep);
    if (FEnded || count <= 0)
        return 0;
    z_stream &stream = FState->stream;
    stream.next_out = static_cast<Bytef *>(buffer);
    stream.avail_out = static_cast<uInt>(count);
    while (stream.avail_out > 0) {
        // Refills only when zlib has used all its input; a source Read of 0 or less marks the end
        // and leaves no input.
        if (stream.avail_in == 0 && !FState->sourceEnded) {
            const std::int64_t n = FSource.Read(FState->input.data(), kInputSize);
            FState->sourceEnded = n <= 0;
            stream.next_in = FState->input.data();
            stream.avail_in = static_cast<uInt>(std::max<std::int64_t>(n, 0));
        }
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const bool progress = stream.avail_in != inBefore || stream.avail_out != outBefore;
        // Reaching the final block returns what was filled so far, which may be less than count;
        // later calls return 0.
        if (result == Z_STREAM_END) {
            FEnded = true;
            break;
        }
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw EDeflateError(result, kProcess, stream.msg != nullptr ? stream.msg : "");
        // Z_BUF_ERROR also means "input ended": without progress the stream is cut short
        if (!progress && (FState->sourceEnded || stream.avail_in > 0))
            throw EDeflateError(Z_BUF_ERROR, kProcess, "the stream ends before its final block");
    }
    const std::int64_t made = count - static_cast<std::int64_t>(stream.avail_out);
    FProduced += made;
    return made;
}

std::int64_t TInflateStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    throw EStreamError("Write unsupported by TInflateStream");
}

std::int64_t TInflateStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (offset == 0 && origin == soCurrent)
        return FProduced;
    throw EStreamError("Seek unsupported by TInflateStream");
}

} // namespace qvb
