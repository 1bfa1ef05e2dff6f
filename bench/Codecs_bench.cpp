// Tagged string forms on a 4 MiB slice of each corpus part, beside LZ4, zlib levels 1
// and 9 and liblzma preset 9 on the same slice: MB/s of packing and unpacking, and the
// packed size in percent of the input (ratio%).
#include "BenchCorpus.h"
#include "codecs/UCompressor.h"
#include "codecs/UFastLz.h"
#include "codecs/ULzmaStreams.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>
#include <map>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kSliceSize = 4 << 20;

const std::string &Slice(benchmark::State &state, const char *part)
{
    static std::map<std::string, std::string> slices;
    auto found = slices.find(part);
    if (found != slices.end())
        return found->second;
    try {
        const std::string &file = qvb::bench::CorpusFile(std::string(part) + ".bin");
        return slices.emplace(part, file.substr(0, kSliceSize)).first->second;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        static const std::string empty;
        return empty;
    }
}

void Finish(benchmark::State &state, const std::string &data, std::size_t packedSize)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    if (!data.empty())
        state.counters["ratio%"] =
            100.0 * static_cast<double>(packedSize) / static_cast<double>(data.size());
}

// ---- tagged forms

void RunTaggedCompress(benchmark::State &state, const char *part, std::uint8_t format)
{
    const std::string &data = Slice(state, part);
    std::size_t packedSize = 0;
    for (auto _ : state) {
        const std::string packed = qvb::CompressString(data, 0, format);
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    Finish(state, data, packedSize);
}

void RunTaggedDecompress(benchmark::State &state, const char *part, std::uint8_t format)
{
    const std::string &data = Slice(state, part);
    const std::string packed = qvb::CompressString(data, 0, format);
    const auto expected = static_cast<std::int64_t>(data.size());
    for (auto _ : state) {
        const std::string back = qvb::DeCompressString(packed, 0, expected);
        benchmark::DoNotOptimize(back.data());
    }
    if (qvb::DeCompressString(packed, 0, expected) != data)
        state.SkipWithError("round trip failed");
    Finish(state, data, packed.size());
}

#define QVB_TAGGED_FORM(name, format)                                                              \
    void name##_Compress(benchmark::State &state, const char *part)                                \
    {                                                                                              \
        RunTaggedCompress(state, part, format);                                                    \
    }                                                                                              \
    void name##_Decompress(benchmark::State &state, const char *part)                              \
    {                                                                                              \
        RunTaggedDecompress(state, part, format);                                                  \
    }

QVB_TAGGED_FORM(Tagged_RW1, qvb::kFormatBlockStream)
QVB_TAGGED_FORM(Tagged_UCL3, qvb::kFormatUclFast)
QVB_TAGGED_FORM(Tagged_UCL9, qvb::kFormatUclBest)
QVB_TAGGED_FORM(Tagged_SLZ, qvb::kFormatFastLz)
QVB_TAGGED_FORM(Tagged_DEF, qvb::kFormatDeflate)
QVB_TAGGED_FORM(Tagged_LZM, qvb::kFormatLzma)
QVB_TAGGED_FORM(Tagged_LZe, qvb::kFormatLzmaExe)
// best-of is measured packing only: unpacking is that of the form it picked
void Tagged_Best_Compress(benchmark::State &state, const char *part)
{
    RunTaggedCompress(state, part, qvb::kFormatBest);
}

// ---- the fast LZ codec alone (no tag, no string copies), the format's speed codec

void FastLz_Compress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(qvb::FastLzCompressBound(data.size())));
    std::int64_t packedSize = 0;
    for (auto _ : state) {
        packedSize = qvb::FastLzCompress(reinterpret_cast<const std::uint8_t *>(data.data()),
                                         static_cast<std::int32_t>(data.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, data, static_cast<std::size_t>(packedSize));
}

void FastLz_Decompress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    std::vector<std::uint8_t> packed(
        static_cast<std::size_t>(qvb::FastLzCompressBound(data.size())));
    packed.resize(static_cast<std::size_t>(
        qvb::FastLzCompress(reinterpret_cast<const std::uint8_t *>(data.data()),
                            static_cast<std::int32_t>(data.size()), packed.data())));
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qvb::FastLzDecompress(packed.data(), packed.size(), out.data()));
        benchmark::ClobberMemory();
    }
    Finish(state, data, packed.size());
}

// ---- peers

