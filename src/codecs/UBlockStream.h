// Block stream: a 4-byte total length, then blocks of at most 32 768 bytes, each packed
// with the block LZ codec and followed by a byte-sum checksum.
// Layout: docs/format.md, "Block stream".
#pragma once

#include "base/UExceptions.h"
#include "codecs/UDecompressErrors.h"
#include "codecs/UStreams.h"

#include <cstdint>
#include <functional>

namespace qvb {

class TWorkerThreadPool;

// docs/format.md, "Block stream"
constexpr std::int64_t kBlockStreamTotalSize = 4; // the total length in front of the blocks
constexpr std::int64_t kBlockLengthSize = 2;      // the packed length in front of a block
constexpr std::int64_t kBlockChecksumSize = 4;    // the byte sum behind a block

/// Called after each block with the destination, the source size, the source bytes
/// packed so far and the destination's current size.
using TCompressStreamProgressEvent =
    std::function<void(TStream &destination, std::int32_t sourceSize, std::int32_t processed,
                       std::int32_t destinationSize)>;

/// Packs the whole source (from its first byte, whatever its position) and appends the
/// block stream at the destination's position. Raises EStreamError for a source of 2 GiB
/// or more (before writing anything) and the stream errors of either side.
///
/// A source of more than two blocks is packed on the packing pool (PackingPool), a few
/// blocks per task; the streams and the progress handler are used on the calling
/// thread only, in block order, and the bytes are those of the calling thread alone.
void CompressStream(TStream &source, TStream &destination,
                    const TCompressStreamProgressEvent &progress = {});
/// The same on the workers of `pool`; null packs on the calling thread alone.
void CompressStream(TStream &source, TStream &destination,
                    const TCompressStreamProgressEvent &progress, TWorkerThreadPool *pool);

/// Unpacks one block stream from the source's position into the destination's position.
/// On return the source stands after the last block and the destination after the last
/// byte written. Raises EDecompressError for damaged data, EReadError when the source
/// ends early; with several faults, the one met first in stream order is raised, and the
/// destination holds the blocks before it.
///
/// A stream of more than two blocks is unpacked on the packing pool (PackingPool); the streams
/// are used on the calling thread only, and the source is never read past the last block.
void DeCompressStream(TStream &source, TStream &destination);
/// The same on the workers of `pool`; null unpacks on the calling thread alone.
void DeCompressStream(TStream &source, TStream &destination, TWorkerThreadPool *pool);

} // namespace qvb
