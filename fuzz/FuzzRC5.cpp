// RC5 decryption of arbitrary bytes: stays within its buffers, fails only where it should,
// and enciphering the result again gives the input back.
// Input: byte 0 holds the mode code (bits 0-1; 3 is unknown) and bit 8 of the key length
// (bit 2), byte 1 the low 8 bits of the key length; the key follows, then the data.
#include "base/UExceptions.h"
#include "codecs/URC5.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto mode = static_cast<qvb::TRC5Mode>(data[0] & 3);
    std::size_t keyLength = data[1] + static_cast<std::size_t>((data[0] >> 2) & 1) * 256;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    keyLength = std::min(keyLength, rest.size());
    const std::string_view key = rest.substr(0, keyLength);
    const std::string_view cipher = rest.substr(keyLength);
    const bool keyFits = !key.empty() && key.size() <= qvb::kRC5MaxKeyLength;
    const bool hasBlocks = !cipher.empty() && cipher.size() % qvb::kRC5BlockSize == 0;

    std::string plain;
    try {
        plain = qvb::RC5Decrypt(cipher, key, mode);
    } catch (const qvb::ERC5KeyLengthError &) {
        if (keyFits)
            std::abort(); // a key refused that fits
        return 0;
    } catch (const qvb::EAssertionFailed &) {
        if (!keyFits || mode != 3 || !hasBlocks)
            std::abort(); // the key is checked first; then only an unknown mode fails
        return 0;
    }
    if (!keyFits || (mode == 3 && hasBlocks))
        std::abort(); // success where a failure was due
    if (plain.size() != (hasBlocks ? cipher.size() : 0))
        std::abort();
    if (hasBlocks && qvb::RC5Encrypt(plain, key, mode) != cipher)
        std::abort();
    return 0;
}
