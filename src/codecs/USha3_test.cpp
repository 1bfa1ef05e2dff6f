#include "base/UExceptions.h"
#include "codecs/USha3.h"
#include "testsupport/UTestData.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<std::uint8_t>(c) >> 4];
        text += digits[static_cast<std::uint8_t>(c) & 15];
    }
    return text;
}

std::string ToHex(const TSHA3_256_Hash &hash)
{
    return ToHex(std::string_view(reinterpret_cast<const char *>(hash.data()), hash.size()));
}

std::string Digest(TSha3Algorithm algorithm, std::string_view message)
{
    TSha3Context context;
    Sha3Init(context, algorithm);
    Sha3Update(context, message);
    return ToHex(Sha3Final(context));
}

// FIPS 202 digests: the empty message, and the 1600-bit message of bytes A3 (NIST's
// "SHA-3 examples with intermediate values"), which spans two or more rate blocks.
TEST(Sha3, Fips202Digests)
{
    const std::string a3(200, '\xA3');
    struct TCase
    {
        TSha3Algorithm algorithm;
        int bits;
        const char *empty, *blocks;
    };
    const TCase cases[] = {
        {saSha3_224, 224, "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7",
         "9376816aba503f72f96ce7eb65ac095deee3be4bf9bbc2a1cb7e11e0"},
        {saSha3_256, 256, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
         "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
        {saSha3_384, 384,
         "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e0"
         "58d5f004",
         "1881de2ca7e41ef95dc4732b8f5f002b189cc1e42b74168ed1732649ce1dbcdd76197a31fd55ee989f2d7050"
         "dd473e8f"},
        {saSha3_512, 512,
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e940"
         "2c3ac558f500199d95b6d3e301758586281dcd26",
         "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca81b7c13c30adf52a3659584739"
         "a2df46be589c51ca1a4a8416df6545a1ce8ba00"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(Digest(c.algorithm, ""), c.empty);
        EXPECT_EQ(Digest(c.algorithm, a3), c.blocks);
        TSha3Context context;
        Sha3Init(context, c.algorithm);
        EXPECT_EQ(context.DigestBits(), c.bits);
    }

    EXPECT_EQ(ToHex(Sha3_256(nullptr, 0)), cases[1].empty);
    EXPECT_EQ(ToHex(Sha3_256(a3)), cases[1].blocks);
    EXPECT_EQ(ToHex(Sha3_256("abc")),
              "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    EXPECT_EQ(ToHex(Sha3_256(std::string(1000000, 'a'))),
              "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1");
}

TEST(Sha3, AnySplitIntoUpdatesGivesTheSameDigest)
{
    std::mt19937 random(11);
    std::string message(700, '\0'); // several 136-byte blocks
    for (auto &c : message)
        c = static_cast<char>(random());
    const std::string whole = ToHex(Sha3_256(message));

    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        TSha3Context context;
        Sha3Init(context, saSha3_256);
        Sha3Update(context, message.substr(0, cut));
        Sha3Update(context, message.substr(cut));
        ASSERT_EQ(ToHex(Sha3Final(context)), whole) << cut;
    }
    for (int round = 0; round < 50; ++round) {
        TSha3Context context;
        Sha3Init(context, saSha3_256);
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t piece = std::min<std::size_t>(random() % 300, message.size() - at);
            Sha3Update(context, message.data() + at, piece); // pieces of 0 bytes included
            at += piece;
        }
        ASSERT_EQ(ToHex(Sha3Final(context)), whole) << round;
    }
}

TEST(Sha3, CallOrderErrors)
{
    for (const int code : {-1, 6, 100}) {
        TSha3Context context;
        EXPECT_EQ(ErrorOf<EAssertionFailed>(
                      [&] { Sha3Init(context, static_cast<TSha3Algorithm>(code)); }),
                  "Invalid algorithm");
    }
    for (const TSha3Algorithm shake : {saShake128, saShake256}) {
        TSha3Context context;
        Sha3Init(context, shake);
        EXPECT_EQ(context.DigestBits(), 0);
        Sha3Update(context, "absorbs");
        EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Final(context); }), "Wrong final");
    }

    TSha3Context context;
    EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Update(context, "x"); }), "Assertion failure");
    EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Final(context); }), "Assertion failure");

    Sha3Init(context, saSha3_256);
    Sha3Update(context, "ab");
    Sha3Final(context);
    EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Update(context, "c"); }),
              "Too late for additional input");
    EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Update(context, ""); }),
              "Too late for additional input");
    EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { Sha3Final(context); }), "Wrong final");

    // a new Sha3Init starts from an empty state, whatever came before
    Sha3Init(context, saSha3_512);
    Sha3Update(context, "stale");
    Sha3Init(context, saSha3_256);
    Sha3Update(context, "abc");
    EXPECT_EQ(ToHex(Sha3Final(context)),
              "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
}

} // namespace
} // namespace qvb
