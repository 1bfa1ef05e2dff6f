// Signing new versions, with OpenSSL.
#include "services/UUpdateSigning.h"

#include "codecs/USha3.h"

#include <algorithm>
#include <memory>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace qvb {

namespace {

// One deleter for all the OpenSSL objects held here: unique_ptr calls the operator() overload that
// matches its pointer type, so each object goes to its own free function.
struct TFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
};

// Turns the key's public point into the 33-byte compressed form that TUpdatePublicKey holds.
TUpdatePublicKey PublicKeyOf(EVP_PKEY *key)
{
    // the point as 0x04, x, y; compressed: 0x02 or 0x03 by the parity of y, then x
    unsigned char *point = nullptr;
    const std::size_t length = EVP_PKEY_get1_encoded_public_key(key, &point);
    // Frees the buffer OpenSSL allocated on every way out, the throw below included.
    const std::unique_ptr<unsigned char, void (*)(unsigned char *)> owner(
        point, [](unsigned char *bytes) { OPENSSL_free(bytes); });
    // 65 bytes is the uncompressed P-256 point, made of the 0x04 tag and two 32-byte coordinates;
    // any other size or tag is refused.
    if (length != 65 || point == nullptr || point[0] != 0x04)
        throw Exception("The signing key is not a P-256 key.");
    TUpdatePublicKey publicKey{};
    // point[64] is the last, least significant byte of big-endian y, so its low bit gives the
    // parity: odd y gives 0x03, even y gives 0x02.
    publicKey[0] = static_cast<std::uint8_t>(0x02 | (point[64] & 1));
    std::copy(point + 1, point + 33, publicKey.begin() + 1);
    return publicKey;
}

// Parses PEM text into a key that is freed automatically; only a key of type EC is accepted.
std::unique_ptr<EVP_PKEY, TFree> ReadPrivateKey(const std::string &privatePem)
{
    const std::unique_ptr<BIO, TFree> bio(
        BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    std::unique_ptr<EVP_PKEY, TFree> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
        throw Exception("The signing key is not a P-256 private key in PEM form.");
    return key;
}

} // namespace

TUpdateSigningKey MakeUpdateSigningKey()
{
    const std::unique_ptr<EVP_PKEY, TFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        throw Exception("No P-256 key could be made.");
    const std::unique_ptr<BIO, TFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Exception("The new key could not be written.");
    char *bytes = nullptr;
    // The pointer leads into the BIO's own buffer, which is freed with the BIO, so the text is
    // copied into the pair before returning.
    const long length = BIO_get_mem_data(bio.get(), &bytes);
    TUpdateSigningKey pair;
    pair.privatePem.assign(bytes, static_cast<std::size_t>(length));
    pair.publicKey = PublicKeyOf(key.get());
    return pair;
}

TUpdateSigningKey ReadUpdateSigningKey(const std::string &privatePem)
{
    const auto key = ReadPrivateKey(privatePem);
    // Keeps the PEM text as given and derives the public key from it.
    return {privatePem, PublicKeyOf(key.get())};
}

std::string SignUpdateContent(std::string_view content, const TUpdateSigningKey &key,
                              std::string_view signerName, bool withTrailer)
{
    // The trailer keeps the name's length in its top byte, hence the 255-byte limit; without a
    // trailer nothing records where content ends and the name begins, so no name is allowed.
    if (signerName.size() > 255 || (!withTrailer && !signerName.empty()))
        throw Exception("A signer's name needs the trailer and at most 255 bytes.");
    std::string signedBytes(content);
    signedBytes.append(signerName);
    // The name is hashed together with the content, so changing the name breaks the signature.
    const TSHA3_256_Hash digest = Sha3_256(signedBytes);

    // The key is parsed again from its PEM on each call; key.publicKey plays no part in signing.
    const auto privateKey = ReadPrivateKey(key.privatePem);
    const std::unique_ptr<EVP_PKEY_CTX, TFree> context(EVP_PKEY_CTX_new(privateKey.get(), nullptr));
    // The first call, with a null buffer, only gives the largest DER size; the second call writes
    // the signature and sets derLength to its real size, which can be shorter.
    std::size_t derLength = 0;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &derLength, digest.data(), digest.size()) != 1)
        throw Exception("The content could not be signed.");
    std::string der(derLength, '\0');
    if (EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char *>(der.data()), &derLength,
                      digest.data(), digest.size()) != 1)
        throw Exception("The content could not be signed.");
    // The DER signature is decoded to get r and s as numbers.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.data());
    const std::unique_ptr<ECDSA_SIG, TFree> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)));
    if (!signature)
        throw Exception("The content could not be signed.");
    // r and s are each written as 32 big-endian bytes padded with leading zeros, which gives a
    // fixed 64-byte r||s; a value that does not fit makes BN_bn2binpad fail.
    unsigned char rs[64];
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), rs, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), rs + 32, 32) != 32)
        throw Exception("The content could not be signed.");
    signedBytes.append(reinterpret_cast<const char *>(rs), sizeof rs);
    if (withTrailer) {
        const auto n = static_cast<std::uint32_t>(signerName.size());
        // The top byte holds the name's length n, and the low 24 bits hold n times
        // kSignatureTrailerFactor cut to 24 bits; the loop writes the word low byte first, so for
        // n = 5 the last byte written is 0x05.
        const std::uint32_t trailer = n << 24 | ((n * kSignatureTrailerFactor) & 0xFFFFFF);
        for (int shift = 0; shift < 32; shift += 8)
            signedBytes.push_back(static_cast<char>((trailer >> shift) & 0xFF));
    }
    return signedBytes;
}

} // namespace qvb
