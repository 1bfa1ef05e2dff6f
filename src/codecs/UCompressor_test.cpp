#include "base/UTestData.h"
#include "codecs/UBlockStream.h"
#include "codecs/UCompressor.h"
#include "codecs/UFastLz.h"

#include <gtest/gtest.h>
#include <random>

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

std::string ErrorOf(const std::string &packed, std::int64_t expected = -1)
{
    try {
        DeCompressString(packed, 0, expected);
    } catch (const Exception &e) {
        return e.what();
    }
    return "no error";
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

TEST(TaggedString, FailureMessages)
{
    const std::string text = Text(5000);
    std::string ucl = CompressString(text, 0, kFormatUclBest);
    ucl[ucl.size() - 2] = static_cast<char>(ucl[ucl.size() - 2] ^ 0x40);
    std::string slz = CompressString(text, 0, kFormatFastLz);
    slz.resize(slz.size() - 3);
    std::string rw1 = CompressString(text, 0, kFormatBlockStream);
    rw1[rw1.size() - 1] = static_cast<char>(rw1[rw1.size() - 1] ^ 1);
    std::string lzmProps4 = CompressString(text, 0, kFormatLzma);
    lzmProps4[5] = 4;

    const struct
    {
        std::string packed;
        const char *message;
    } cases[] = {
        {"RA", "DeCompressString : invalid data."},
        {"XYZ123", "DeCompressString : unknown compression."},
        {"lzm123", "DeCompressString : unknown compression."},
        {"UCL\x01", "UCL decompression failed"},
        {"UCL" + Le32(100) + "xyz", "UCL decompression failed"},
        {ucl, "UCL decompression failed"},
        {"DEF" + std::string("\x03\x00", 2), "Deflate decompression failed"},
        {"DEF\xFF\xFF\xFF", "Error Z_DATA_ERROR during UnCompressZipString process"},
        {"DEF", "Error Z_BUF_ERROR during UnCompressZipString process"},
        {"LZM", "LZMA decompression failed"},
        {"LZe", "LZMA decompression failed"},
        {std::string("LZM\x09\x14\x05\x00\x5D\x00\x00\x00\x01", 12), "LZMA decompression failed"},
        {lzmProps4, "Assertion failure"},
        {"SLZ\x05", "DeCompressString : data corrupt, fast LZ stream"},
        {slz, "DeCompressString : data corrupt, fast LZ stream"},
        {rw1, "DeCompressStream : data corrupt, failed CRC test !"},
        {"RW1\xFF\xFF\xFF\xFF", "DeCompressStream : data corrupt, failed total size test !"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.packed), c.message) << c.packed.substr(0, 3);

    try {
        CompressString(text, 0, 9);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed &e) {
        EXPECT_STREQ(e.what(), "Invalid compression format");
    }
}

TEST(TaggedString, ExpectedLengthCapsTheResult)
{
    const std::string text = Text(20000);
    const std::string lzm = CompressString(text, 0, kFormatLzma);
    EXPECT_EQ(DeCompressString(lzm, 0, 1000), text.substr(0, 1000));
    EXPECT_EQ(DeCompressString(CompressString(text, 0, kFormatDeflate), 0, 1000),
              text.substr(0, 1000));
    EXPECT_EQ(DeCompressString("RAW" + text, 0, 10), text.substr(0, 10));

    const char *tooLong =
        "DeCompressString : data corrupt, stated length exceeds the expected length";
    EXPECT_EQ(ErrorOf(CompressString(text, 0, kFormatFastLz), 19999), tooLong);
    EXPECT_EQ(ErrorOf(CompressString(text, 0, kFormatBlockStream), 19999), tooLong);
    EXPECT_EQ(ErrorOf(CompressString(text, 0, kFormatUclFast), 19999), "UCL decompression failed");
    EXPECT_EQ(DeCompressString(CompressString(text, 0, kFormatFastLz), 0, 20000), text);
}

} // namespace
} // namespace qvb
