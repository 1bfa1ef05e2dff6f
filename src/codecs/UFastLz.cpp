// Fast LZ packing and unpacking.
#include "codecs/UFastLz.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qvb {

namespace {

constexpr std::int32_t kSlotCount = 4096;    // docs/codecs.md, "Fast LZ (SLZ)": 12-bit slots
constexpr std::int32_t kMainLoopTail = 11;   // no match is looked for in the last 10 bytes
// t counts the match bytes past the first two and is capped at 271 so that t - 16 fits the single
// extra byte of a long token (255); 271 + 2 = 273 bytes per match.
constexpr std::int32_t kMaxMatchExtra = 271; // a match covers at most 273 bytes
constexpr std::int32_t kShortHeaderLimit = 32768;
constexpr std::int32_t kMaxBytesPerStreamByte = 91; // a 3-byte token yields 273 bytes
constexpr std::int32_t kEmptySlot = -1;

inline std::uint32_t Load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline void Store32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void Store16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Folds bits 12..23 onto bits 0..11, so only the low three bytes of v count: the encoder's hash of
// a four-byte load equals Hash3 of the same three bytes, which the decoder relies on.
inline std::uint32_t HashValue(std::uint32_t v)
{
    return (v ^ (v >> 12)) & 0xFFF;
}

// Hash of the three bytes at p (the decoder never has a fourth byte to load)
inline std::uint32_t Hash3(const std::uint8_t *p)
{
    const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return HashValue(v);
}

// Number of equal bytes at a and b, at most `limit`.
inline std::int32_t CommonLength(const std::uint8_t *a, const std::uint8_t *b, std::int32_t limit)
{
    std::int32_t k = 0;
    while (k + 8 <= limit) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return k + (__builtin_ctzll(x ^ y) >> 3);
            break;
        }
        k += 8;
    }
    while (k < limit && a[k] == b[k])
        ++k;
    return k;
}

// Example: n = 100000 writes 0x86A0 (bit 15 plus the low 15 bits, 1696) and then 0x0003 (100000 >>
// 15), read back as 1696 + 3 * 32768.
std::int32_t WriteHeader(std::int32_t n, std::uint8_t *output)
{
    if (n < kShortHeaderLimit) {
        Store16(output, static_cast<std::uint32_t>(n));
        return 2;
    }
    Store16(output, 0x8000u | (static_cast<std::uint32_t>(n) & 0x7FFF));
    Store16(output + 2, static_cast<std::uint32_t>(n) >> 15);
    return 4;
}

} // namespace

std::int64_t FastLzCompress(const std::uint8_t *input, std::int32_t n, std::uint8_t *output)
{
    std::uint8_t *out = output + WriteHeader(n, output);
    if (n == 0)
        return out - output;

    std::array<std::int32_t, kSlotCount> slotPosition;
    std::array<std::uint32_t, kSlotCount> slotValue; // compared only where a position is set
    slotPosition.fill(kEmptySlot);

    // Each group of up to 32 items starts with a 32-bit control word whose bit i marks item i as a
    // match; its four bytes are reserved here and filled in when the group closes.
    std::uint8_t *control = out;
    out += 4;
    std::uint32_t controlWord = 0;
    std::uint32_t bit = 1;
    const auto nextItem = [&] {
        bit <<= 1;
        // After the 32nd item the shift overflows bit to 0: the word is stored and a new one
        // reserved even if no item follows, which leaves a trailing empty control word.
        if (bit == 0) {
            Store32(control, controlWord);
            control = out;
            out += 4;
            controlWord = 0;
            bit = 1;
        }
    };

    std::int32_t pos = 0;
    while (pos <= n - kMainLoopTail) {
        const std::uint32_t v = Load32(input + pos);
        const std::uint32_t h = HashValue(v);
        const std::int32_t o = slotPosition[h];
        const std::uint32_t c = slotValue[h];
        slotPosition[h] = pos;
        slotValue[h] = v;
        // A match needs the same first three bytes and a distance of at least 3, because the
        // decoder has hashed only positions whose three bytes are complete; runs of one byte or of
        // a two-byte pattern therefore stay literals.
        if (o != kEmptySlot && ((c ^ v) & 0xFFFFFF) == 0 && pos - o > 2) {
            controlWord |= bit;
            // Match length is t + 2, and tmax = n - pos - 3 keeps it ending before the last input
            // byte. Example: 32 bytes of a repeated 8-byte pattern match at pos 8 with tmax 21,
            // giving t = 21, a long token with extra byte 5, and 23 bytes covered.
            const std::int32_t tmax = std::min(n - pos - 3, kMaxMatchExtra);
            const std::int32_t t = 1 + CommonLength(input + pos + 3, input + o + 3, tmax - 1);
            // Short token: slot in the top 12 bits and t (1..15) in the low nibble; a low nibble
            // of 0 marks a long token with t - 16 in a third byte.
            if (t <= 15) {
                Store16(out, (h << 4) | static_cast<std::uint32_t>(t));
                out += 2;
            } else {
                Store16(out, h << 4);
                out[2] = static_cast<std::uint8_t>(t - 16);
                out += 3;
            }
            pos += t + 2;
        } else {
            *out++ = input[pos++];
        }
        nextItem();
    }
    while (pos < n) {
        *out++ = input[pos++];
        nextItem();
    }
    Store32(control, controlWord);
    return out - output;
}

