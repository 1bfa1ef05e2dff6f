// RC5-32/12/b block cipher (RFC 2040) and the string wrapping that enciphered archive
// entries use: zero padding to whole 8-byte blocks, a zero starting vector, and the
// ECB, CBC and 64-bit OFB modes.
#pragma once

#include "base/UExceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

constexpr int kRC5Rounds = 12;
constexpr int kRC5TableWords = 2 * (kRC5Rounds + 1); // expanded key table S
constexpr std::size_t kRC5BlockSize = 8;
constexpr std::size_t kRC5MaxKeyLength = 256;

/// A key of 0 bytes or of more than 256: "RC5: Key length must be between 1 and 256
/// bytes". The key comes from the user, so this is an error of its own, not a failed
/// consistency check.
class ERC5KeyLengthError : public Exception
{
public:
    ERC5KeyLengthError();
};

/// Mode codes of the string operations (the archive uses rmCBC).
enum TRC5Mode : int { rmECB = 0, rmCBC = 1, rmOFB = 2 };

/// Cipher context: the starting vector, the chaining register and the table S, in this
/// order. The string operations fill it with zero bytes when they end, also on failure.
struct TRC5Context
{
    std::uint8_t startVector[kRC5BlockSize];
    std::uint8_t chain[kRC5BlockSize];
    std::uint32_t table[kRC5TableWords];
};

/// Runs the RC5 key schedule over `keyLength` bytes of `key` and sets the starting vector
/// and the chaining register to `startVector` (8 bytes), or to zero bytes when it is null.
/// Throws ERC5KeyLengthError before touching the context when keyLength is 0 or above 256.
void RC5Init(TRC5Context &context, const void *key, std::size_t keyLength,
             const std::uint8_t *startVector = nullptr);

/// Fills the context with zero bytes (a write the compiler keeps).
void RC5Wipe(TRC5Context &context);

// Operations on one 8-byte block; input and output may be the same place.

/// RC5 block encryption.
void RC5EncryptECB(const TRC5Context &context, const std::uint8_t *input, std::uint8_t *output);
/// RC5 block decryption.
void RC5DecryptECB(const TRC5Context &context, const std::uint8_t *input, std::uint8_t *output);
/// output = E(input XOR register); register = output.
void RC5EncryptCBC(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output);
/// output = D(input) XOR register; register = the input block.
void RC5DecryptCBC(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output);
/// register = E(register); output = input XOR register (the same both ways).
void RC5OFB(TRC5Context &context, const std::uint8_t *input, std::uint8_t *output);

/// Enciphers `data` under `key` (1..256 bytes, used as they are) in `mode`, starting from a
/// zero vector. The data is padded with zero bytes to a whole number of blocks (nothing is
/// added to a length that already is one, 0 included); the result has the padded length.
/// Throws ERC5KeyLengthError for a key of the wrong length, and EAssertionFailed
/// ("Assertion failure") for a mode other than 0, 1, 2 when there is at least one block.
std::string RC5Encrypt(std::string_view data, std::string_view key, TRC5Mode mode);

/// Deciphers `data` as RC5Encrypt enciphered it; the padding stays in the result. A length
/// of 0 or one that is not a multiple of 8 gives the empty string. Throws as RC5Encrypt.
std::string RC5Decrypt(std::string_view data, std::string_view key, TRC5Mode mode);

/// RC5Encrypt and RC5Decrypt in a context the caller provides (for instance in memory
/// that must not be swapped out); the context is wiped when the call ends, also on failure.
std::string RC5Encrypt(TRC5Context &context, std::string_view data, std::string_view key,
                       TRC5Mode mode);
std::string RC5Decrypt(TRC5Context &context, std::string_view data, std::string_view key,
                       TRC5Mode mode);

} // namespace qvb
