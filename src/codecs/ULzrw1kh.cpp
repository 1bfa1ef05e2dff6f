// Block LZ codec. The packing rules fix the output bytes exactly: one hash candidate
// per position, only positions where the run test failed enter the table, a reference
// never covers the block's last byte, and the packer falls back to the stored form as
// soon as its output passes the input length.
#include "codecs/ULzrw1kh.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qvb {

namespace {

constexpr std::int32_t kHashSize = 4096;
constexpr std::int32_t kMaxDistance = 4095;
constexpr std::int32_t kMinMatch = 3;
constexpr std::int32_t kMaxMatch = 18;
constexpr std::int32_t kMinRun = 16;
constexpr std::int32_t kMaxRun = 4111;

inline std::uint64_t Load64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t Load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// (((a * 16) XOR b) * 16 XOR c) * 40543, shifted right by 4, low 12 bits
inline std::uint32_t HashKey(std::uint32_t key)
{
    return ((key * 40543U) >> 4) & 0xFFF;
}

inline std::uint32_t Hash(const std::uint8_t *p)
{
    return HashKey((static_cast<std::uint32_t>(p[0]) << 8) ^
                   (static_cast<std::uint32_t>(p[1]) << 4) ^ p[2]);
}

// the same from the first three bytes of a little-endian word
inline std::uint32_t HashWord(std::uint32_t word)
{
    return HashKey(((word & 0xFF) << 8) ^ (((word >> 8) & 0xFF) << 4) ^ ((word >> 16) & 0xFF));
}

inline void EmitRun(std::uint8_t *output, std::int32_t &out, std::int32_t run, std::uint8_t value)
{
    const std::int32_t extra = run - kMinRun;
    output[out] = 0;
    output[out + 1] = static_cast<std::uint8_t>(extra >> 8);
    output[out + 2] = static_cast<std::uint8_t>(extra);
    output[out + 3] = value;
    out += 4;
}

inline void EmitReference(std::uint8_t *output, std::int32_t &out, std::int32_t distance,
                          std::int32_t length)
{
    const std::uint32_t token = (static_cast<std::uint32_t>(distance) << 4) |
                                static_cast<std::uint32_t>(length - kMinMatch);
    output[out] = static_cast<std::uint8_t>(token >> 8);
    output[out + 1] = static_cast<std::uint8_t>(token);
    out += 2;
}

// Number of bytes from p[1] on that equal p[0], at most `limit`.
inline std::int32_t CountRepeats(const std::uint8_t *p, std::int32_t limit)
{
    const std::uint64_t pattern = 0x0101010101010101ULL * p[0];
    std::int32_t k = 0;
    while (k + 8 <= limit) {
        const std::uint64_t diff = Load64(p + 1 + k) ^ pattern;
        if (diff != 0)
            return k + (__builtin_ctzll(diff) >> 3);
        k += 8;
    }
    while (k < limit && p[1 + k] == p[0])
        ++k;
    return k;
}

// Length of the common start of a and b, at most `limit` (<= 18).
inline std::int32_t MatchLength(const std::uint8_t *a, const std::uint8_t *b, std::int32_t limit)
{
    std::int32_t k = 0;
    while (k + 8 <= limit) {
        const std::uint64_t diff = Load64(a + k) ^ Load64(b + k);
        if (diff != 0)
            return k + (__builtin_ctzll(diff) >> 3);
        k += 8;
    }
    while (k < limit && a[k] == b[k])
        ++k;
    return k;
}

} // namespace

std::int32_t Lzrw1khCompress(const std::uint8_t *input, std::int32_t n, std::uint8_t *output)
{
    thread_local std::array<std::int16_t, kHashSize> table;
    table.fill(-1);

    output[0] = kLzFlagCompressed;
    std::int32_t controlAt = 1;
    std::int32_t out = 3;
    std::int32_t pos = 0;
    std::int32_t bits = 0;
    std::uint32_t control = 0;

    const std::int32_t fastEnd = n - (kMaxMatch + 2);
    while (pos < n && out <= n) {
        if (bits == 16) {
            output[controlAt] = static_cast<std::uint8_t>(control >> 8);
            output[controlAt + 1] = static_cast<std::uint8_t>(control);
            controlAt = out;
            out += 2;
            bits = 0;
        }
        const std::uint8_t current = input[pos];
        if (pos < fastEnd) {
            // away from the block's end no limit can cut a run test or a match short
            // of its own maximum checks, so one 4-byte load serves both tests
            const std::uint32_t word = Load32(input + pos);
            if (((word ^ (word >> 8)) & 0xFF) == 0) {
                const std::int32_t run =
                    1 + CountRepeats(input + pos, std::min(n - pos - 1, kMaxRun - 1));
                if (run >= kMinRun) {
                    EmitRun(output, out, run, current);
                    pos += run;
                    control = (control << 1) | 1;
                    ++bits;
                    continue;
                }
            }
            const std::uint32_t h = HashWord(word);
            const std::int32_t candidate = table[h];
            table[h] = static_cast<std::int16_t>(pos);
            if (candidate >= 0 && pos - candidate <= kMaxDistance &&
                ((Load32(input + candidate) ^ word) & 0xFFFFFF) == 0) {
                const std::int32_t length =
                    3 + MatchLength(input + pos + 3, input + candidate + 3, kMaxMatch - 3);
                EmitReference(output, out, pos - candidate, length);
                pos += length;
                control = (control << 1) | 1;
            } else {
                output[out++] = current;
                ++pos;
                control <<= 1;
            }
            ++bits;
            continue;
        }
        const std::int32_t runLimit = std::min(n - pos - 1, kMaxRun - 1);
        // a run needs 15 more equal bytes; check the next one first, it usually differs
        std::int32_t run = 0;
        if (runLimit >= kMinRun - 1 && input[pos + 1] == current)
            run = 1 + CountRepeats(input + pos, runLimit);
        if (run >= kMinRun) {
            EmitRun(output, out, run, current);
            pos += run;
            control = (control << 1) | 1;
        } else {
            std::int32_t length = 0;
            std::int32_t distance = 0;
            if (n - pos > 3) {
                const std::uint32_t h = Hash(input + pos);
                const std::int32_t candidate = table[h];
                table[h] = static_cast<std::int16_t>(pos);
                if (candidate >= 0 && pos - candidate <= kMaxDistance) {
                    const std::int32_t maxLength = std::min(n - pos - 1, kMaxMatch);
                    length = MatchLength(input + pos, input + candidate, maxLength);
                    distance = pos - candidate;
                }
            }
            if (length >= kMinMatch) {
                EmitReference(output, out, distance, length);
                pos += length;
                control = (control << 1) | 1;
            } else {
                output[out++] = current;
                ++pos;
                control <<= 1;
            }
        }
        ++bits;
    }
    control <<= (16 - bits);
    output[controlAt] = static_cast<std::uint8_t>(control >> 8);
    output[controlAt + 1] = static_cast<std::uint8_t>(control);

    if (out > n) {
        output[0] = kLzFlagStored;
        if (n > 0)
            std::memcpy(output + 1, input, static_cast<std::size_t>(n));
        return n + 1;
    }
    return out;
}