void Peer_LZ4_Compress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    std::vector<char> out(
        static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    int packedSize = 0;
    for (auto _ : state) {
        packedSize = LZ4_compress_default(data.data(), out.data(), static_cast<int>(data.size()),
                                          static_cast<int>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, data, static_cast<std::size_t>(packedSize));
}

void Peer_LZ4_Decompress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    std::vector<char> packed(
        static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    packed.resize(static_cast<std::size_t>(LZ4_compress_default(data.data(), packed.data(),
                                                                static_cast<int>(data.size()),
                                                                static_cast<int>(packed.size()))));
    std::vector<char> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), out.data(),
                                                     static_cast<int>(packed.size()),
                                                     static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    Finish(state, data, packed.size());
}

std::vector<Bytef> ZlibPack(const std::string &data, int level)
{
    uLongf size = compressBound(data.size());
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef *>(data.data()), data.size(), level);
    out.resize(size);
    return out;
}

void RunZlibCompress(benchmark::State &state, const char *part, int level)
{
    const std::string &data = Slice(state, part);
    std::size_t packedSize = 0;
    for (auto _ : state) {
        const std::vector<Bytef> packed = ZlibPack(data, level);
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    Finish(state, data, packedSize);
}

void RunZlibDecompress(benchmark::State &state, const char *part, int level)
{
    const std::string &data = Slice(state, part);
    const std::vector<Bytef> packed = ZlibPack(data, level);
    std::vector<Bytef> out(data.size());
    for (auto _ : state) {
        uLongf size = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packed.size()));
        benchmark::ClobberMemory();
    }
    Finish(state, data, packed.size());
}

void Peer_Zlib1_Compress(benchmark::State &state, const char *part)
{
    RunZlibCompress(state, part, 1);
}
void Peer_Zlib1_Decompress(benchmark::State &state, const char *part)
{
    RunZlibDecompress(state, part, 1);
}
void Peer_Zlib9_Compress(benchmark::State &state, const char *part)
{
    RunZlibCompress(state, part, 9);
}
void Peer_Zlib9_Decompress(benchmark::State &state, const char *part)
{
    RunZlibDecompress(state, part, 9);
}

std::vector<std::uint8_t> XzPack(const std::string &data)
{
    std::vector<std::uint8_t> out(lzma_stream_buffer_bound(data.size()));
    std::size_t size = 0;
    lzma_easy_buffer_encode(9, LZMA_CHECK_NONE, nullptr,
                            reinterpret_cast<const std::uint8_t *>(data.data()), data.size(),
                            out.data(), &size, out.size());
    out.resize(size);
    return out;
}

void Peer_Lzma9_Compress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    std::size_t packedSize = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> packed = XzPack(data);
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    Finish(state, data, packedSize);
}

void Peer_Lzma9_Decompress(benchmark::State &state, const char *part)
{
    const std::string &data = Slice(state, part);
    const std::vector<std::uint8_t> packed = XzPack(data);
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        std::uint64_t memory = UINT64_MAX;
        std::size_t in = 0;
        std::size_t made = 0;
        benchmark::DoNotOptimize(lzma_stream_buffer_decode(
            &memory, 0, nullptr, packed.data(), &in, packed.size(), out.data(), &made, out.size()));
        benchmark::ClobberMemory();
    }
    Finish(state, data, packed.size());
}

// ---- many small inputs, as a folder of small files gives them: 256 slices of 4 KiB

constexpr std::size_t kSmallInput = 4096;
constexpr std::size_t kSmallInputs = 256;

template <typename TPack> void RunSmallInputs(benchmark::State &state, const char *part, TPack pack)
{
    const std::string &data = Slice(state, part);
    if (data.size() < kSmallInput * kSmallInputs) {
        state.SkipWithError("corpus part too small");
        return;
    }
    std::size_t packedSize = 0;
    for (auto _ : state) {
        packedSize = 0;
        for (std::size_t i = 0; i < kSmallInputs; ++i)
            packedSize += pack(data.substr(i * kSmallInput, kSmallInput));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kSmallInput * kSmallInputs));
    state.counters["ratio%"] =
        100.0 * static_cast<double>(packedSize) / static_cast<double>(kSmallInput * kSmallInputs);
}

// our LZMA form, its encoder kept from one input to the next
void Tagged_LZM_SmallInputs(benchmark::State &state, const char *part)
{
    RunSmallInputs(state, part, [](const std::string &input) {
        return qvb::CompressString(input, 0, qvb::kFormatLzma).size();
    });
}

// the same with an encoder set up afresh for every input
void Tagged_LZM_SmallInputsFresh(benchmark::State &state, const char *part)
{
    RunSmallInputs(state, part, [](const std::string &input) {
        qvb::ReleaseKeptLzmaEncoders();
        return qvb::CompressString(input, 0, qvb::kFormatLzma).size();
    });
}

void Peer_Lzma9_SmallInputs(benchmark::State &state, const char *part)
{
    RunSmallInputs(state, part, [](const std::string &input) { return XzPack(input).size(); });
}

