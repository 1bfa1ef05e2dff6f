// UCL adapter: the "UCL" payload, a 4-byte unpacked length and an NRV2E stream (8-bit
// bit buffer), or length 0 and the bytes stored as they are.
// Layout: docs/codecs.md, "UCL payload".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// Largest unpacked/packed ratio accepted from a payload. The UCL library's NRV2E packer
/// reaches about 656:1 on a run of one byte; a stated length beyond 1 024 times the
/// stream is refused before anything is allocated.
constexpr std::int64_t kUclMaxRatio = 1024;

/// Packs `data` with NRV2E at `level` (1 to 10; the tagged forms use 3 and 9). Data that
/// does not shrink is stored behind a zero length. Returns the empty string for empty
/// data or when the library reports an error.
std::string UclCompress(std::string_view data, int level);

/// The message of every failure to unpack a payload (docs/codecs.md); the cause says why.
constexpr const char *kUclFailed = "UCL decompression failed";

/// Unpacks a payload; only a stored payload of no bytes gives the empty string. With
/// `maxLength` 0 or more, only the first maxLength bytes are unpacked and returned (none
/// for 0), in memory and time bounded by them. Raises, with the message kUclFailed:
/// EDecompressLimitError for a stated length above kUclMaxRatio times the stream,
/// EDecompressLengthError for a stream that decodes to fewer bytes than stated, and
/// EDecompressError for a payload shorter than 4 bytes or a stream the library refuses.
std::string UclDecompress(std::string_view payload, std::int64_t maxLength = -1);

} // namespace qvb
