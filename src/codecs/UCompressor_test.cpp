#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/UDeflateAdapter.h"
#include "codecs/UFastLz.h"
#include "codecs/ULzmaStreams.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <random>
#include <typeinfo>

namespace qvb {
namespace {

std::string Repeat(const std::string &unit, std::size_t size)
{
    std::string s;
    while (s.size() < size)
        s += unit;
    s.resize(size);
    return s;
}

std::string Text(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "<p>section " + std::to_string(i % 97) + " of the help, page " +
                std::to_string(i * 13 % 211) + "</p>\n";
    text.resize(size);
    return text;
}

std::string Executable(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(random() % 6 == 0 ? 0xE8 : random() % 8);
    return data;
}

// What a report shows for the error DeCompressString raises ("message: cause").
std::string ErrorOf(const std::string &packed, std::int64_t expected = -1)
{
    try {
        DeCompressString(packed, 0, expected);
    } catch (const Exception &e) {
        return ErrorText(e);
    }
    return "no error";
}

// The exact type of the error DeCompressString raises.
const std::type_info *ErrorTypeOf(const std::string &packed, std::int64_t expected = -1)
{
    try {
        DeCompressString(packed, 0, expected);
    } catch (const Exception &e) {
        return &typeid(e);
    }
    return nullptr;
}

std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

const std::uint8_t kAllFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

TEST(TaggedString, EmptyAndShortInputs)
{
    for (int format = 0; format < 256; ++format) {
        for (const std::uint8_t key : {0, 7}) {
            const auto code = static_cast<std::uint8_t>(format);
            EXPECT_EQ(CompressString("", key, code), "");
            if (key == 0) {
                EXPECT_EQ(CompressString("fifteen bytes!!", key, code), "RAWfifteen bytes!!");
            }
        }
    }
    EXPECT_EQ(DeCompressString("", 0), "");
    EXPECT_EQ(DeCompressString("", 9), "");
    EXPECT_EQ(CompressString(std::string(16, 'x'), 0, 1), "RAW" + std::string(16, 'x'));
}

TEST(TaggedString, DocumentedForms)
{
    const std::string abc = Repeat("abc", 100000);
    const std::string slz = CompressString(abc, 0, kFormatFastLz);
    EXPECT_EQ(slz.substr(0, 7), std::string("SLZ\xA0\x86\x03\x00", 7));
    EXPECT_EQ(slz.size(), 3u + 1157);
    EXPECT_EQ(DeCompressString(slz, 0), abc);

    const std::string zeros(100000, '\0');
    EXPECT_EQ(CompressString(zeros, 0, kFormatFastLz), "RAW" + zeros);

    const std::string noise = Noise(1000, 1);
    EXPECT_EQ(CompressString(noise, 0, kFormatBest), "RAW" + noise);

    EXPECT_EQ(DeCompressString("RAW", 0), "");
    EXPECT_EQ(DeCompressString(std::string("UCL\0\0\0\0abc", 10), 0), "abc");
    EXPECT_EQ(DeCompressString(std::string("SLZ\0\0", 5), 0), "");

    // the filter leaves images under 1 030 bytes alone, so only the tag differs
    const std::string small = Executable(1029, 2);
    const std::string lzm = CompressString(small, 0, kFormatLzma);
    const std::string lze = CompressString(small, 0, kFormatLzmaExe);
    ASSERT_EQ(lzm.substr(0, 3), "LZM");
    EXPECT_EQ(lze, "LZe" + lzm.substr(3));
    EXPECT_EQ(lzm.substr(3, 9), std::string("\x09\x14\x05\x00\x5D\x00\x00\x00\x01", 9));
}

TEST(TaggedString, EveryFormRoundTripsWithAndWithoutKey)
{
    const std::string data = Text(60000) + Executable(20000, 3);
    const char *tags[] = {"RAW", "RW1", "UCL", "UCL", nullptr, "SLZ", "DEF", "LZM", "LZe"};
    for (const std::uint8_t format : kAllFormats) {
        const std::string packed = CompressString(data, 0, format);
        if (tags[format] != nullptr) {
            EXPECT_EQ(packed.substr(0, 3), tags[format]) << int{format};
        }
        EXPECT_EQ(DeCompressString(packed, 0, static_cast<std::int64_t>(data.size())), data)
            << int{format};
        if (format != kFormatLzma && format != kFormatLzmaExe) {
            EXPECT_EQ(DeCompressString(packed, 0), data) << int{format};
        }

        std::string scrambled = CompressString(data, 0xA7, format);
        ASSERT_EQ(scrambled.size(), packed.size());
        const std::string kept = scrambled;
        std::string plain = scrambled;
        ScrambleBytes(plain, 0xA7);
        EXPECT_EQ(plain, packed) << int{format};
        EXPECT_EQ(DeCompressString(scrambled, 0xA7, static_cast<std::int64_t>(data.size())), data);
        EXPECT_EQ(scrambled, kept); // the caller's packed string is not unscrambled in place
    }
}

TEST(TaggedString, ScramblesWithOneByteKey)
{
    const std::string x = "0123456789";
    const std::string packed = CompressString(x, 7, kFormatBest);
    ASSERT_EQ(packed.size(), 13u);
    EXPECT_EQ(static_cast<std::uint8_t>(packed[0]), 0x52 ^ 7);
    EXPECT_EQ(static_cast<std::uint8_t>(packed[12]), static_cast<std::uint8_t>('9' ^ (7 + 12)));
    const std::string copy = packed;
    EXPECT_EQ(DeCompressString(packed, 7), x);
    EXPECT_EQ(packed, copy);
}

// The fast LZ and block stream forms are kept only when they save 17 (20) bytes: find
// inputs whose packed sizes sit on both sides of the threshold.
TEST(TaggedString, SavingThresholds)
{
    bool keptSlz = false;
    bool rawSlz = false;
    bool keptRw1 = false;
    bool rawRw1 = false;
    for (std::size_t repeats = 0; repeats < 400 && !(keptSlz && rawSlz && keptRw1 && rawRw1);
         ++repeats) {
        const std::string data = Noise(200, 4) + Repeat("0123456789ABCDEF", repeats);
        const std::size_t n = data.size();

        std::string slz(static_cast<std::size_t>(FastLzCompressBound(n)), '\0');
        const std::int64_t slzLength = FastLzCompress(
            reinterpret_cast<const std::uint8_t *>(data.data()), static_cast<std::int32_t>(n),
            reinterpret_cast<std::uint8_t *>(slz.data()));
        const std::string slzForm = CompressString(data, 0, kFormatFastLz);
        if (slzLength == static_cast<std::int64_t>(n) - 17) {
            EXPECT_EQ(slzForm.substr(0, 3), "SLZ");
            keptSlz = true;
        } else if (slzLength == static_cast<std::int64_t>(n) - 16) {
            EXPECT_EQ(slzForm, "RAW" + data);
            rawSlz = true;
        }

        TReadOnlyStream source(data);
        TBlockStringStream block;
        CompressStream(source, block);
        const std::int64_t rw1Length = 3 + block.Size();
        const std::string rw1Form = CompressString(data, 0, kFormatBlockStream);
        if (rw1Length == static_cast<std::int64_t>(n) - 17) {
            EXPECT_EQ(rw1Form.substr(0, 3), "RW1");
            keptRw1 = true;
        } else if (rw1Length == static_cast<std::int64_t>(n) - 16) {
            EXPECT_EQ(rw1Form, "RAW" + data);
            rawRw1 = true;
        }
    }
    EXPECT_TRUE(keptSlz && rawSlz && keptRw1 && rawRw1);
}

TEST(TaggedString, BestOfKeepsTheFirstShortest)
{
    for (const std::string &data : {Text(40000), Executable(30000, 5), Repeat("xy", 5000)}) {
        std::string expected = CompressString(data, 0, kFormatRaw);
        for (const std::uint8_t format : {1, 2, 3, 5, 6, 7, 8}) {
            const std::string candidate = CompressString(data, 0, format);
            if (candidate.size() < expected.size())
                expected = candidate;
        }
        const std::string best = CompressString(data, 0, kFormatBest);
        EXPECT_EQ(best, expected);
        EXPECT_EQ(DeCompressString(best, 0, static_cast<std::int64_t>(data.size())), data);
    }
}

TEST(TaggedString, LzeReadsBackExactlyWithTheExpectedLength)
{
    // 0xE8 bytes in the last five bytes: the encode filter skipped them, and a decoder
    // that runs a few bytes past the data must not bring them into the decode range
    int changedWithoutLength = 0;
    for (unsigned seed = 0; seed < 12; ++seed) {
        std::string data = Executable(3000 + seed * 131, seed);
        for (std::size_t i = data.size() - 5; i < data.size(); ++i)
            data[i] = static_cast<char>(0xE8);
        const std::string packed = CompressString(data, 0, kFormatLzmaExe);
        ASSERT_EQ(packed.substr(0, 3), "LZe");
        EXPECT_EQ(DeCompressString(packed, 0, static_cast<std::int64_t>(data.size())), data)
            << seed;
        if (DeCompressString(packed, 0).substr(0, data.size()) != data)
            ++changedWithoutLength;
    }
    // the fixture does show the fault: without the length some operands come back changed
    EXPECT_GT(changedWithoutLength, 0);
}

// Each failure keeps its cause: the message is the format's text where it fixes one, the
// cause beside it says what was wrong, and the type tells a limit, a length that does not
// match and a damaged stream apart.
TEST(TaggedString, FailuresSayWhy)
{
    const std::string text = Text(5000);
    std::string ucl = CompressString(text, 0, kFormatUclBest);
    ucl[ucl.size() - 2] = static_cast<char>(ucl[ucl.size() - 2] ^ 0x40);
    std::string uclLonger = CompressString(text, 0, kFormatUclBest);
    uclLonger[3 + 1] = static_cast<char>(uclLonger[3 + 1] + 1); // states 5256, holds 5000
    std::string slz = CompressString(text, 0, kFormatFastLz);
    slz.resize(slz.size() - 3);
    std::string rw1 = CompressString(text, 0, kFormatBlockStream);
    rw1[rw1.size() - 1] = static_cast<char>(rw1[rw1.size() - 1] ^ 1);
    const std::string lzm = CompressString(text, 0, kFormatLzma);
    std::string lzmProps4 = lzm;
    lzmProps4[5] = 4;
    std::string lzmDamaged = lzm;
    lzmDamaged[12] = 1; // the range coder's first byte must be 0
    std::string lzmHugeDictionary = lzm;
    lzmHugeDictionary[11] = 0x20;
    const std::string lzmHeader = lzm.substr(0, 12);

    const auto &damaged = typeid(EDecompressError);
    const auto &limit = typeid(EDecompressLimitError);
    const auto &length = typeid(EDecompressLengthError);
    const struct
    {
        std::string packed;
        std::int64_t expected;
        std::string report;
        const std::type_info &type;
    } cases[] = {
        {"RA", -1, "DeCompressString : invalid data.", damaged},
        {"XYZ123", -1, "DeCompressString : unknown compression.", damaged},
        {"lzm123", -1, "DeCompressString : unknown compression.", damaged},
        // UCL: a ratio or expected length the stream cannot hold, a damaged stream, a
        // stream shorter than stated
        {"UCL" + Le32(0xFFFFFFFF) + "0123456789", -1,
         "UCL decompression failed: stated length 4294967295 exceeds 1024 times the stream", limit},
        {ucl, -1, "UCL decompression failed: damaged stream (UCL error -203: look-behind overrun)",
         damaged},
        {uclLonger, -1, "UCL decompression failed: decoded 5000 bytes, stated 5256", length},
        {"UCL\x01", -1, "UCL decompression failed: the payload ends within its 4-byte length",
         damaged},
        {std::string("UCL\0\0\0\0", 7), -1, "UCL decompression failed: the payload stores no data",
         damaged},
        // Deflate: zlib's reason, a stream cut short, a stream of no data
        {"DEF\xFF\xFF\xFF", -1,
         "Error Z_DATA_ERROR during UnCompressZipString process: invalid block type",
         typeid(EDeflateError)},
        {"DEF", -1,
         "Error Z_BUF_ERROR during UnCompressZipString process: the stream ends before its "
         "final block",
         typeid(EDeflateError)},
        {"DEF" + std::string("\x03\x00", 2), -1,
         "Deflate decompression failed: the stream holds no data", damaged},
        // LZMA: a dictionary beyond the limit, a damaged stream, a bad or short header, no data
        {lzmHugeDictionary, -1,
         "TLZMADecoderStream : dictionary size 536870912 exceeds the limit of 256 MiB", limit},
        {lzmDamaged, -1, "LZMA Error. Code: 1: damaged stream", typeid(ELZMAError)},
        {lzmProps4, -1, "Assertion failure: property length 4 in the LZMA payload, not 5",
         typeid(EAssertionFailed)},
        {lzm.substr(0, 8), -1, "Stream read error: the LZMA payload header is cut short",
         typeid(EReadError)},
        {"LZM", -1, "LZMA decompression failed: the payload is empty", damaged},
        {"LZe", -1, "LZMA decompression failed: the payload is empty", damaged},
        {lzmHeader, -1, "LZMA decompression failed: the stream holds no data", damaged},
        // fast LZ and block streams: the message says it all
        {"SLZ\x05", -1, "DeCompressString : data corrupt, fast LZ stream", damaged},
        {slz, -1, "DeCompressString : data corrupt, fast LZ stream", damaged},
        {rw1, -1, "DeCompressStream : data corrupt, failed CRC test !", damaged},
        {"RW1\xFF\xFF\xFF\xFF", -1, "DeCompressStream : data corrupt, failed total size test !",
         damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(ErrorOf(c.packed, c.expected), c.report);
        const std::type_info *type = ErrorTypeOf(c.packed, c.expected);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(*type, c.type) << type->name();
    }

    try {
        CompressString(text, 0, 0xFF); // no codec has this code
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed &e) {
        EXPECT_STREQ(e.what(), "Invalid compression format");
    }
}

// A payload that unpacks to more than the caller wants gives its first bytes, whatever
// its length states, and none at all for 0: a match that runs past the cut included.
TEST(TaggedString, ExpectedLengthGivesThePrefix)
{
    const std::string text = std::string(30000, 'a') + Text(20000) + std::string(70000, 'b');
    for (const std::uint8_t format :
         {kFormatRaw, kFormatBlockStream, kFormatUclFast, kFormatUclBest, kFormatFastLz,
          kFormatDeflate, kFormatLzma, kFormatLzmaExe}) {
        const std::string packed = CompressString(text, 0, format);
        for (const std::int64_t wanted :
             {0, 1, 1000, 29999, 30010, 40000, 119999, 120000, 200000}) {
            SCOPED_TRACE(std::to_string(format) + " " + std::to_string(wanted));
            EXPECT_EQ(DeCompressString(packed, 0, wanted),
                      text.substr(0, static_cast<std::size_t>(wanted)));
        }
    }
    // A damaged stream is still damaged within the wanted bytes.
    std::string slz = CompressString(text, 0, kFormatFastLz);
    slz.resize(slz.size() / 2);
    EXPECT_EQ(ErrorOf(slz, 100000), "DeCompressString : data corrupt, fast LZ stream");
    EXPECT_EQ(DeCompressString(slz, 0, 1000), text.substr(0, 1000));
}

} // namespace
} // namespace qvb
