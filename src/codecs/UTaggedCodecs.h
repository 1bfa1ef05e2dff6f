// The codecs of the tagged strings, one row each: its format code and tag, how its
// payload is packed and unpacked, whether the best-of form tries it, and the archive
// entry style stored with it. CompressString, DeCompressString and the archive's entry
// data read this table only. Layout: docs/codecs.md, "Tagged strings".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvb {

constexpr std::size_t kTagSize = 3;
/// The stored form, which every codec falls back to when packing does not pay.
constexpr std::string_view kTagRaw = "RAW";
/// The entryStyle of a codec that no archive entry style is stored with.
constexpr int kNoEntryStyle = -1;

/// Appends the payload of `data` (16 bytes to 2 GiB) to `packed`, which holds the tag;
/// appends nothing when the codec cannot pack the data.
using TTaggedPacker = void (*)(std::string_view data, std::string &packed);
/// Unpacks a payload; `expectedLength` as DeCompressString takes it. Raises the codec's
/// errors, also for a payload that decodes to nothing where that cannot be.
using TTaggedUnpacker = std::string (*)(std::string_view payload, std::int64_t expectedLength);

/// One codec of the tagged strings.
struct TTaggedCodec
{
    std::uint8_t format;    ///< its format code in CompressString
    std::string_view tag;   ///< 3 bytes; two rows may share one (UCL at two levels)
    TTaggedPacker pack;     ///< nullptr: the data is stored as it is
    TTaggedUnpacker unpack; ///< used for the first row that has the tag
    bool tagInLimit;        ///< the saving threshold counts the tag too, not only the payload
    bool bestOfCandidate;   ///< tried by the best-of form, in table order
    int entryStyle;         ///< the archive entry style (a TQVBCompressionStyle code) packed
                            ///< with this format from 4096 bytes on, or kNoEntryStyle
};

/// Every codec, in the order the best-of form tries them: "RAW" first, so that it wins
/// every tie.
std::span<const TTaggedCodec> TaggedCodecs();

/// The codec of a format code, or nullptr (the best-of code 4 is no codec of its own).
const TTaggedCodec *FindTaggedCodec(std::uint8_t format);

/// The first codec with this tag, or nullptr.
const TTaggedCodec *FindTaggedCodecByTag(std::string_view tag);

/// The codec that archive entries of `style` are packed with, or nullptr for a style
/// whose entries are not tagged strings.
const TTaggedCodec *FindTaggedCodecByEntryStyle(int style);

} // namespace qvb
