/*
 * Checks that TInflateStream yields exactly what DeflateDecompress yields, whatever the read step
 * or limit, and raises the same error text for bad payloads. It also feeds TX86CallDecoder
 * random-sized pieces, handing back the bytes it holds over, and compares the result with a single
 * X86CallFilter pass over the whole buffer.
 */
#include "codecs/UDeflateAdapter.h"
#include "codecs/UInflateStream.h"
#include "codecs/UX86Filter.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

std::string InflateAll(const std::string &payload, std::int64_t limit, std::int64_t step)
{
    TReadOnlyStream source(payload);
    TInflateStream inflate(source, limit);
    std::string out;
    std::string buffer(static_cast<std::size_t>(step), '\0');
    // Reads until Read returns 0, which happens at the final block or at the limit.
    while (const std::int64_t n = inflate.Read(buffer.data(), step))
        out.append(buffer, 0, static_cast<std::size_t>(n));
    return out;
}

TEST(InflateStream, GivesWhatDeflateDecompressGivesInAnySteps)
{
    const std::string data = Repeat("inflate me, ", 300000) + Noise(70000);
    const std::string payload = DeflateCompress(data);
    // Step 1 drives zlib one output byte at a time; with 1 << 20 a single Read can span more than
    // one 64 KiB input refill.
    for (const std::int64_t step : {1, 4096, 65536, 1 << 20}) {
        SCOPED_TRACE(step);
        // EXPECT_TRUE on == reports a mismatch without gtest printing both long strings.
        EXPECT_TRUE(InflateAll(payload, -1, step) == data);
    }
    // 100001 is not a multiple of 4096, so the last Read is cut down to the remaining limit.
    EXPECT_TRUE(InflateAll(payload, 100001, 4096) == data.substr(0, 100001));
    EXPECT_EQ(InflateAll(payload, 0, 4096), "");
}

TEST(InflateStream, DamagedOrShortStreamsRaiseTheAdaptersErrors)
{
    const std::string payload = DeflateCompress(Repeat("abc", 100000));
    const struct
    {
        const char *what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"cut short", payload.substr(0, payload.size() / 2)},
        {"not Deflate", std::string(100, '\xFF')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // the same message and cause
        const auto errorText = [](auto &&call) {
            try {
                call();
            } catch (const Exception &e) {
                return ErrorText(e);
            }
            return std::string("no error");
        };
        const std::string expected = errorText([&] { DeflateDecompress(c.payload); });
        EXPECT_NE(expected, "no error");
        EXPECT_EQ(errorText([&] { InflateAll(c.payload, -1, 4096); }), expected);
    }
}

TEST(X86CallDecoder, PiecesOfAnySizeGiveTheWholeFiltersBytes)
{
    std::mt19937 random(11);
    for (const std::size_t length : {1000u, 1029u, 1030u, 1031u, 5000u, 70000u}) {
        std::string data = Noise(length, static_cast<unsigned>(length));
        // Places 0xE8 bytes every 1 to 9 bytes past offset 1000 in random data.
        for (std::size_t i = 1000; i < length; i += 1 + random() % 9)
            data[i] = '\xE8';
        std::string whole = data;
        X86CallFilter(reinterpret_cast<std::uint8_t *>(whole.data()),
                      static_cast<std::int64_t>(whole.size()), false);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << length << " bytes, round " << round);
            TX86CallDecoder decoder(static_cast<std::int64_t>(length));
            std::string out;
            std::string open; // bytes given again with the next piece
            std::size_t at = 0;
            while (at < length) {
                const std::size_t n = std::min<std::size_t>(1 + random() % 13, length - at);
                std::string piece = open + data.substr(at, n);
                at += n;
                const auto start = static_cast<std::int64_t>(out.size());
                // Filter returns the position up to which the piece is final; the rest, at most
                // four bytes, goes back in front of the next piece.
                const std::int64_t final =
                    decoder.Filter(reinterpret_cast<std::uint8_t *>(piece.data()), start,
                                   static_cast<std::int64_t>(piece.size()));
                ASSERT_GE(final, start);
                ASSERT_LE(piece.size() - static_cast<std::size_t>(final - start), 4u);
                out += piece.substr(0, static_cast<std::size_t>(final - start));
                open = piece.substr(static_cast<std::size_t>(final - start));
            }
            // After the last input byte nothing may be held back, and the joined output must equal
            // the whole-buffer pass.
            EXPECT_TRUE(open.empty());
            EXPECT_TRUE(out == whole);
        }
    }
}

} // namespace
} // namespace qvb
