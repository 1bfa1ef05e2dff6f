#include "codecs/UBlockStream.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestStreams.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace qvb {
namespace {

std::string ErrorOf(const std::string &packed)
{
    try {
        UnpackBlockStream(packed);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

TEST(BlockStream, DocumentedLayouts)
{
    EXPECT_EQ(PackBlockStream(""), std::string(4, '\0'));
    EXPECT_EQ(UnpackBlockStream(std::string(4, '\0')), "");
    EXPECT_EQ(PackBlockStream("A"), std::string("\x01\0\0\0\x02\0\x80\x41\x41\0\0\0", 12));

    const std::string one = PackBlockStream(Noise(32768, 1));
    EXPECT_EQ(one.size(), 4u + 2 + 32769 + 4);
    const std::string two = PackBlockStream(Noise(32769, 1));
    ASSERT_EQ(two.size(), one.size() + 2 + 2 + 4);
    EXPECT_EQ(two.substr(one.size(), 3), std::string("\x02\0\x80", 3));
}

TEST(BlockStream, RoundTripsAndKeepsPositions)
{
    std::string data = Noise(100000, 2) + std::string(70000, 'z');
    for (std::size_t i = 0; i < 20000; ++i)
        data += "line " + std::to_string(i % 97) + "\n";

    // the packer starts at the source's first byte whatever its position
    TReadOnlyStream source(data);
    source.Seek(12345, soBeginning);
    TBlockStringStream packed;
    packed.WriteBuffer("LABEL", 5);
    CompressStream(source, packed);

    // the unpacker starts at the source's position and leaves it after the last block
    TReadOnlyStream input(packed.ToByteString() + "tail");
    input.Seek(5, soBeginning);
    TBlockStringStream out;
    DeCompressStream(input, out);
    EXPECT_EQ(out.ToByteString(), data);
    EXPECT_EQ(input.Position(), input.Size() - 4);
}

TEST(BlockStream, UnpacksAtTheDestinationPosition)
{
    TBlockStringStream destination(std::string(10, '.'));
    destination.Seek(10, soBeginning);
    TReadOnlyStream source(PackBlockStream(std::string(100, 'q')));
    DeCompressStream(source, destination);
    EXPECT_EQ(destination.Size(), 110);
    EXPECT_EQ(destination.ToByteString(), std::string(10, '.') + std::string(100, 'q'));
}

TEST(BlockStream, ProgressAfterEachBlock)
{
    TReadOnlyStream source(Noise(70000, 3));
    TBlockStringStream packed;
    std::vector<std::int32_t> processed;
    CompressStream(
        source, packed,
        [&](TStream &destination, std::int32_t total, std::int32_t done, std::int32_t size) {
            EXPECT_EQ(&destination, &packed);
            EXPECT_EQ(total, 70000);
            EXPECT_EQ(size, packed.Size());
            processed.push_back(done);
        });
    EXPECT_EQ(processed, (std::vector<std::int32_t>{32768, 65536, 70000}));
}

TEST(BlockStream, DamageIsReported)
{
    const std::string good = PackBlockStream(std::string(1000, 'a') + Noise(500, 4));
    std::string badSum = good;
    badSum[badSum.size() - 1] ^= 0x01;
    std::string badTotal = good;
    badTotal.replace(0, 4, "\xFF\xFF\xFF\xFF");
    std::string longTotal = good; // claims more than the blocks hold
    longTotal[1] = 0x20;
    std::string shortTotal = good; // claims less than the first block yields
    shortTotal.replace(0, 4, std::string("\x0A\0\0\0", 4));
    std::string zeroBlock = std::string("\x05\0\0\0", 4) + std::string("\x01\0\x80\0\0\0\0", 7);

    struct
    {
        const char *what;
        std::string packed;
        std::string message;
    } const cases[] = {
        {"checksum", badSum, "DeCompressStream : data corrupt, failed CRC test !"},
        {"negative total", badTotal, "DeCompressStream : data corrupt, failed total size test !"},
        {"source ends early", longTotal, "Stream read error"},
        {"block past the total", shortTotal, "DeCompressStream : data corrupt, failed size test !"},
        {"empty block while bytes are due", zeroBlock,
         "DeCompressStream : data corrupt, failed size test !"},
        {"cut in the total", std::string("\x01\0", 2), "Stream read error"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.packed), c.message) << c.what;
}

} // namespace
} // namespace qvb
