/*
 * Checks that DeflateCompress writes raw Deflate with no zlib header, that DeflateDecompress
 * reverses it in full or up to a byte limit, and that damaged or cut payloads raise EDeflateError
 * with the expected text. ZlibRawInflate unpacks with zlib directly, so a payload both decoders
 * accept is plain raw Deflate and not only readable by the adapter.
 */
#include "codecs/UDeflateAdapter.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace qvb {
namespace {

// Returns the text of the EDeflateError that DeflateDecompress raises, or "no error" when it
// unpacks; any other exception type passes through to the test.
std::string ErrorOf(const std::string &payload)
{
    try {
        DeflateDecompress(payload);
    } catch (const EDeflateError &e) {
        return ErrorText(e);
    }
    return "no error";
}

// zlib's own raw inflate, independent of the adapter
std::string ZlibRawInflate(const std::string &payload, std::size_t size)
{
    z_stream stream{};
    // Window bits -15 select raw Deflate; the output is sized exactly, so Z_FINISH must reach
    // Z_STREAM_END in one call.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.data()));
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

TEST(DeflateAdapter, RawStreams)
{
    const std::string zeros(10000, '\0');
    const std::string payload = DeflateCompress(zeros);
    EXPECT_LT(payload.size(), 100u);
    EXPECT_NE(payload[0], '\x78'); // no zlib header
    EXPECT_EQ(ZlibRawInflate(payload, zeros.size()), zeros);
    EXPECT_EQ(DeflateDecompress(payload), zeros);
    // Empty input still packs to a two-byte stream holding one final block, and that stream
    // unpacks to nothing.
    EXPECT_EQ(DeflateCompress(""), std::string("\x03\x00", 2));
    EXPECT_EQ(DeflateDecompress(std::string("\x03\x00", 2)), "");

    // larger than the 128 KiB work area, and the caller's limit
    const std::string mixed = Noise(200000, 1) + std::string(300000, 'q') + Noise(1000, 2);
    const std::string packed = DeflateCompress(mixed);
    EXPECT_EQ(DeflateDecompress(packed), mixed);
    // The limit 250000 ends the output inside the run of 'q' bytes, which spans offsets 200000 to
    // 500000.
    EXPECT_EQ(DeflateDecompress(packed, 250000), mixed.substr(0, 250000));
}

TEST(DeflateAdapter, DamagedAndCutStreamsRaise)
{
    // zlib's word on the data is the cause
    EXPECT_EQ(ErrorOf("\xFF\xFF\xFF\xFF garbage"),
              "Error Z_DATA_ERROR during UnCompressZipString process: invalid block type");
    // a stream cut before its final block (the empty one included) ends, it does not wait
    const char *cutShort = "Error Z_BUF_ERROR during UnCompressZipString process: the stream "
                           "ends before its final block";
    EXPECT_EQ(ErrorOf(""), cutShort);
    const std::string packed = DeflateCompress(Noise(50000, 3) + std::string(5000, 'a'));
    for (const std::size_t cut : {std::size_t{1}, std::size_t{100}, packed.size() - 1})
        EXPECT_EQ(ErrorOf(packed.substr(0, cut)), cutShort) << cut;
    // A code with a zlib name prints that name, -7 prints as the bare number, and without a cause
    // the text ends after "process".
    EXPECT_STREQ(EDeflateError(-6, "CompressMem").what(),
                 "Error Z_VERSION_ERROR during CompressMem process");
    EXPECT_STREQ(EDeflateError(-7, "CompressMem").what(), "Error -7 during CompressMem process");
}

} // namespace
} // namespace qvb
