// Deflate adapter: the "DEF" payload is raw Deflate (RFC 1951), packed at level 9 with a
// 32 KiB window. Layout: docs/codecs.md, "Deflate payload".
#pragma once

#include "base/UExceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// A zlib error: "Error %s during %s process" with the code's name and "CompressMem" or
/// "UnCompressZipString"; the cause is zlib's own word on the data, or why the stream
/// cannot be read to its end.
class EDeflateError : public Exception
{
public:
    EDeflateError(int code, const char *process, const std::string &cause = {});
    int Code() const { return FCode; }

private:
    int FCode;
};

/// Packs `data` in one zlib call (level 9, window bits -15, memory level 8, default
/// strategy). Returns the empty string when zlib produced nothing; raises EDeflateError
/// for a zlib error and std::bad_alloc when zlib runs out of memory.
std::string DeflateCompress(std::string_view data);

/// Unpacks a raw Deflate stream. Stops after `maxLength` bytes when that is 0 or more.
/// Raises EDeflateError for damaged data (Z_DATA_ERROR, with zlib's reason as the cause),
/// and with Z_BUF_ERROR for a stream that ends before its final block (the empty payload
/// included).
std::string DeflateDecompress(std::string_view payload, std::int64_t maxLength = -1);

} // namespace qvb
