// RC5 and SHA-3 throughput on an 8 MiB slice of text.bin, taken whole and in 1 KiB
// messages (where the per-call key schedule and context setup show). Peers: OpenSSL's
// AES-128-CBC through EVP as a reference cipher (a different cipher, for scale), and
// OpenSSL's SHA3-256 through EVP_Digest, which our SHA-3 wraps (the ratio is the
// wrapper's overhead).
#include "BenchCorpus.h"
#include "codecs/URC5.h"
#include "codecs/USha3.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr std::size_t kSliceSize = 8 << 20;
const std::string kKey = "0123456789abcdef"; // 16 bytes for both ciphers

const std::string &Slice(benchmark::State &state)
{
    static std::string slice;
    try {
        if (slice.empty())
            slice = qvb::bench::CorpusFile("text.bin").substr(0, kSliceSize);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    return slice;
}

/// Runs `call` over the slice in messages of `messageSize` bytes.
template <typename TCall>
void RunMessages(benchmark::State &state, std::size_t messageSize, TCall call)
{
    const std::string &data = Slice(state);
    const std::string_view all(data);
    for (auto _ : state) {
        for (std::size_t at = 0; at < all.size(); at += messageSize)
            call(all.substr(at, messageSize));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

std::string AesCbc(std::string_view data, bool encrypt)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> owner(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX *context = owner.get();
    const unsigned char vector[16] = {};
    std::string out(data.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    if (context == nullptr ||
        EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr,
                          reinterpret_cast<const unsigned char *>(kKey.data()), vector,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1 ||
        EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &length,
                         reinterpret_cast<const unsigned char *>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + length,
                           &tail) != 1)
        throw std::runtime_error("AES-128-CBC failed");
    out.resize(static_cast<std::size_t>(length) + static_cast<std::size_t>(tail));
    return out;
}

void RC5_EncryptCBC(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize, [](std::string_view message) {
        benchmark::DoNotOptimize(qvb::RC5Encrypt(message, kKey, qvb::rmCBC));
    });
}

void RC5_DecryptCBC(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize, [](std::string_view message) {
        benchmark::DoNotOptimize(qvb::RC5Decrypt(message, kKey, qvb::rmCBC));
    });
}

void AES128_EncryptCBC(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize,
                [](std::string_view message) { benchmark::DoNotOptimize(AesCbc(message, true)); });
}

void AES128_DecryptCBC(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize,
                [](std::string_view message) { benchmark::DoNotOptimize(AesCbc(message, false)); });
}

void Sha3_256(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize,
                [](std::string_view message) { benchmark::DoNotOptimize(qvb::Sha3_256(message)); });
}

void EVP_SHA3_256(benchmark::State &state, std::size_t messageSize)
{
    RunMessages(state, messageSize, [](std::string_view message) {
        unsigned char digest[32];
        if (EVP_Digest(message.data(), message.size(), digest, nullptr, EVP_sha3_256(), nullptr) !=
            1)
            throw std::runtime_error("SHA3-256 failed");
        benchmark::DoNotOptimize(digest);
    });
}

#define QVB_MESSAGE_BENCH(fn)                                                                      \
    BENCHMARK_CAPTURE(fn, whole, kSliceSize)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK_CAPTURE(fn, 1KiB, std::size_t{1024})->Unit(benchmark::kMillisecond)

QVB_MESSAGE_BENCH(RC5_EncryptCBC);
QVB_MESSAGE_BENCH(RC5_DecryptCBC);
QVB_MESSAGE_BENCH(AES128_EncryptCBC);
QVB_MESSAGE_BENCH(AES128_DecryptCBC);
QVB_MESSAGE_BENCH(Sha3_256);
QVB_MESSAGE_BENCH(EVP_SHA3_256);

const bool kPairs = qvb::bench::ComparePair("RC5_EncryptCBC", "AES128_EncryptCBC") &&
                    qvb::bench::ComparePair("RC5_DecryptCBC", "AES128_DecryptCBC") &&
                    qvb::bench::ComparePair("Sha3_256", "EVP_SHA3_256");

} // namespace