std::int32_t FastLzDecodedLength(const std::uint8_t *stream, std::int64_t streamLength)
{
    if (streamLength < 2)
        return kFastLzDamaged;
    std::int64_t length = stream[0] | (stream[1] << 8);
    std::int64_t headerLength = 2;
    if ((length & 0x8000) != 0) {
        if (streamLength < 4)
            return kFastLzDamaged;
        length =
            (length & 0x7FFF) | (static_cast<std::int64_t>(stream[2] | (stream[3] << 8)) << 15);
        headerLength = 4;
    }
    // Each stream byte yields at most 91 output bytes, so a header stating more than the body can
    // produce is refused: 32767 from a 5-byte body (455 at most) is damaged.
    if (length > kFastLzMaxLength ||
        length > (streamLength - headerLength) * kMaxBytesPerStreamByte)
        return kFastLzDamaged;
    return static_cast<std::int32_t>(length);
}

std::int32_t FastLzDecompress(const std::uint8_t *stream, std::int64_t streamLength,
                              std::uint8_t *output, std::int32_t stopAt)
{
    const std::int32_t length = FastLzDecodedLength(stream, streamLength);
    if (length <= 0 || stopAt <= 0)
        return std::min(length, 0);
    const std::uint8_t *in = stream + ((stream[1] & 0x80) != 0 ? 4 : 2);
    const std::uint8_t *const end = stream + streamLength;

    std::array<std::int32_t, kSlotCount> slot;
    slot.fill(kEmptySlot);
    std::int32_t produced = 0;
    std::int32_t lastHashed = -1;

    for (;;) {
        if (end - in < 4)
            return kFastLzDamaged;
        const std::uint32_t controlWord = Load32(in);
        in += 4;
        // Ending right after a control word, as with the trailing empty word, stops decoding and
        // leaves the final length check to decide.
        if (in == end)
            break;
        for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
            if ((controlWord & bit) == 0) {
                // Refusing a literal at the stated length keeps every write inside output.
                if (produced == length)
                    return kFastLzDamaged;
                output[produced++] = *in++;
                if (produced >= stopAt)
                    return produced;
                if (in == end)
                    break;
                // Hashing lags three bytes: each literal adds position produced - 3 once its three
                // bytes exist, which keeps the table equal to the encoder's at each match.
                if (lastHashed < produced - 3) {
                    ++lastHashed;
                    slot[Hash3(output + lastHashed)] = lastHashed;
                }
                continue;
            }
            if (end - in < 2)
                return kFastLzDamaged;
            const std::uint32_t word = in[0] | (in[1] << 8);
            in += 2;
            std::int32_t count = static_cast<std::int32_t>(word & 0xF) + 2;
            if ((word & 0xF) == 0) {
                if (in == end)
                    return kFastLzDamaged;
                count = *in++ + 18;
            }
            const std::int32_t source = slot[word >> 4];
            if (source == kEmptySlot || count > length - produced)
                return kFastLzDamaged;
            const std::int32_t start = produced;
            // When the source lies at least count bytes back the regions are apart; otherwise the
            // forward byte copy repeats the pattern, so a source three back with count 22 repeats
            // three bytes.
            if (produced - source >= count) {
                std::memcpy(output + produced, output + source, static_cast<std::size_t>(count));
            } else {
                for (std::int32_t i = 0; i < count; ++i)
                    output[produced + i] = output[source + i];
            }
            produced += count;
            // Adds the deferred positions up to and including the match start, then skips the
            // positions inside the match, which the encoder never hashed.
            for (std::int32_t q = lastHashed + 1; q <= start; ++q)
                slot[Hash3(output + q)] = q;
            lastHashed = produced - 1;
            if (produced >= stopAt)
                return produced;
            if (in == end)
                break;
        }
        if (in == end)
            break;
    }
    return produced == length ? length : kFastLzDamaged;
}

} // namespace qvb
