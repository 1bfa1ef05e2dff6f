/*
 * Checks the UCL adapter against its header contract. It covers packing repetitive text and noise,
 * the stored form behind a zero length, and the exact error type and cause for each bad payload.
 * It also covers prefix unpacking through maxLength, and checks that truncated, extended or
 * bit-flipped payloads fail with a cause. Text and Le32 build inputs and headers by hand, and
 * ErrorOf turns a raised error into its cause so each case is a single comparison.
 */
#include "codecs/UDecompressErrors.h"
#include "codecs/UUclAdapter.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

// Builds lines whose counters cycle through 73 and 11 values, so the text repeats often and packs
// well below a quarter of its size; resize trims the last line to give exactly `size` bytes.
std::string Text(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "record " + std::to_string(i % 73) + " holds " + std::to_string(i % 11) + "\n";
    text.resize(size);
    return text;
}

// Builds the 4-byte little-endian length header; each cast keeps the low byte of its shift, so 100
// gives the bytes 100, 0, 0, 0.
std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// The report of the error UclDecompress raises, and whether it was of type E.
template <class E> std::string ErrorOf(const std::string &payload, std::int64_t maxLength = -1)
{
    // Returns the cause only for an E whose message is kUclFailed; another exception type, or no
    // exception, yields a text that cannot equal an expected cause, so the failing comparison
    // shows what happened.
    try {
        UclDecompress(payload, maxLength);
    } catch (const E &e) {
        EXPECT_STREQ(e.what(), kUclFailed);
        return e.Cause();
    } catch (const std::exception &e) {
        return std::string("an error of another type: ") + ErrorText(e);
    }
    return "no error";
}

TEST(UclAdapter, PayloadForms)
{
    EXPECT_EQ(UclCompress("", 9), "");
    const std::string noise = Noise(1000, 1);
    // The expected stored form means this input does not shrink: a zero length, then the bytes
    // unchanged.
    EXPECT_EQ(UclCompress(noise, 9), Le32(0) + noise);
    EXPECT_EQ(UclDecompress(Le32(0) + noise), noise);
    EXPECT_EQ(UclDecompress(Le32(0)), "");

    const std::string text = Text(100000);
    for (const int level : {3, 9}) {
        const std::string payload = UclCompress(text, level);
        EXPECT_EQ(payload.substr(0, 4), Le32(100000));
        EXPECT_LT(payload.size(), text.size() / 4);
        EXPECT_EQ(UclDecompress(payload), text);
    }
    EXPECT_NE(UclCompress(text, 3), UclCompress(text, 9));
}

TEST(UclAdapter, DamagedPayloadsSayWhy)
{
    const std::string text = Text(100);
    const std::string payload = UclCompress(text, 9);
    ASSERT_EQ(payload.substr(0, 4), Le32(100));

    EXPECT_EQ(ErrorOf<EDecompressError>("abc"), "the payload ends within its 4-byte length");
    // the stream decodes to 100 bytes: fewer than 101 stated, and more than 99
    EXPECT_EQ(ErrorOf<EDecompressLengthError>(Le32(101) + payload.substr(4)),
              "decoded 100 bytes, stated 101");
    // Stating one byte fewer than the stream yields makes the library overrun its output, which is
    // reported with the library's error code.
    EXPECT_EQ(ErrorOf<EDecompressError>(Le32(99) + payload.substr(4)),
              "damaged stream (UCL error -202: output overrun)");
    // a stated length that the stream could never produce is refused before allocating
    EXPECT_EQ(ErrorOf<EDecompressLimitError>(Le32(0xFFFFFFFF) + "0123456789"),
              "stated length 4294967295 exceeds 1024 times the stream");
    EXPECT_EQ(ErrorOf<EDecompressLimitError>(Le32(5) + ""),
              "stated length 5 exceeds 1024 times the stream");
    // the caller wants only the first bytes
    EXPECT_EQ(UclDecompress(payload, 99), text.substr(0, 99));
    EXPECT_EQ(UclDecompress(payload, 1), text.substr(0, 1));
    EXPECT_EQ(UclDecompress(payload, 0), "");
    EXPECT_EQ(UclDecompress(payload, 100), text);

    // Every cut that keeps the header and at least one stream byte must end in a library error;
    // only the 25-character prefix is compared because the code differs with the cut.
    for (std::size_t cut = 5; cut < payload.size(); ++cut)
        EXPECT_EQ(ErrorOf<EDecompressError>(payload.substr(0, cut)).substr(0, 25),
                  "damaged stream (UCL error")
            << cut;
    EXPECT_EQ(ErrorOf<EDecompressError>(payload + "x"),
              "damaged stream (UCL error -205: input not consumed)");
    // Flipping bits in each stream byte must give either 100 bytes or an EDecompressError with a
    // cause; any other exception escapes and fails the test.
    for (std::size_t at = 4; at < payload.size(); ++at) {
        std::string damaged = payload;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        try {
            EXPECT_EQ(UclDecompress(damaged).size(), 100u); // stays inside its buffers
        } catch (const EDecompressError &e) {
            EXPECT_FALSE(e.Cause().empty()) << at;
        }
    }
}

} // namespace
} // namespace qvb
