/*
 * Tests the Fast LZ codec against hand-worked streams, round trips over varied inputs, and damaged
 * or cut streams. Pack sizes its buffer with FastLzCompressBound and trims it to the packed
 * length; Unpack sizes everything exactly and folds both failure paths into "<damaged>".
 */
#include "codecs/UFastLz.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace qvb {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Pack(const std::string &data)
{
    TBytes out(static_cast<std::size_t>(FastLzCompressBound(data.size())));
    const std::int64_t n = FastLzCompress(reinterpret_cast<const std::uint8_t *>(data.data()),
                                          static_cast<std::int32_t>(data.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Unpacks from an exact-size copy into an exact-size output, so that AddressSanitizer sees
// any access outside the two buffers. Returns "<damaged>" for a damaged stream.
std::string Unpack(const TBytes &stream)
{
    const TBytes input(stream);
    const std::int32_t length = FastLzDecodedLength(input.data(), input.size());
    if (length < 0)
        return "<damaged>";
    TBytes out(static_cast<std::size_t>(length));
    const std::int32_t result = FastLzDecompress(input.data(), input.size(), out.data());
    if (result == kFastLzDamaged)
        return "<damaged>";
    EXPECT_EQ(result, length);
    return std::string(out.begin(), out.end());
}

TEST(FastLz, DocumentedStreams)
{
    // No input writes only the two-byte header, with no control word.
    EXPECT_EQ(Pack(""), (TBytes{0, 0}));

    // Sixteen equal bytes stay literals: each slot holds the previous position, and distance 1 is
    // refused.
    TBytes sixteen = {0x10, 0, 0, 0, 0, 0};
    sixteen.insert(sixteen.end(), 16, 0x41);
    EXPECT_EQ(Pack(std::string(16, 'A')), sixteen);

    // Header 32, a control word with bit 8 set, eight literals, a long token (slot 0x457, extra
    // byte 5, so 23 bytes), then the last byte as a literal.
    EXPECT_EQ(Pack(Repeat("abcdefgh", 32)),
              (TBytes{0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
                      0x68, 0x70, 0x45, 0x05, 0x68}));

    const TBytes big = Pack(Repeat("abc", 100000));
    // 0x86A0 has bit 15 set: 1696 from its low bits plus 3 << 15 from the second word gives
    // 100000.
    EXPECT_EQ(TBytes(big.begin(), big.begin() + 4), (TBytes{0xA0, 0x86, 0x03, 0x00}));
    EXPECT_EQ(Unpack(big), Repeat("abc", 100000));

    // Below 11 bytes the main loop never runs, so one zero control word is followed by the bytes
    // as literals.
    for (std::size_t n = 1; n <= 10; ++n) {
        const std::string data = Noise(n, static_cast<unsigned>(n));
        TBytes expected = {static_cast<std::uint8_t>(n), 0, 0, 0, 0, 0};
        for (const char c : data)
            expected.push_back(static_cast<std::uint8_t>(c));
        EXPECT_EQ(Pack(data), expected) << n;
        EXPECT_EQ(Unpack(expected), data) << n;
    }
}

TEST(FastLz, EmptyControlWordAfterAFullGroup)
{
    // 32 literals close the group: a new control word follows with no item behind it
    const std::string data = Noise(32, 7);
    const TBytes stream = Pack(data);
    ASSERT_EQ(stream.size(), 2u + 4 + 32 + 4);
    EXPECT_EQ(TBytes(stream.end() - 4, stream.end()), TBytes(4, 0));
    EXPECT_EQ(Unpack(stream), data);
    // the decoder also accepts the stream without that word
    EXPECT_EQ(Unpack(TBytes(stream.begin(), stream.end() - 4)), data);
}

TEST(FastLz, RoundTripsWithinTheBound)
{
    std::vector<std::string> inputs = {Noise(100000, 1), Repeat("ab", 5000),
                                       std::string(70000, '\0'), Repeat("abcdefgh", 33)};
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text +=
            "entry " + std::to_string(i % 300) + " = value " + std::to_string(i * 7 % 1000) + "\n";
    inputs.push_back(text);
    std::string mixed;
    for (int i = 0; i < 64; ++i)
        mixed += Noise(300, i % 5) + Repeat("xyz", static_cast<std::size_t>(i) * 9);
    inputs.push_back(mixed);
    // Lengths at the edge of the main loop (11), around a 32-item group, and at the switch from
    // the 2-byte to the 4-byte header.
    for (std::size_t n : {11u, 12u, 31u, 33u, 32767u, 32768u, 32769u})
        inputs.push_back(Repeat("0123456789abcdef", n));

    for (const std::string &data : inputs) {
        const TBytes stream = Pack(data);
        EXPECT_LE(static_cast<std::int64_t>(stream.size()), FastLzCompressBound(data.size()));
        EXPECT_EQ(Unpack(stream), data) << data.size();
    }
    // text shrinks, runs of one byte and two-byte patterns do not (distances 1 and 2)
    EXPECT_LT(Pack(text).size(), text.size() / 2);
    EXPECT_GT(Pack(std::string(70000, '\0')).size(), 70000u);
    EXPECT_GT(Pack(Repeat("ab", 5000)).size(), 5000u);
}

TEST(FastLz, DamagedStreamsAreRefused)
{
    // Header 10 and a first item that is a match on slot 3, which no literal has filled yet.
    const TBytes slotNeverFilled = {10, 0, 1, 0, 0, 0, 0x31, 0x00};
    // Four literals against a stated length of 3.
    const TBytes pastStatedLength = {3, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd'};
    const TBytes endsEarly = {5, 0, 0, 0, 0, 0, 'a', 'b'};
    const TBytes cutControlWord = {5, 0, 0, 0};
    // Eight literals, then a match with only one of its two token bytes.
    const TBytes cutToken = {40, 0, 0, 0x01, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x31};
    // A long token (low nibble 0) missing its extra byte.
    const TBytes cutLongToken = {40,  0,   0,   0x01, 0,   0,   'a',  'b',
                                 'c', 'd', 'e', 'f',  'g', 'h', 0x30, 0x00};
    // Bit 15 asks for a four-byte header, but only three bytes exist.
    const TBytes longHeaderCut = {0x00, 0x80, 0x01};
    const TBytes statesTooMuch = {0xFF, 0x7F, 0, 0, 0, 0, 'a'}; // 32 767 bytes from 5
    for (const TBytes &stream : {slotNeverFilled, pastStatedLength, endsEarly, cutControlWord,
                                 cutToken, cutLongToken, longHeaderCut, statesTooMuch})
        EXPECT_EQ(Unpack(stream), "<damaged>");
    EXPECT_EQ(FastLzDecodedLength(longHeaderCut.data(), 3), kFastLzDamaged);
    EXPECT_EQ(FastLzDecodedLength(statesTooMuch.data(), 7), kFastLzDamaged);
}

TEST(FastLz, EveryCutOrFlipIsDamagedOrExact)
{
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += "call " + std::to_string(i % 17) + ";";
    const TBytes stream = Pack(data);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        // Each cut stream is either refused or unpacks fully; an accepted but wrong result fails
        // here.
        const std::string out = Unpack(TBytes(stream.begin(), stream.begin() + cut));
        if (out != "<damaged>") {
            EXPECT_EQ(out, data) << cut; // only the trailing empty control word may go
        }
    }
    for (std::size_t at = 0; at < stream.size(); ++at) {
        TBytes damaged = stream;
        // A flip can still give a stream that decodes to other bytes, so only the returned length
        // is checked.
        damaged[at] ^= 0x5A;
        const std::string out = Unpack(damaged); // no check to catch it: must stay in bounds
        if (out != "<damaged>") {
            EXPECT_EQ(out.size(), FastLzDecodedLength(damaged.data(), damaged.size()));
        }
    }
}

} // namespace
} // namespace qvb
