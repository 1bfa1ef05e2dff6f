// Reading an entry's decoded bytes as a stream, in bounded memory: stored entries and
// block streams are read in place, LZMA and Deflate payloads are unpacked as they are
// read, and only the codecs that unpack whole strings (UCL, fast LZ) hold the entry.
#pragma once

#include "codecs/UStreams.h"

#include <cstdint>
#include <memory>

namespace qvb {

class TQVBFile;

/// The decoded bytes of one file entry, from position 0 to its size. Memory: a block
/// stream entry holds a few decoded blocks (and, once it is read out of order, an index
/// of 8 bytes a block); an LZMA entry the decoder's dictionary (at most the entry's size,
/// 16 MiB as our writer packs) and 64 KiB; a Deflate entry zlib's 32 KiB window; a stored
/// one 64 KiB. Entries of the other tagged forms ("UCL", "SLZ") are decoded whole on the
/// first read. The archive must outlive the stream; several streams may read one archive
/// from several threads (each stream on one thread at a time).
class TQVBEntryStream final : public TStream
{
public:
    /// How a position is reached.
    enum TAccess {
        eaDirect,     ///< stored bytes: read in place
        eaBlocks,     ///< a block stream: the block that holds it, through an index of blocks
        eaSequential, ///< LZMA, Deflate: decoded from the start (forward from where it stands)
        eaWhole       ///< decoded whole on the first read, then held
    };

    /// Opens the data of `file`. Raises before anything is decoded: EQVBInvalidFormat for
    /// negative sizes, stored bytes outside the archive or an unknown style, and the
    /// cipher's key-length error for an enciphered entry without a usable key.
    explicit TQVBEntryStream(const TQVBFile &file);
    TQVBEntryStream(const TQVBEntryStream &) = delete;
    TQVBEntryStream &operator=(const TQVBEntryStream &) = delete;
    ~TQVBEntryStream() override;

    /// Decoded bytes from the position; 0 at the end. Raises the codec's errors for
    /// damaged data (never giving bytes it has not checked where the format has
    /// checksums), EAssertionFailed when the data ends before the entry's size, and
    /// EQVBInvalidFormat when a block stream entry states another size than the entry.
    std::int64_t Read(void *buffer, std::int64_t count) override;
    /// Raises EStreamError: the stream cannot be written.
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    /// Moves to any position from 0 to Size() (EStreamError otherwise); decoding happens
    /// on the next read.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    /// The entry's decoded size.
    std::int64_t Size() override { return FLength; }

    TAccess Access() const { return FAccess; }
    /// Blocks unpacked so far (block stream entries), for tests and measurements.
    std::int64_t BlocksUnpacked() const;

    class TDecoder;

private:
    void NextPiece();
    void Restart();
    [[noreturn]] void RaiseEndedEarly() const;

    const TQVBFile &FFile;
    std::int64_t FLength = 0;
    TAccess FAccess = eaDirect;
    bool FStrictLength = false; ///< a block stream entry: must decode to exactly FLength
    std::unique_ptr<TStream> FStored;
    std::unique_ptr<TStream> FDeciphered;
    std::unique_ptr<TDecoder> FDecoder;
    std::int64_t FPosition = 0;
    const std::uint8_t *FPiece = nullptr; ///< the decoded bytes at hand
    std::int64_t FPieceStart = 0;         ///< their position in the entry
    std::int64_t FPieceSize = 0;
};

} // namespace qvb
