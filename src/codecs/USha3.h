// SHA-3 digests (FIPS 202) through OpenSSL's EVP digests: an incremental context for the
// four fixed-length variants and the two extendable-output ones, and one-shot SHA3-256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace qvb {

/// A raw SHA3-256 digest.
using TSHA3_256_Hash = std::array<std::uint8_t, 32>;

/// Variant codes of Sha3Init.
enum TSha3Algorithm : int {
    saSha3_224 = 0,
    saSha3_256 = 1,
    saSha3_384 = 2,
    saSha3_512 = 3,
    saShake128 = 4, ///< extendable output: no fixed-length Sha3Final
    saShake256 = 5  ///< extendable output: no fixed-length Sha3Final
};

/// Hash context. Empty until Sha3Init; the sponge state is wiped when the context is
/// re-initialised or destroyed.
class TSha3Context
{
public:
    TSha3Context();
    TSha3Context(const TSha3Context &) = delete;
    TSha3Context &operator=(const TSha3Context &) = delete;
    ~TSha3Context();

    /// Digest length in bits of the variant; 0 for SHAKE128/256 and before Sha3Init.
    int DigestBits() const { return FDigestBits; }

private:
    friend void Sha3Init(TSha3Context &context, TSha3Algorithm algorithm);
    friend void Sha3Update(TSha3Context &context, const void *bytes, std::size_t count);
    friend std::string Sha3Final(TSha3Context &context);

    struct TFree
    {
        void operator()(evp_md_ctx_st *digest) const;
    };
    std::unique_ptr<evp_md_ctx_st, TFree> FDigest;
    bool FInitialised = false;
    bool FFinished = false;
    int FDigestBits = 0;
};

/// Prepares an empty context for the variant. Throws EAssertionFailed ("Invalid
/// algorithm") for a code other than 0 to 5.
void Sha3Init(TSha3Context &context, TSha3Algorithm algorithm);

/// Absorbs `count` bytes. Throws EAssertionFailed: "Too late for additional input" after
/// Sha3Final, "Assertion failure" before Sha3Init.
void Sha3Update(TSha3Context &context, const void *bytes, std::size_t count);
inline void Sha3Update(TSha3Context &context, std::string_view bytes)
{
    Sha3Update(context, bytes.data(), bytes.size());
}

/// Pads and returns the variant's digest (DigestBits() / 8 raw bytes). Throws
/// EAssertionFailed: "Wrong final" for SHAKE128/256 and for a second Sha3Final,
/// "Assertion failure" before Sha3Init.
std::string Sha3Final(TSha3Context &context);

/// SHA3-256 of `count` bytes in one call; the context it used is wiped.
TSHA3_256_Hash Sha3_256(const void *bytes, std::size_t count);
inline TSHA3_256_Hash Sha3_256(std::string_view bytes)
{
    return Sha3_256(bytes.data(), bytes.size());
}

} // namespace qvb
