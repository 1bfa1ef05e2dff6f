#include "base/UExceptions.h"
#include "codecs/URC5.h"
#include "testsupport/UTestData.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace qvb {
namespace {

std::string Hex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

const auto *Bytes(const std::string &s)
{
    return reinterpret_cast<const std::uint8_t *>(s.data());
}

const std::string kKeyMessage = "RC5: Key length must be between 1 and 256 bytes";

// RC5-32/12/16 known answers: the five examples of R. Rivest, "The RC5 Encryption
// Algorithm" (1994), appendix; and draft-krovetz-rc6-rc5-vectors-00, section 4.
TEST(RC5, PublishedBlockVectors)
{
    struct TCase
    {
        const char *key, *plain, *cipher;
    };
    const TCase cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
        {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
        {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
        {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
        {"000102030405060708090a0b0c0d0e0f", "0001020304050607", "c8d3b3c486700cfa"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key = Hex(c.key);
        EXPECT_EQ(RC5Encrypt(Hex(c.plain), key, rmECB), Hex(c.cipher));
        EXPECT_EQ(RC5Decrypt(Hex(c.cipher), key, rmECB), Hex(c.plain));

        TRC5Context context;
        RC5Init(context, key.data(), key.size());
        std::uint8_t block[8];
        std::memcpy(block, Hex(c.plain).data(), 8);
        RC5EncryptECB(context, block, block); // in place
        EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 8), Hex(c.cipher));
        RC5DecryptECB(context, block, block);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 8), Hex(c.plain));
    }
}

// RFC 2040, section 9: the RC5-CBC vectors with 12 rounds (keys of 1, 4 and 8 bytes).
TEST(RC5, Rfc2040CbcVectors)
{
    TRC5Context context;
    const std::string key(1, '\0');
    const std::string vector = Hex("0102030405060708");
    RC5Init(context, key.data(), key.size(), Bytes(vector));
    const std::string plain = Hex("1020304050607080");
    std::uint8_t out[8];
    RC5EncryptCBC(context, Bytes(plain), out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 8), Hex("b2b3209db6594da4"));
    EXPECT_EQ(0, std::memcmp(context.chain, out, 8));
    EXPECT_EQ(0, std::memcmp(context.startVector, vector.data(), 8));

    RC5Init(context, key.data(), key.size(), Bytes(vector));
    RC5DecryptCBC(context, out, out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 8), plain);

    // with a zero starting vector the string operation gives the same blocks
    EXPECT_EQ(RC5Encrypt(Hex("ffffffffffffffff"), Hex("01020304"), rmCBC), Hex("fc586f92f7080934"));
    EXPECT_EQ(RC5Encrypt(Hex("ffffffffffffffff"), Hex("0102030405060708"), rmCBC),
              Hex("e493f1c1bb4d6e8c"));
    EXPECT_EQ(RC5Decrypt(Hex("e493f1c1bb4d6e8c"), Hex("0102030405060708"), rmCBC),
              Hex("ffffffffffffffff"));
}

// CBC chains each block on the previous ciphertext; OFB is the running encryption of
// the register. Both built here from the (vector-checked) single-block encryption.
TEST(RC5, ModesChainAsDefined)
{
    const std::string key = Hex("915f4619be41b2516355a50110a9ce91");
    const std::string twice = Hex("21a5dbee154b8f6d21a5dbee154b8f6d");
    const std::string c1 = Hex("f7c013ac5b2b8952");

    const std::string ecb = RC5Encrypt(twice, key, rmECB);
    EXPECT_EQ(ecb, c1 + c1);

    const std::string cbc = RC5Encrypt(twice, key, rmCBC);
    std::string mixed = twice.substr(8);
    for (int i = 0; i < 8; ++i)
        mixed[i] = static_cast<char>(mixed[i] ^ c1[i]);
    EXPECT_EQ(cbc, c1 + RC5Encrypt(mixed, key, rmECB));
    EXPECT_NE(cbc.substr(0, 8), cbc.substr(8));
    EXPECT_EQ(RC5Decrypt(cbc, key, rmCBC), twice);

    const std::string zeros(16, '\0');
    const std::string e0 = RC5Encrypt(zeros.substr(8), key, rmECB);
    EXPECT_EQ(RC5Encrypt(zeros, key, rmOFB), e0 + RC5Encrypt(e0, key, rmECB));
}

TEST(RC5, PadsWithZerosAndRoundTrips)
{
    const std::string key = "secret";
    const std::size_t sizes[][2] = {{0, 0},   {1, 8},   {7, 8},   {8, 8},       {9, 16},
                                    {15, 16}, {16, 16}, {17, 24}, {1000, 1000}, {1001, 1008}};
    for (const TRC5Mode mode : {rmECB, rmCBC, rmOFB}) {
        for (const auto &[size, padded] : sizes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", size " << size);
            const std::string plain = Noise(size, static_cast<unsigned>(size));
            const std::string cipher = RC5Encrypt(plain, key, mode);
            ASSERT_EQ(cipher.size(), padded);
            EXPECT_EQ(RC5Decrypt(cipher, key, mode), plain + std::string(padded - size, '\0'));
            if (size > 0) {
                EXPECT_NE(cipher.substr(0, size), plain);
                EXPECT_NE(RC5Decrypt(cipher, "secreT", mode).substr(0, size), plain);
            }
        }
    }
}

