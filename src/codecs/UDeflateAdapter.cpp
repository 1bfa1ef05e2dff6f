// Deflate adapter over zlib.
#include "codecs/UDeflateAdapter.h"

#include <algorithm>
#include <new>
#include <string>
#include <zlib.h>

namespace qvb {

namespace {

constexpr int kLevel = 9; // docs/codecs.md, "Deflate payload"
// Negative window bits select raw deflate (no zlib header or checksum) with a 2^15-byte window.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Output grows by this much for each round of inflate.
constexpr std::size_t kWorkArea = 128 * 1024;
constexpr uInt kMaxChunk = 1u << 30; // zlib counts in 32-bit units

// Turns zlib's error codes into names for the message; any other code is shown as its number.
std::string CodeName(int code)
{
    switch (code) {
    case Z_ERRNO:
        return "Z_ERRNO";
    case Z_STREAM_ERROR:
        return "Z_STREAM_ERROR";
    case Z_DATA_ERROR:
        return "Z_DATA_ERROR";
    case Z_BUF_ERROR:
        return "Z_BUF_ERROR";
    case Z_VERSION_ERROR:
        return "Z_VERSION_ERROR";
    default:
        return std::to_string(code);
    }
}

// Z_MEM_ERROR becomes std::bad_alloc; every other code raises EDeflateError with `cause` beside
// the message.
[[noreturn]] void RaiseZlibError(int code, const char *process, const char *cause = nullptr)
{
    if (code == Z_MEM_ERROR)
        throw std::bad_alloc();
    throw EDeflateError(code, process, cause != nullptr ? cause : "");
}

} // namespace

EDeflateError::EDeflateError(int code, const char *process, const std::string &cause)
    : Exception(FormatText("Error %s during %s process", CodeName(code).c_str(), process), cause)
    , FCode(code)
{}

std::string DeflateCompress(std::string_view data)
{
    const std::size_t n = data.size();
    // Input over 1 GiB is refused before zlib sees it, because avail_in is a 32-bit count.
    if (n > kMaxChunk)
        throw EDeflateError(Z_BUF_ERROR, "CompressMem");
    // For n = 1000 this gives 1381 bytes; the single Z_FINISH call below must fit the whole stream
    // in that room.
    std::string out(n + n / 8 + 256, '\0');
    z_stream stream{};
    int result =
        deflateInit2(&stream, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    // An empty result here reaches Pack as a payload of size 0, which Pack replaces with "RAW".
    if (result != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(n);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    result = deflate(&stream, Z_FINISH);
    // The output count is taken before deflateEnd releases the stream.
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END)
        RaiseZlibError(result, "CompressMem");
    if (result != Z_STREAM_END) // an unfinished stream is no payload (cannot happen here)
        return {};
    out.resize(produced);
    return out;
}

// A negative `maxLength` means no limit; otherwise the output stops at `maxLength` bytes without
// error, even if the stream holds more.
std::string DeflateDecompress(std::string_view payload, std::int64_t maxLength)
{
    z_stream stream{};
    int result = inflateInit2(&stream, kRawWindowBits);
    if (result != Z_OK)
        RaiseZlibError(result, "UnCompressZipString");
    // Releases the inflate state on every way out of the function, including the throws below.
    struct TEnd
    {
        z_stream *stream;
        ~TEnd() { inflateEnd(stream); }
    } end{&stream};

    std::string out;
    const auto *next = reinterpret_cast<const Bytef *>(payload.data());
    std::size_t left = payload.size();
    for (;;) {
        std::size_t room = kWorkArea;
        // For `maxLength` 1000, the first round gets room for 1000 bytes; once 1000 are out, room
        // is 0 and the loop ends.
        if (maxLength >= 0)
            room = std::min<std::size_t>(room, static_cast<std::size_t>(maxLength) - out.size());
        if (room == 0)
            break;
        const std::size_t size = out.size();
        out.resize(size + room);
        // Input is passed in pieces of at most 1 GiB, because avail_in is a 32-bit count.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, kMaxChunk));
        stream.next_in = const_cast<Bytef *>(next);
        stream.avail_in = chunk;
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + size);
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_FINISH);
        const std::size_t used = chunk - stream.avail_in;
        const std::size_t made = room - stream.avail_out;
        next += used;
        left -= used;
        // Shrinks the output back to the bytes inflate actually wrote.
        out.resize(size + made);
        // The end of the deflate stream ends decoding; any input bytes after it are ignored.
        if (result == Z_STREAM_END)
            break;
        // zlib's own message (stream.msg) becomes the cause beside the error.
        if (result != Z_OK && result != Z_BUF_ERROR)
            RaiseZlibError(result, "UnCompressZipString", stream.msg);
        // Z_BUF_ERROR also means "input ended": without progress the stream is cut short
        if (used == 0 && made == 0)
            RaiseZlibError(Z_BUF_ERROR, "UnCompressZipString",
                           "the stream ends before its final block");
    }
    // The result is empty when `maxLength` is 0 or the stream decodes to no bytes.
    return out;
}

} // namespace qvb