TLzUnpackResult Lzrw1khDecompress(const std::uint8_t *input, std::int32_t length,
                                  std::uint8_t *output)
{
    if (length <= 1)
        return {0, TLzUnpackStatus::lusOk};
    if (input[0] == kLzFlagStored) {
        const std::int32_t n = length - 1;
        if (n > kLzBlockSize) {
            std::memcpy(output, input + 1, kLzBlockSize);
            return {kLzBlockSize, TLzUnpackStatus::lusOverflow};
        }
        std::memcpy(output, input + 1, static_cast<std::size_t>(n));
        return {n, TLzUnpackStatus::lusOk};
    }
    if (length < 3)
        return {0, TLzUnpackStatus::lusOk};

    const std::uint8_t *ip = input + 1;
    const std::uint8_t *const inEnd = input + length;
    std::uint8_t *op = output;
    std::uint8_t *const outEnd = output + kLzBlockSize;
    const auto produced = [&] { return static_cast<std::int32_t>(op - output); };

    while (ip < inEnd) {
        // a new group: a control word, then up to 16 items
        if (inEnd - ip < 2)
            return {produced(), TLzUnpackStatus::lusDamaged};
        // the group's bits sit at the top, followed by a stop bit: the count of leading
        // zeros is the number of literals before the next token (or the group's end)
        std::uint32_t bits = ((static_cast<std::uint32_t>(ip[0]) << 24) |
                              (static_cast<std::uint32_t>(ip[1]) << 16) | 0x8000U);
        ip += 2;
        std::int32_t itemsLeft = 16;
        while (itemsLeft > 0 && ip < inEnd) {
            // literals before the next token, copied in one move (often zero of them:
            // doing the move anyway is cheaper than guessing)
            auto literals = static_cast<std::int32_t>(
                std::min<std::ptrdiff_t>(__builtin_clz(bits), inEnd - ip));
            if (outEnd - op < literals)
                return {produced(), TLzUnpackStatus::lusOverflow};
            if (inEnd - ip >= 16 && outEnd - op >= 16)
                std::memcpy(op, ip, 16); // the bytes past the literals are overwritten later
            else
                std::memcpy(op, ip, static_cast<std::size_t>(literals));
            op += literals;
            ip += literals;
            itemsLeft -= literals;
            bits <<= literals;
            if (itemsLeft == 0 || ip == inEnd)
                break;
            // a token
            bits <<= 1;
            --itemsLeft;
            if (inEnd - ip < 2)
                return {produced(), TLzUnpackStatus::lusDamaged};
            const std::uint32_t b0 = ip[0];
            const std::uint32_t b1 = ip[1];
            const std::uint32_t distance = (b0 << 4) | (b1 >> 4);
            if (distance != 0) {
                const std::int32_t count = static_cast<std::int32_t>(b1 & 0x0F) + kMinMatch;
                ip += 2;
                if (distance > static_cast<std::uint32_t>(op - output))
                    return {produced(), TLzUnpackStatus::lusDamaged};
                if (outEnd - op < count)
                    return {produced(), TLzUnpackStatus::lusOverflow};
                const std::uint8_t *from = op - distance;
                if (distance >= 8 && outEnd - op >= 24) {
                    // chunks no longer than the distance copy exactly as byte by byte would
                    std::memcpy(op, from, 8);
                    std::memcpy(op + 8, from + 8, 8);
                    std::memcpy(op + 16, from + 16, 8);
                } else {
                    for (std::int32_t k = 0; k < count; ++k)
                        op[k] = from[k];
                }
                op += count;
            } else {
                if (inEnd - ip < 4)
                    return {produced(), TLzUnpackStatus::lusDamaged};
                const std::int32_t count =
                    static_cast<std::int32_t>(((b1 & 0x0F) << 8) | ip[2]) + kMinRun;
                const std::uint8_t value = ip[3];
                ip += 4;
                if (outEnd - op < count)
                    return {produced(), TLzUnpackStatus::lusOverflow};
                std::memset(op, value, static_cast<std::size_t>(count));
                op += count;
            }
        }
    }
    return {static_cast<std::int32_t>(op - output), TLzUnpackStatus::lusOk};
}

} // namespace qvb