#define QVB_SLICE_BENCH(fn)                                                                        \
    BENCHMARK_CAPTURE(fn, text, "text")                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime();                                                                 \
    BENCHMARK_CAPTURE(fn, exe, "exe")                                                              \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime();                                                                 \
    BENCHMARK_CAPTURE(fn, comp, "comp")                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime()

// one iteration per repetition for the codecs that take seconds per slice
#define QVB_SLOW_SLICE_BENCH(fn)                                                                   \
    BENCHMARK_CAPTURE(fn, text, "text")                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime()                                                                  \
        ->Iterations(1);                                                                           \
    BENCHMARK_CAPTURE(fn, exe, "exe")                                                              \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime()                                                                  \
        ->Iterations(1);                                                                           \
    BENCHMARK_CAPTURE(fn, comp, "comp")                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime()                                                                  \
        ->Iterations(1)

QVB_SLICE_BENCH(FastLz_Compress);
QVB_SLICE_BENCH(FastLz_Decompress);
QVB_SLICE_BENCH(Peer_LZ4_Compress);
QVB_SLICE_BENCH(Peer_LZ4_Decompress);
QVB_SLICE_BENCH(Tagged_SLZ_Compress);
QVB_SLICE_BENCH(Tagged_SLZ_Decompress);
QVB_SLICE_BENCH(Tagged_RW1_Compress);
QVB_SLICE_BENCH(Tagged_RW1_Decompress);
QVB_SLICE_BENCH(Tagged_UCL3_Compress);
QVB_SLICE_BENCH(Tagged_UCL3_Decompress);
QVB_SLOW_SLICE_BENCH(Tagged_UCL9_Compress);
QVB_SLICE_BENCH(Tagged_UCL9_Decompress);
QVB_SLICE_BENCH(Tagged_DEF_Compress);
QVB_SLICE_BENCH(Tagged_DEF_Decompress);
QVB_SLICE_BENCH(Peer_Zlib1_Compress);
QVB_SLICE_BENCH(Peer_Zlib1_Decompress);
QVB_SLICE_BENCH(Peer_Zlib9_Compress);
QVB_SLICE_BENCH(Peer_Zlib9_Decompress);
QVB_SLOW_SLICE_BENCH(Tagged_LZM_Compress);
QVB_SLICE_BENCH(Tagged_LZM_Decompress);
QVB_SLOW_SLICE_BENCH(Tagged_LZe_Compress);
QVB_SLICE_BENCH(Tagged_LZe_Decompress);
QVB_SLOW_SLICE_BENCH(Peer_Lzma9_Compress);
QVB_SLICE_BENCH(Peer_Lzma9_Decompress);
QVB_SLOW_SLICE_BENCH(Tagged_Best_Compress);
BENCHMARK_CAPTURE(Tagged_LZM_SmallInputs, text, "text")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Tagged_LZM_SmallInputs, exe, "exe")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Tagged_LZM_SmallInputsFresh, text, "text")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Peer_Lzma9_SmallInputs, text, "text")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Peer_Lzma9_SmallInputs, exe, "exe")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

const bool kPairs =
    qvb::bench::ComparePair("FastLz_Compress", "Peer_LZ4_Compress") &&
    qvb::bench::ComparePair("FastLz_Decompress", "Peer_LZ4_Decompress") &&
    qvb::bench::ComparePair("Tagged_SLZ_Compress", "Peer_LZ4_Compress") &&
    qvb::bench::ComparePair("Tagged_SLZ_Decompress", "Peer_LZ4_Decompress") &&
    qvb::bench::ComparePair("Tagged_DEF_Compress", "Peer_Zlib9_Compress") &&
    qvb::bench::ComparePair("Tagged_DEF_Decompress", "Peer_Zlib9_Decompress") &&
    qvb::bench::ComparePair("Tagged_LZM_Compress", "Peer_Lzma9_Compress") &&
    qvb::bench::ComparePair("Tagged_LZM_Decompress", "Peer_Lzma9_Decompress") &&
    qvb::bench::ComparePair("Tagged_LZe_Compress", "Tagged_LZM_Compress") &&
    qvb::bench::ComparePair("Tagged_Best_Compress", "Tagged_LZM_Compress") &&
    qvb::bench::ComparePair("Tagged_Best_Compress", "Tagged_LZe_Compress") &&
    qvb::bench::ComparePair("Tagged_LZM_SmallInputs", "Peer_Lzma9_SmallInputs") &&
    qvb::bench::ComparePair("Tagged_LZM_SmallInputsFresh", "Tagged_LZM_SmallInputs");

} // namespace
