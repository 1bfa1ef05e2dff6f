/*
 * Packs inputs with LzmaCompressString and unpacks them with LzmaDecompressString, checking the
 * fixed 9-byte header, limited and unlimited decoding, and the error texts for damaged headers and
 * data. Kept encoders are checked by comparing SHA3-256 digests of payloads with stored ones, for
 * one thread packing a sequence and for three threads packing at once. liblzma cross-checks both
 * directions: it decodes our payloads, and it writes a payload with an end marker for our decoder.
 * The x86 call filter is tested on hand-built 0xE8 patterns and on random code-like bytes.
 */
#include "codecs/UBlockStream.h"
#include "codecs/ULzmaStreams.h"
#include "codecs/USha3.h"
#include "codecs/UX86Filter.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <random>
#include <thread>
#include <vector>

namespace qvb {
namespace {

// These are the first nine bytes of every payload LzmaCompressString writes. They are the magic,
// the property length 5 as two bytes, and five property bytes; the last four are the 16 MiB
// dictionary, little-endian 00 00 00 01.
const std::string kHeader("\x09\x14\x05\x00\x5D\x00\x00\x00\x01", 9);

std::string Text(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i % 251) + ": the quick brown fox " +
                std::to_string(i * 31 % 977) + "\n";
    text.resize(size);
    return text;
}

// Code-like bytes: many 0xE8 with small operands among noise
std::string Executable(std::size_t size, unsigned seed)
{
    // The same seed always gives the same bytes, since mt19937 is fully specified.
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(random() % 7 == 0 ? 0xE8 : random() % 16);
    return data;
}

// An expected length of -1 decodes until the payload is exhausted.
std::string Unpack(const std::string &payload, std::int64_t expected = -1)
{
    return LzmaDecompressString(payload.data(), static_cast<std::int64_t>(payload.size()),
                                expected);
}

// Gives ErrorText of the Exception the call raises, or "no error". Exceptions of other types
// propagate to the test.
template <typename TCall> std::string ErrorOf(TCall call)
{
    try {
        call();
    } catch (const Exception &e) {
        return ErrorText(e);
    }
    return "no error";
}

// liblzma's raw LZMA1 decoder over the data behind our 9-byte header, for `size` bytes
std::string DecodeWithLibLzma(const std::string &payload, std::size_t size)
{
    // Properties are taken from bytes 4-8 and data from byte 9. Decoding stops after `size` bytes,
    // so the decoder never runs past the data. lzma_properties_decode allocates the options that
    // are freed below.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    EXPECT_EQ(lzma_properties_decode(&filters[0], nullptr,
                                     reinterpret_cast<const std::uint8_t *>(payload.data()) + 4, 5),
              LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t *>(payload.data()) + 9;
    stream.avail_in = payload.size() - 9;
    stream.next_out = reinterpret_cast<std::uint8_t *>(out.data());
    stream.avail_out = size;
    const lzma_ret result = lzma_code(&stream, LZMA_RUN);
    EXPECT_TRUE(result == LZMA_OK || result == LZMA_STREAM_END) << result;
    out.resize(size - stream.avail_out);
    lzma_end(&stream);
    free(filters[0].options); // NOLINT: allocated by liblzma with malloc
    return out;
}

