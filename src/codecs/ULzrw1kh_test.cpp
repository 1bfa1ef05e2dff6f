#include "codecs/ULzrw1kh.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qvb {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pack(const Bytes &input)
{
    Bytes out(input.size() + kLzPackSlack + 3);
    out.resize(static_cast<std::size_t>(
        Lzrw1khCompress(input.data(), static_cast<std::int32_t>(input.size()), out.data())));
    return out;
}

TLzUnpackResult Unpack(const Bytes &packed, Bytes &out)
{
    out.assign(kLzBlockSize, 0);
    const TLzUnpackResult result =
        Lzrw1khDecompress(packed.data(), static_cast<std::int32_t>(packed.size()), out.data());
    out.resize(static_cast<std::size_t>(result.count));
    return result;
}

Bytes FromText(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

TEST(BlockLz, PacksTheDocumentedExamples)
{
    struct
    {
        Bytes input;
        Bytes packed;
    } const cases[] = {
        {{}, {0x80}},
        {{0x01}, {0x80, 0x01}},
        {{0x01, 0x02, 0x03}, {0x80, 0x01, 0x02, 0x03}},
        {Bytes(16, 0x41), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x41}},
        {Bytes(4111, 0x41), {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41}},
        {Bytes(4112, 0x41), {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41, 0x41}},
        {FromText("abcabcabcabc"), {0x40, 0x10, 0x00, 0x61, 0x62, 0x63, 0x00, 0x35, 0x63}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Pack(c.input), c.packed) << "input of " << c.input.size() << " bytes";
        Bytes back;
        EXPECT_EQ(Unpack(c.packed, back).status, TLzUnpackStatus::lusOk);
        EXPECT_EQ(back, c.input);
    }
}

TEST(BlockLz, IncompressibleBlockIsStored)
{
    std::mt19937 random(7);
    Bytes input(kLzBlockSize);
    for (auto &b : input)
        b = static_cast<std::uint8_t>(random());
    const Bytes packed = Pack(input);
    ASSERT_EQ(packed.size(), static_cast<std::size_t>(kLzBlockSize + 1));
    EXPECT_EQ(packed[0], 0x80);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), packed.begin() + 1));
}

TEST(BlockLz, RoundTripsMixedData)
{
    // literals, short and long distances, overlapping references, runs of every length
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t size = random() % (kLzBlockSize + 1);
        Bytes input;
        input.reserve(size);
        while (input.size() < size) {
            const unsigned kind = random() % 4;
            if (kind == 0 || input.empty()) {
                input.push_back(static_cast<std::uint8_t>(random() % 8));
            } else if (kind == 1) {
                const std::size_t distance =
                    1 + random() % std::min<std::size_t>(input.size(), 5000);
                const std::size_t length = 1 + random() % 40;
                for (std::size_t k = 0; k < length; ++k)
                    input.push_back(input[input.size() - distance]);
            } else if (kind == 2) {
                input.insert(input.end(), random() % 5000, static_cast<std::uint8_t>(random()));
            } else {
                input.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        input.resize(size);
        const Bytes packed = Pack(input);
        ASSERT_LE(packed.size(), input.size() + 1);
        Bytes back;
        ASSERT_EQ(Unpack(packed, back).status, TLzUnpackStatus::lusOk);
        ASSERT_EQ(back, input) << "trial " << trial;
    }
}

TEST(BlockLz, UnpackerStopsAtDamage)
{
    Bytes out;
    EXPECT_EQ(Unpack({0x80}, out).count, 0);
    EXPECT_EQ(Unpack({0x40, 0x12}, out).count, 0);

    struct
    {
        const char *what;
        Bytes packed;
        TLzUnpackStatus status;
        std::int32_t count;
    } const cases[] = {
        {"token cut after one byte", {0x40, 0x80, 0x00, 0x01}, TLzUnpackStatus::lusDamaged, 0},
        {"run cut short", {0x40, 0x80, 0x00, 0x00, 0x00}, TLzUnpackStatus::lusDamaged, 0},
        {"reference before the start",
         {0x40, 0x40, 0x00, 0x61, 0x00, 0x20},
         TLzUnpackStatus::lusDamaged,
         1},
        {"control word cut",
         Bytes{0x40, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00},
         TLzUnpackStatus::lusDamaged, 16},
    };
    for (const auto &c : cases) {
        const TLzUnpackResult result = Unpack(c.packed, out);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.count, c.count) << c.what;
    }
}

TEST(BlockLz, UnpackerNeverWritesPastTheBlock)
{
    // nine maximal runs claim 9 x 4 111 bytes
    Bytes packed = {0x40, 0xFF, 0x80};
    for (int k = 0; k < 9; ++k)
        packed.insert(packed.end(), {0x00, 0x0F, 0xFF, 0x55});
    Bytes out;
    EXPECT_EQ(Unpack(packed, out).status, TLzUnpackStatus::lusOverflow);

    Bytes stored(kLzBlockSize + 2, 0x33);
    stored[0] = 0x80;
    const TLzUnpackResult result = Unpack(stored, out);
    EXPECT_EQ(result.status, TLzUnpackStatus::lusOverflow);
    EXPECT_EQ(result.count, kLzBlockSize);
}

TEST(BlockLzThreads, ConcurrentPackingGivesTheSameBytes)
{
    std::mt19937 random(5);
    Bytes input(kLzBlockSize);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i % 251 < 40 ? random() % 4 : i / 97);
    const Bytes expected = Pack(input);
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    for (Bytes &result : results) {
        threads.emplace_back([&input, &result] {
            for (int k = 0; k < 20; ++k)
                result = Pack(input);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const Bytes &result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
} // namespace qvb
