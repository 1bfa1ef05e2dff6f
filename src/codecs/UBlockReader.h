// Reading a block stream one block at a time: the total, then each block unpacked and
// checked on its own, or passed over by its length alone. For readers that hold one
// block in memory and for random access through an index of block positions.
// Layout: docs/format.md, "Block stream".
#pragma once

#include "codecs/UBlockStream.h"
#include "codecs/UDecompressErrors.h"
#include "codecs/ULzrw1kh.h"
#include "codecs/UStreams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qvb {

/// Reads the 4-byte total at the source's position. Raises EDecompressError ("failed
/// total size test") for a negative total, EReadError when the source ends first.
std::int32_t ReadBlockStreamTotal(TStream &source);

/// Moves the source past the block at its position, reading only the block's length;
/// returns the bytes passed (length field, packed bytes and checksum). Raises EReadError
/// when the length is cut short; the source must be able to seek forward.
std::int64_t SkipPackedBlock(TStream &source);

/// Unpacks blocks one at a time into a buffer of its own (about 100 KiB).
class TBlockUnpacker
{
public:
    TBlockUnpacker();
    TBlockUnpacker(const TBlockUnpacker &) = delete;
    TBlockUnpacker &operator=(const TBlockUnpacker &) = delete;
    ~TBlockUnpacker();
    /// Reads the block at the source's position, unpacks it and compares its checksum;
    /// `remaining` is what the stream's total still owes. Returns the block's bytes
    /// (1 to min(32 768, remaining)), valid until the next call. Raises EDecompressError
    /// with the messages of DeCompressStream ("failed size test", "failed CRC test") and
    /// EReadError when the source ends inside the block.
    std::span<const std::uint8_t> ReadBlock(TStream &source, std::int32_t remaining);

private:
    struct TBuffers;
    std::unique_ptr<TBuffers> FBuffers;
};

} // namespace qvb