// A payload of another writer: our header, then liblzma's raw LZMA1 data with end marker
std::string PayloadWithEndMarker(const std::string &data)
{
    // The raw LZMA1 encoder ends its data with an end marker, unlike our encoder. The output
    // buffer is 1.5 times the input plus 1024, so even noise fits in a single LZMA_FINISH call.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint8_t props[5];
    EXPECT_EQ(lzma_properties_encode(&filters[0], props), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t *>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<std::uint8_t *>(out.data());
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return std::string("\x09\x14\x05\x00", 4) + std::string(props, props + 5) + out;
}

// Inputs cover a single byte, text, noise and code-like bytes. Each is decoded without a limit,
// with its exact length, and with a limit of 1.
TEST(LzmaPayload, HeaderAndRoundTrip)
{
    EXPECT_EQ(LzmaCompressString("", 9), "");
    EXPECT_EQ(Unpack(""), "");

    for (const std::string &data :
         {std::string("a"), Text(200000), Noise(5000, 1), Executable(70000, 2)}) {
        const std::string payload = LzmaCompressString(data, 9);
        ASSERT_EQ(payload.substr(0, 9), kHeader);
        // without a length the decoder may run a few bytes past the data
        const std::string free = Unpack(payload);
        EXPECT_EQ(free.substr(0, data.size()), data);
        // Decoding without a length may add at most 8 bytes beyond the data.
        EXPECT_LE(free.size(), data.size() + 8);
        EXPECT_EQ(Unpack(payload, static_cast<std::int64_t>(data.size())), data);
        EXPECT_EQ(Unpack(payload, 1), data.substr(0, 1));
    }
}

// Lowercase hex, high nibble first: 0x3a gives "3a".
std::string HexDigest(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : Sha3_256(bytes)) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Inputs packed one after another by the same thread, with the SHA3-256 digests of the
// payloads that an encoder set up afresh for each of them writes.
struct TGoldenPayload
{
    std::string data;
    const char *digest;
};

// The order matters. The same 300000-byte text at entries 0 and 4 must give the same digest, and
// the one-byte and 64-byte inputs follow larger ones. So whatever an earlier input leaves in a
// kept encoder must not change the bytes written.
std::vector<TGoldenPayload> GoldenPayloads()
{
    return {
        {Text(300000), "7c4793e1d64180c2e5f0bc869676eceedf1769419bf97ffebe105a17e5982c98"},
        {"a", "a53249e6dc9e1e736cd951809caf678db4567a505c8f541551faeaac8aebc383"},
        {Executable(70000, 2), "d7d45ce308cd0ec354d9993ca62ec7b4689088baea76d5b569714435a70179db"},
        {Noise(5000, 1), "b063596ef5ae6a7db901e0404125645fbe6b2eaacae2f0fe9e3eb73de86d02ac"},
        {Text(300000), "7c4793e1d64180c2e5f0bc869676eceedf1769419bf97ffebe105a17e5982c98"},
        {Text(64), "f7beebe6739f78848755cf4f5388402af56a2a0e7de35d1a4effc63a1f920650"},
        {Noise(100000, 7) + Text(50000),
         "8970e0e3347ff75f36a601af25c8d61cc8023f0c6079a45754d9926b7e3bdd62"},
    };
}

// Inputs run one after another on one thread, so all but the first can reuse the encoder the
// previous input returned to the pool.
TEST(LzmaPayload, EncodersKeptBetweenInputsWriteTheSameBytes)
{
    for (const TGoldenPayload &golden : GoldenPayloads())
        EXPECT_EQ(HexDigest(LzmaCompressString(golden.data, 9)), golden.digest)
            << golden.data.size() << " bytes";
}

// Three threads pack at once, each with its own encoder. An encoder given back by one thread can
// be taken by another, yet every digest must match.
TEST(LzmaPayloadThreads, EncodersOnSeveralThreadsWriteTheSameBytes)
{
    const std::vector<TGoldenPayload> golden = GoldenPayloads();
    std::vector<std::vector<std::string>> digests(3);
    std::vector<std::thread> threads;
    for (auto &mine : digests)
        threads.emplace_back([&golden, &mine] {
            for (const TGoldenPayload &g : golden)
                mine.push_back(HexDigest(LzmaCompressString(g.data, 9)));
        });
    for (std::thread &t : threads)
        t.join();
    for (const auto &mine : digests) {
        ASSERT_EQ(mine.size(), golden.size());
        for (std::size_t i = 0; i < golden.size(); ++i)
            EXPECT_EQ(mine[i], golden[i].digest) << "input " << i;
    }
}

// liblzma is told each input's exact size, since the payloads carry no end marker.
TEST(LzmaPayload, LibLzmaReadsOurPayloads)
{
    for (const std::string &data : {Text(300000), Noise(4000, 3), Executable(50000, 4)}) {
        const std::string payload = LzmaCompressString(data, 9);
        EXPECT_EQ(DecodeWithLibLzma(payload, data.size()), data);
    }
}

TEST(LzmaPayload, ReadsPayloadsWithEndMarker)
{
    // Text followed by noise gives the end marker a place after data that barely compresses.
    const std::string data = Text(100000) + Noise(3000, 5);
    const std::string payload = PayloadWithEndMarker(data);
    EXPECT_EQ(Unpack(payload), data); // the marker ends the data exactly
}

// Write and LzmaCompressString must produce identical payloads. Reading in 777-byte steps makes
// the decoder's input refills fall in the middle of requests.
TEST(LzmaPayload, StreamsAndTheirErrors)
{
    const std::string data = Text(20000);
    TBlockStringStream viaWrite;
    {
        TLZMAEncoderStream encoder(viaWrite, 9);
        EXPECT_EQ(encoder.Write(data.data(), static_cast<std::int64_t>(data.size())),
                  static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(ErrorOf([&] { encoder.Seek(0, soBeginning); }),
                  "Seek unsupported by TLZMAEncoderStream");
    }
    EXPECT_EQ(viaWrite.ToByteString(), LzmaCompressString(data, 9));

    // the decoder stream reads in any step size and reports its progress
    const std::string payload = viaWrite.ToByteString();
    TReadOnlyStream source(payload);
    std::int64_t reported = 0;
    TLZMADecoderStream decoder(source, [&](std::int64_t, std::int64_t out) { reported = out; });
    std::string back;
    char chunk[777];
    for (std::int64_t n; (n = decoder.Read(chunk, sizeof chunk)) > 0;)
        back.append(chunk, static_cast<std::size_t>(n));
    EXPECT_EQ(back.substr(0, data.size()), data);
    // The last progress report equals the total number of bytes read back.
    EXPECT_EQ(reported, static_cast<std::int64_t>(back.size()));
}

// Header offsets: byte 2 is the low byte of the property length, byte 4 the first property byte,
// bytes 5-8 the dictionary size little-endian, and byte 9 the first byte of LZMA data.
TEST(LzmaPayload, RefusesBadHeadersAndData)
{
    const std::string good = LzmaCompressString(Text(5000), 9);
    std::string propsLength4 = good;
    propsLength4[2] = 4;
    std::string hugeDictionary = good;
    hugeDictionary[8] = 0x10; // 1 << 28 is the limit: this states 1 << 28 + 1
    hugeDictionary[5] = 1;
    std::string badProperties = good;
    // The library refuses a first property byte of 0xFF and reports SZ_ERROR_UNSUPPORTED (4).
    badProperties[4] = static_cast<char>(0xFF);
    std::string badFirstByte = good;
    // A nonzero first data byte is reported as a damaged stream.
    badFirstByte[9] = 1;

    EXPECT_EQ(ErrorOf([&] { Unpack(propsLength4); }),
              "Assertion failure: property length 4 in the LZMA payload, not 5");
    EXPECT_EQ(ErrorOf([&] { Unpack(hugeDictionary); }),
              "TLZMADecoderStream : dictionary size 268435457 exceeds the limit of 256 MiB");
    EXPECT_EQ(ErrorOf([&] { Unpack(badProperties); }),
              "LZMA Error. Code: 4: unsupported properties");
    EXPECT_EQ(ErrorOf([&] { Unpack(badFirstByte); }), "LZMA Error. Code: 1: damaged stream");
    // Six bytes hold the magic, the length and only two of the five property bytes.
    EXPECT_EQ(ErrorOf([&] { Unpack(good.substr(0, 6)); }),
              "Stream read error: the LZMA payload header is cut short");
    // A header with no data yields nothing and raises no error.
    EXPECT_EQ(Unpack(good.substr(0, 9)), ""); // a header alone decodes to nothing

    // Bytes 5-8 set to 00 00 00 10 give exactly 1 << 28, which is accepted. With a limit of 5000,
    // the decoder's buffer is only 5000 bytes.
    std::string dictionary256 = good; // exactly 256 MiB is still accepted
    dictionary256[5] = 0;
    dictionary256[8] = 0x10;
    EXPECT_EQ(Unpack(dictionary256, 5000), Text(5000));
}

TEST(X86Filter, DocumentedPositions)
{
    // Buffers of 1000 to 1029 bytes, all 0xE8, come back unchanged.
    for (std::size_t size : {1000u, 1024u, 1025u, 1029u}) {
        std::string data(size, static_cast<char>(0xE8));
        const std::string before = data;
        X86CallFilter(reinterpret_cast<std::uint8_t *>(data.data()), size, true);
        EXPECT_EQ(data, before) << size;
    }

    // at 1 030 bytes only position 1 024 is examined
    std::string at1030(1030, static_cast<char>(0xE8));
    X86CallFilter(reinterpret_cast<std::uint8_t *>(at1030.data()), 1030, true);
    EXPECT_EQ(at1030.substr(1024, 6), "\xE8\xE8\xEC\xE8\xE8\xE8"); // E8E8E8E8 + 0x400

    // A lone 0xE8 at 2000 with a zero operand gets operand D0 07 00 00, which is 2000
    // little-endian. Decoding then restores the buffer byte for byte.
    std::string call(3000, '\0');
    call[2000] = static_cast<char>(0xE8);
    X86CallFilter(reinterpret_cast<std::uint8_t *>(call.data()), 3000, true);
    EXPECT_EQ(call.substr(2000, 5), std::string("\xE8\xD0\x07\x00\x00", 5));
    X86CallFilter(reinterpret_cast<std::uint8_t *>(call.data()), 3000, false);
    std::string original(3000, '\0');
    original[2000] = static_cast<char>(0xE8);
    EXPECT_EQ(call, original);

    // the second 0xE8 lies inside the first one's operand
    std::string pair(2000, '\0');
    pair[1024] = pair[1025] = static_cast<char>(0xE8);
    X86CallFilter(reinterpret_cast<std::uint8_t *>(pair.data()), 2000, true);
    // The first call's operand, E8 00 00 00, gains 0x400 (1024, its position) and becomes E8 04 00
    // 00.
    EXPECT_EQ(pair.substr(1024, 6), std::string("\xE8\xE8\x04\x00\x00\x00", 6));
}

TEST(X86Filter, DecodeUndoesEncode)
{
    // Four seeds give sizes 5000, 5997, 6994 and 7991. Encoding must change something, and
    // decoding must restore every byte.
    for (unsigned seed = 0; seed < 4; ++seed) {
        std::string data = Executable(5000 + seed * 997, seed);
        const std::string original = data;
        auto *bytes = reinterpret_cast<std::uint8_t *>(data.data());
        X86CallFilter(bytes, static_cast<std::int64_t>(data.size()), true);
        EXPECT_NE(data, original);
        X86CallFilter(bytes, static_cast<std::int64_t>(data.size()), false);
        EXPECT_EQ(data, original);
    }
}

} // namespace
} // namespace qvb