TEST(RC5, OfbIsItsOwnInverse)
{
    const std::string data = Noise(64, 7);
    EXPECT_EQ(RC5Encrypt(data, "k", rmOFB), RC5Decrypt(data, "k", rmOFB));
    EXPECT_NE(RC5Encrypt(data, "k", rmCBC), RC5Decrypt(data, "k", rmCBC));
}

TEST(RC5, DecryptOfPartialBlocksIsEmpty)
{
    for (const std::size_t size : {0, 1, 7, 9, 15}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(RC5Decrypt(Noise(size, 3), "key", rmCBC), "");
        EXPECT_EQ(RC5Decrypt(Noise(size, 3), "key", static_cast<TRC5Mode>(9)), "");
    }
}

TEST(RC5, KeyLengthLimits)
{
    // every key length from 1 to 256 bytes is a different cipher; each round-trips
    const std::string data = Noise(24, 5);
    const std::string longKey = Noise(256, 6);
    std::string previous;
    for (const std::size_t length : {1, 2, 3, 4, 5, 103, 104, 105, 255, 256}) {
        SCOPED_TRACE(length);
        const std::string key = longKey.substr(0, length);
        const std::string cipher = RC5Encrypt(data, key, rmCBC);
        EXPECT_NE(cipher, previous);
        EXPECT_EQ(RC5Decrypt(cipher, key, rmCBC), data);
        previous = cipher;
    }
    // long keys run 3 * c schedule steps (c > 26 words); no published vectors exist for
    // them, these come from a separate Python transcription of RFC 2040, sections 5-6,
    // that reproduces the vectors above. Key: bytes 0, 1, 2, ...; plaintext: zero bytes.
    std::string counting(256, '\0');
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<char>(i);
    EXPECT_EQ(RC5Encrypt(std::string(8, '\0'), counting.substr(0, 105), rmECB),
              Hex("84e917f011dd2b02"));
    EXPECT_EQ(RC5Encrypt(std::string(8, '\0'), counting, rmECB), Hex("7ece799c5beeb9f0"));

    // the last byte of a 256-byte key matters
    std::string otherKey = longKey;
    otherKey[255] = static_cast<char>(otherKey[255] ^ 1);
    EXPECT_NE(RC5Encrypt(data, otherKey, rmECB), RC5Encrypt(data, longKey, rmECB));

    // checked first: before the data, before the mode; a key comes from the user, so a
    // wrong length is not an assertion failure
    const std::string tooLong = longKey + "x";
    for (const std::string &key : {std::string(), tooLong}) {
        EXPECT_EQ(ErrorOf<ERC5KeyLengthError>([&] { RC5Encrypt(data, key, rmCBC); }), kKeyMessage);
        EXPECT_EQ(ErrorOf<ERC5KeyLengthError>([&] { RC5Encrypt("", key, rmCBC); }), kKeyMessage);
        EXPECT_EQ(ErrorOf<ERC5KeyLengthError>([&] { RC5Decrypt("abc", key, rmCBC); }), kKeyMessage);
        EXPECT_EQ(
            ErrorOf<ERC5KeyLengthError>([&] { RC5Decrypt(data, key, static_cast<TRC5Mode>(5)); }),
            kKeyMessage);
    }

    TRC5Context context;
    std::memset(&context, 0x5A, sizeof(context));
    EXPECT_EQ(
        ErrorOf<ERC5KeyLengthError>([&] { RC5Init(context, tooLong.data(), tooLong.size()); }),
        kKeyMessage);
    for (std::size_t i = 0; i < sizeof(context); ++i)
        ASSERT_EQ(reinterpret_cast<const std::uint8_t *>(&context)[i], 0x5A) << i;
}

TEST(RC5, UnknownModeIsAssertionFailure)
{
    for (const int code : {-1, 3, 255}) {
        const auto mode = static_cast<TRC5Mode>(code);
        EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { RC5Encrypt("x", "key", mode); }),
                  "Assertion failure");
        EXPECT_EQ(ErrorOf<EAssertionFailed>([&] { RC5Decrypt(std::string(8, 'x'), "key", mode); }),
                  "Assertion failure");
        // no block, no check
        EXPECT_EQ(RC5Encrypt("", "key", mode), "");
    }
}

TEST(RC5, StringOperationsWipeTheContext)
{
    const auto isWiped = [](const TRC5Context &context) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(&context);
        for (std::size_t i = 0; i < sizeof(context); ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    };
    const std::string data = Noise(40, 9);
    const std::function<void(TRC5Context &)> calls[] = {
        [&](TRC5Context &c) { RC5Encrypt(c, data, "key", rmCBC); },
        [&](TRC5Context &c) { RC5Decrypt(c, data, "key", rmOFB); },
        [&](TRC5Context &c) { RC5Decrypt(c, "short", "key", rmCBC); },
        [&](TRC5Context &c) { RC5Encrypt(c, data, "key", static_cast<TRC5Mode>(3)); },
        [&](TRC5Context &c) { RC5Decrypt(c, data, "", rmCBC); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        TRC5Context context;
        std::memset(&context, 0xA5, sizeof(context));
        try {
            calls[i](context);
        } catch (const Exception &) {
        }
        EXPECT_TRUE(isWiped(context));
    }
    // and the caller's context gives the same bytes as the library's own
    TRC5Context context;
    EXPECT_EQ(RC5Encrypt(context, data, "key", rmCBC), RC5Encrypt(data, "key", rmCBC));
}

} // namespace
} // namespace qvb
