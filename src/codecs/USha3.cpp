// SHA-3 over OpenSSL's EVP digests; this unit adds the variant table and the checks on
// the order of calls.
#include "codecs/USha3.h"

#include "base/UExceptions.h"

#include <algorithm>
#include <cassert>
#include <openssl/evp.h>

namespace qvb {

namespace {

struct TSha3Variant
{
    const EVP_MD *(*digest)();
    int rateBits;     // FIPS 202, table 3: rate + capacity = 1600
    int capacityBits; //
    int digestBits;   // 0: extendable output
};

constexpr TSha3Variant kVariants[] = {
    {EVP_sha3_224, 1152, 448, 224}, {EVP_sha3_256, 1088, 512, 256}, {EVP_sha3_384, 832, 768, 384},
    {EVP_sha3_512, 576, 1024, 512}, {EVP_shake128, 1344, 256, 0},   {EVP_shake256, 1088, 512, 0},
};
constexpr int kVariantCount = static_cast<int>(sizeof(kVariants) / sizeof(kVariants[0]));

[[noreturn]] void DigestFailed()
{
    throw Exception("SHA-3: the digest library failed");
}

} // namespace

void TSha3Context::TFree::operator()(evp_md_ctx_st *digest) const
{
    EVP_MD_CTX_free(digest); // clears the sponge state before freeing it
}

TSha3Context::TSha3Context() = default;
TSha3Context::~TSha3Context() = default;

void Sha3Init(TSha3Context &context, TSha3Algorithm algorithm)
{
    if (algorithm < 0 || algorithm >= kVariantCount)
        throw EAssertionFailed("Invalid algorithm");
    const TSha3Variant &variant = kVariants[algorithm];
    if (!context.FDigest) {
        context.FDigest.reset(EVP_MD_CTX_new());
        if (!context.FDigest)
            DigestFailed();
    }
    context.FInitialised = false;
    const EVP_MD *digest = variant.digest();
    assert(EVP_MD_get_block_size(digest) * 8 == variant.rateBits);
    assert(variant.rateBits + variant.capacityBits == 1600);
    if (EVP_DigestInit_ex(context.FDigest.get(), digest, nullptr) != 1)
        DigestFailed();
    context.FInitialised = true;
    context.FFinished = false;
    context.FDigestBits = variant.digestBits;
}

void Sha3Update(TSha3Context &context, const void *bytes, std::size_t count)
{
    if (!context.FInitialised)
        throw EAssertionFailed();
    if (context.FFinished)
        throw EAssertionFailed("Too late for additional input");
    if (count == 0)
        return;
    if (EVP_DigestUpdate(context.FDigest.get(), bytes, count) != 1)
        DigestFailed();
}

std::string Sha3Final(TSha3Context &context)
{
    if (!context.FInitialised)
        throw EAssertionFailed();
    if (context.FDigestBits == 0 || context.FFinished)
        throw EAssertionFailed("Wrong final");
    std::string digest(static_cast<std::size_t>(context.FDigestBits / 8), '\0');
    unsigned int length = 0;
    context.FFinished = true;
    if (EVP_DigestFinal_ex(context.FDigest.get(), reinterpret_cast<unsigned char *>(digest.data()),
                           &length) != 1 ||
        length != digest.size())
        DigestFailed();
    return digest;
}

TSHA3_256_Hash Sha3_256(const void *bytes, std::size_t count)
{
    TSha3Context context;
    Sha3Init(context, saSha3_256);
    Sha3Update(context, bytes, count);
    const std::string digest = Sha3Final(context);
    TSHA3_256_Hash hash;
    std::copy(digest.begin(), digest.end(), hash.begin());
    return hash;
}

} // namespace qvb
