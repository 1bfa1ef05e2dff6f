// LZMA payload streams: the encoder stream writes the payload header (09 14, property
// length 5, the five property bytes) and raw LZMA data without end marker; the decoder
// stream reads such a payload back. Layout: docs/codecs.md, "LZMA payload".
#pragma once

#include "base/UExceptions.h"
#include "codecs/UStreams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvb {

/// An error reported by the LZMA library: "LZMA Error. Code: %d", with what the code
/// means as the cause ("damaged stream" for 1).
class ELZMAError : public Exception
{
public:
    explicit ELZMAError(int code);
    int Code() const { return FCode; }

private:
    int FCode;
};

/// Receives the input and output byte counts while a payload is packed or unpacked.
using TLZMAProgressEvent = std::function<void(std::int64_t inSize, std::int64_t outSize)>;

constexpr std::uint16_t kLzmaPayloadMagic = 0x1409;        // docs/codecs.md, "LZMA payload"
constexpr std::uint32_t kLzmaDictionarySize = 1u << 24;    // what our encoder writes
constexpr std::uint32_t kLzmaMaxDictionarySize = 1u << 28; // larger ones are refused

struct TLzmaEncoderState;
struct TLzmaDecoderState;

/// Write-only stream that packs what is written into one LZMA payload on `stream`. Its
/// encoder is kept for the next encoder stream when it ends (on any thread), with its
/// buffers: the bytes written are those of an encoder set up afresh.
class TLZMAEncoderStream : public TStream
{
public:
    /// Sets the encoder up (level `level`, 16 MiB dictionary, lc 3, lp 0, pb 2, optimal
    /// parsing, 64 fast bytes, binary tree with 4-byte hashing, 256 cycles, no end marker)
    /// and writes the payload header to `stream` at once. Raises ELZMAError on a library
    /// error, EAssertionFailed if the library's property block is not 5 bytes long.
    TLZMAEncoderStream(TStream &stream, int level, TLZMAProgressEvent progress = {});
    ~TLZMAEncoderStream() override;

    /// Packs `source` from its position to its end as one complete LZMA body; returns
    /// the source's size. One encoder packs one input: a second body is never read back.
    std::int64_t WriteFromStream(TStream &source);
    /// Packs `count` bytes as WriteFromStream does; returns `count`.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError "Seek unsupported by TLZMAEncoderStream".
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    /// Raises EStreamError: the stream cannot be read.
    std::int64_t Read(void *buffer, std::int64_t count) override;

private:
    TStream &FStream;
    std::unique_ptr<TLzmaEncoderState> FEncoderHandle;
    TLZMAProgressEvent FProgress;
};

/// Read-only stream that unpacks an LZMA payload read from `stream`.
class TLZMADecoderStream : public TStream
{
public:
    static constexpr std::int32_t kInputBufferSize = 61440;

    /// Skips the 2-byte magic from the stream's position, reads the property length
    /// (EAssertionFailed unless 5) and the properties, and sets the decoder up. Raises
    /// EDecompressLimitError for a dictionary above 256 MiB, ELZMAError for properties the
    /// library refuses, EReadError when the header is cut short. With `outputLimit` 0 or
    /// more the stream yields at most that many bytes, and its dictionary buffer is no
    /// larger than that (no reference can reach further back than the output).
    explicit TLZMADecoderStream(TStream &stream, TLZMAProgressEvent progress = {},
                                std::int64_t outputLimit = -1);
    ~TLZMADecoderStream() override;

    /// Unpacks up to `count` bytes; 0 means the payload is exhausted. Raises ELZMAError
    /// for damaged data.
    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Raises EStreamError: the stream cannot be written.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Raises EStreamError: the stream cannot seek.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    std::int64_t DecompressSize() const { return FDecompressSize; }

private:
    std::int32_t FCurrentDataLen = 0;
    std::unique_ptr<std::array<std::uint8_t, kInputBufferSize>> FData;
    std::int32_t FDataLen = 0;
    std::unique_ptr<TLzmaDecoderState> FLzmaState;
    TStream &FStream;
    TLZMAProgressEvent FProgress;
    std::int64_t FDecompressSize = 0;
    std::int64_t FOutputLimit;
};

/// Frees the encoders kept for later encoder streams (some 200 MB of address space each,
/// part of it in memory): after a batch of packing, such as storing a folder.
void ReleaseKeptLzmaEncoders();

/// Packs `data` into an LZMA payload at `level` (the tagged forms use 9); the empty
/// input gives the empty string.
std::string LzmaCompressString(std::string_view data, int level);

/// Unpacks an LZMA payload of `length` bytes. The result is what the decoder yields until
/// the payload is exhausted (possibly a few bytes past the packed data, since the payload
/// stores no length), or at most `expectedLength` bytes when that is 0 or more. A length
/// of 0 or less gives the empty string. Raises the errors of TLZMADecoderStream.
std::string LzmaDecompressString(const void *data, std::int64_t length,
                                 std::int64_t expectedLength = -1);

} // namespace qvb
