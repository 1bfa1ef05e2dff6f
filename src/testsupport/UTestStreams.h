// Test support: byte strings through the block stream compressor.
#pragma once

#include "codecs/UBlockStream.h"
#include "codecs/UStreams.h"

#include <string>

namespace qvb {

/// `plain` packed by the block stream compressor.
inline std::string PackBlockStream(const std::string &plain)
{
    TReadOnlyStream source(plain);
    TBlockStringStream packed;
    CompressStream(source, packed);
    return packed.ToByteString();
}

/// The bytes the block stream `packed` holds; raises the decompressor's errors.
inline std::string UnpackBlockStream(const std::string &packed)
{
    TReadOnlyStream source(packed);
    TBlockStringStream plain;
    DeCompressStream(source, plain);
    return plain.ToByteString();
}

} // namespace qvb
