// Tagged compressed strings: a 3-byte codec tag ("RAW", "RW1", "UCL", "SLZ", "DEF",
// "LZM", "LZe") followed by that codec's payload, optionally scrambled with a one-byte
// key. Layout: docs/codecs.md, "Tagged strings".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

// Format codes of CompressString: docs/codecs.md, "Tagged strings"; each codec is a row
// of the table in UTaggedCodecs.h
constexpr std::uint8_t kFormatRaw = 0;
constexpr std::uint8_t kFormatBlockStream = 1; // "RW1"
constexpr std::uint8_t kFormatUclFast = 2;     // "UCL", level 3
constexpr std::uint8_t kFormatUclBest = 3;     // "UCL", level 9
constexpr std::uint8_t kFormatBest = 4;        // the shortest of all the others
constexpr std::uint8_t kFormatFastLz = 5;      // "SLZ"
constexpr std::uint8_t kFormatDeflate = 6;     // "DEF"
constexpr std::uint8_t kFormatLzma = 7;        // "LZM"
constexpr std::uint8_t kFormatLzmaExe = 8;     // "LZe": x86 call filter, then LZMA

/// Packs `data` in the form `format` and scrambles the result when `key` is not 0.
/// Empty data gives the empty string; data under 16 bytes, format 0, and any form that
/// does not save at least 17 bytes (20 for "RW1") give "RAW" + data. Format 4 tries every
/// form and keeps the first of the shortest. Raises EAssertionFailed ("Invalid
/// compression format") for an unknown format with 16 bytes of data or more, and
/// EStreamError for data of 2 GiB or more.
std::string CompressString(std::string_view data, std::uint8_t key, std::uint8_t format);

/// Unpacks a tagged string, unscrambling a private copy first when `key` is not 0.
/// `expectedLength` (0 or more) is the unpacked length the caller knows, such as an
/// archive entry's ActualSize: "LZM" and "LZe" decoding stops there and the "LZe" filter
/// covers exactly that range, "DEF" and "RAW" results are cut to it, and "SLZ", "UCL"
/// and "RW1" payloads that state a larger length are refused as damaged. Without it,
/// "LZM" and "LZe" give what the decoder yields, possibly a few bytes past the packed
/// data. Raises EDecompressError (or its EDecompressLimitError and EDecompressLengthError),
/// ELZMAError, EDeflateError, EAssertionFailed or EReadError with the messages and causes
/// of docs/codecs.md.
std::string DeCompressString(std::string_view data, std::uint8_t key,
                             std::int64_t expectedLength = -1);

/// XORs byte i with (key + i) mod 256; the same call scrambles and unscrambles.
void ScrambleBytes(std::string &bytes, std::uint8_t key);

} // namespace qvb
