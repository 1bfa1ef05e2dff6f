// RC5-32/12/b as defined by its designer and in RFC 2040 (key schedule, block encryption
// and decryption), the chaining modes, and the padded string operations.
#include "codecs/URC5.h"

#include "base/UBytes.h"
#include "base/UExceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <openssl/crypto.h>

namespace qvb {

namespace {

constexpr std::uint32_t kP32 = 0xB7E15163; // RFC 2040, section 5.1
constexpr std::uint32_t kQ32 = 0x9E3779B9;
constexpr const char *kKeyLengthMessage = "RC5: Key length must be between 1 and 256 bytes";

std::uint32_t RotateLeft(std::uint32_t value, std::uint32_t count)
{
    return std::rotl(value, static_cast<int>(count & 31));
}

std::uint32_t RotateRight(std::uint32_t value, std::uint32_t count)
{
    return std::rotr(value, static_cast<int>(count & 31));
}

void XorBlock(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *out)
{
    for (std::size_t i = 0; i < kRC5BlockSize; ++i)
        out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

void CheckKeyLength(std::size_t keyLength)
{
    if (keyLength < 1 || keyLength > kRC5MaxKeyLength)
        throw ERC5KeyLengthError();
}

/// Wipes the context when the string operation ends, however it ends.
class TContextWiper
{
public:
    explicit TContextWiper(TRC5Context &context)
        : FContext(context)
    {}
    TContextWiper(const TContextWiper &) = delete;
    TContextWiper &operator=(const TContextWiper &) = delete;
    ~TContextWiper() { RC5Wipe(FContext); }

private:
    TRC5Context &FContext;
};

void CheckMode(TRC5Mode mode)
{
    if (mode != rmECB && mode != rmCBC && mode != rmOFB)
        throw EAssertionFailed();
}

/// Runs `operation` over the 8-byte blocks of `bytes` in place.
template <typename TOperation> void ProcessBlocks(std::string &bytes, TOperation operation)
{
    auto *at = reinterpret_cast<std::uint8_t *>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRC5BlockSize)
        operation(at + offset, at + offset);
}

} // namespace

ERC5KeyLengthError::ERC5KeyLengthError()
    : Exception(kKeyLengthMessage)
{}

void RC5Init(TRC5Context &context, const void *key, std::size_t keyLength,
             const std::uint8_t *startVector)
{
    CheckKeyLength(keyLength);

    // L: the key as little-endian words, zero-extended to whole words
    std::uint32_t words[kRC5MaxKeyLength / 4] = {};
    const auto *keyBytes = static_cast<const std::uint8_t *>(key);
    for (std::size_t i = 0; i < keyLength; ++i)
        words[i / 4] |= static_cast<std::uint32_t>(keyBytes[i]) << (8 * (i % 4));
    const std::size_t wordCount = (keyLength + 3) / 4;

    std::uint32_t *s = context.table;
    s[0] = kP32;
    for (int i = 1; i < kRC5TableWords; ++i)
        s[i] = s[i - 1] + kQ32;

    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    const std::size_t steps = 3 * std::max<std::size_t>(kRC5TableWords, wordCount);
    for (std::size_t k = 0; k < steps; ++k) {
        a = s[i] = RotateLeft(s[i] + a + b, 3);
        b = words[j] = RotateLeft(words[j] + a + b, a + b);
        i = (i + 1) % kRC5TableWords;
        j = (j + 1) % wordCount;
    }
    OPENSSL_cleanse(words, sizeof(words));

    if (startVector != nullptr)
        std::memcpy(context.startVector, startVector, kRC5BlockSize);
    else
        std::memset(context.startVector, 0, kRC5BlockSize);
    std::memcpy(context.chain, context.startVector, kRC5BlockSize);
}

void RC5Wipe(TRC5Context &context)
{
    OPENSSL_cleanse(&context, sizeof(context));
}

void RC5EncryptECB(const TRC5Context &context, const std::uint8_t *input, std::uint8_t *output)
{
    const std::uint32_t *s = context.table;
    std::uint32_t a = LoadLE32(input) + s[0];
    std::uint32_t b = LoadLE32(input + 4) + s[1];
    for (int r = 1; r <= kRC5Rounds; ++r) {
        a = RotateLeft(a ^ b, b) + s[2 * r];
        b = RotateLeft(b ^ a, a) + s[2 * r + 1];
    }
    StoreLE32(output, a);
    StoreLE32(output + 4, b);
}

void RC5DecryptECB(const TRC5Context &context, const std::uint8_t *input, std::uint8_t *output)
{
    const std::uint32_t *s = context.table;
    std::uint32_t a = LoadLE32(input);
    std::uint32_t b = LoadLE32(input + 4);
    for (int r = kRC5Rounds; r >= 1; --r) {
        b = RotateRight(b - s[2 * r + 1], a) ^ a;
        a = RotateRight(a - s[2 * r], b) ^ b;
    }
    StoreLE32(output + 4, b - s[1]);
    StoreLE32(output, a - s[0]);
}

void RC5EncryptCBC(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output)
{
    std::uint8_t mixed[kRC5BlockSize];
    XorBlock(input, context.chain, mixed);
    RC5EncryptECB(context, mixed, output);
    std::memcpy(context.chain, output, kRC5BlockSize);
}

void RC5DecryptCBC(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output)
{
    std::uint8_t cipherBlock[kRC5BlockSize];
    std::memcpy(cipherBlock, input, kRC5BlockSize); // input and output may coincide
    RC5DecryptECB(context, cipherBlock, output);
    XorBlock(output, context.chain, output);
    std::memcpy(context.chain, cipherBlock, kRC5BlockSize);
}

void RC5OFB(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output)
{
    RC5EncryptECB(context, context.chain, context.chain);
    XorBlock(input, context.chain, output);
}

std::string RC5Encrypt(TRC5Context &context, std::string_view data, std::string_view key,
                       TRC5Mode mode)
{
    TContextWiper wiper(context);
    RC5Init(context, key.data(), key.size());
    const std::size_t tail = data.size() % kRC5BlockSize;
    const std::size_t padded = data.size() + (tail == 0 ? 0 : kRC5BlockSize - tail);
    if (padded == 0)
        return {};
    CheckMode(mode);
    std::string result;
    result.reserve(padded);
    result.append(data);
    result.resize(padded, '\0');
    using TBytes = std::uint8_t *;
    switch (mode) {
    case rmECB:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5EncryptECB(context, in, out); });
        break;
    case rmCBC:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5EncryptCBC(context, in, out); });
        break;
    case rmOFB:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5OFB(context, in, out); });
        break;
    }
    return result;
}

std::string RC5Decrypt(TRC5Context &context, std::string_view data, std::string_view key,
                       TRC5Mode mode)
{
    TContextWiper wiper(context);
    RC5Init(context, key.data(), key.size());
    if (data.empty() || data.size() % kRC5BlockSize != 0)
        return {};
    CheckMode(mode);
    std::string result(data);
    using TBytes = std::uint8_t *;
    switch (mode) {
    case rmECB:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5DecryptECB(context, in, out); });
        break;
    case rmCBC:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5DecryptCBC(context, in, out); });
        break;
    case rmOFB:
        ProcessBlocks(result, [&](TBytes in, TBytes out) { RC5OFB(context, in, out); });
        break;
    }
    return result;
}

std::string RC5Encrypt(std::string_view data, std::string_view key, TRC5Mode mode)
{
    TRC5Context context;
    return RC5Encrypt(context, data, key, mode);
}

std::string RC5Decrypt(std::string_view data, std::string_view key, TRC5Mode mode)
{
    TRC5Context context;
    return RC5Decrypt(context, data, key, mode);
}

} // namespace qvb
