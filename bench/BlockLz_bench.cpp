// Block LZ and block stream speed on the corpus, beside LZ4's block API on the same
// 32 KiB blocks (one thread). The block stream runs on the worker pool and, for
// comparison, on the calling thread alone (OneThread); all are timed by the wall clock.
#include "BenchCorpus.h"
#include "base/UThreadPool.h"
#include "codecs/UBlockStream.h"
#include "codecs/ULzrw1kh.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <vector>

namespace {

using qvb::kLzBlockSize;

struct TPackedBlocks
{
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::int32_t> plainSizes;
    std::size_t packedBytes = 0;
};

const std::string &Input(benchmark::State &state, const char *part)
{
    try {
        return qvb::bench::CorpusFile(std::string(part) + ".bin");
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        static const std::string empty;
        return empty;
    }
}

template <typename TPack> void RunCompress(benchmark::State &state, const char *part, TPack pack)
{
    const std::string &data = Input(state, part);
    std::vector<std::uint8_t> out(2 * kLzBlockSize);
    std::size_t packedBytes = 0;
    for (auto _ : state) {
        packedBytes = 0;
        for (std::size_t at = 0; at < data.size(); at += kLzBlockSize) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(kLzBlockSize, data.size() - at));
            packedBytes +=
                pack(reinterpret_cast<const std::uint8_t *>(data.data()) + at, n, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    if (!data.empty())
        state.counters["ratio%"] =
            100.0 * static_cast<double>(packedBytes) / static_cast<double>(data.size());
}

std::int32_t PackOurs(const std::uint8_t *in, std::int32_t n, std::uint8_t *out)
{
    return qvb::Lzrw1khCompress(in, n, out);
}

std::int32_t PackLz4(const std::uint8_t *in, std::int32_t n, std::uint8_t *out)
{
    return LZ4_compress_default(reinterpret_cast<const char *>(in), reinterpret_cast<char *>(out),
                                n, 2 * kLzBlockSize);
}

void BlockLz_Compress(benchmark::State &state, const char *part)
{
    RunCompress(state, part, PackOurs);
}
void LZ4_Compress(benchmark::State &state, const char *part)
{
    RunCompress(state, part, PackLz4);
}

// Decompression of the block stream, checksums included, against LZ4 block decoding
void RunBlockStreamDecompress(benchmark::State &state, const char *part,
                              qvb::TWorkerThreadPool *pool)
{
    const std::string &data = Input(state, part);
    qvb::TReadOnlyStream source(data.data(), static_cast<std::int32_t>(data.size()));
    qvb::TBlockStringStream packedStream;
    qvb::CompressStream(source, packedStream);
    const std::string packed = packedStream.ToByteString();
    // a sink that keeps nothing, so the measure is the decoder, not memory growth
    struct TNullStream : qvb::TStream
    {
        std::int64_t Read(void *, std::int64_t) override { return 0; }
        std::int64_t Write(const void *, std::int64_t count) override { return count; }
        std::int64_t Seek(std::int64_t, qvb::TSeekOrigin) override { return 0; }
    } sink;
    for (auto _ : state) {
        qvb::TReadOnlyStream in(packed.data(), static_cast<std::int32_t>(packed.size()));
        qvb::DeCompressStream(in, sink, pool);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BlockStream_Decompress(benchmark::State &state, const char *part)
{
    RunBlockStreamDecompress(state, part, &qvb::WorkerPool());
}
void BlockStream_DecompressOneThread(benchmark::State &state, const char *part)
{
    RunBlockStreamDecompress(state, part, nullptr);
}

void RunBlockStreamCompress(benchmark::State &state, const char *part, qvb::TWorkerThreadPool *pool)
{
    const std::string &data = Input(state, part);
    for (auto _ : state) {
        qvb::TReadOnlyStream source(data.data(), static_cast<std::int32_t>(data.size()));
        qvb::TBlockStringStream packed;
        qvb::CompressStream(source, packed, {}, pool);
        benchmark::DoNotOptimize(packed.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BlockStream_Compress(benchmark::State &state, const char *part)
{
    RunBlockStreamCompress(state, part, &qvb::WorkerPool());
}
void BlockStream_CompressOneThread(benchmark::State &state, const char *part)
{
    RunBlockStreamCompress(state, part, nullptr);
}

void LZ4_Decompress(benchmark::State &state, const char *part)
{
    const std::string &data = Input(state, part);
    std::vector<std::vector<char>> blocks;
    std::vector<int> sizes;
    for (std::size_t at = 0; at < data.size(); at += kLzBlockSize) {
        const int n = static_cast<int>(std::min<std::size_t>(kLzBlockSize, data.size() - at));
        std::vector<char> block(LZ4_compressBound(n));
        block.resize(static_cast<std::size_t>(LZ4_compress_default(
            data.data() + at, block.data(), n, static_cast<int>(block.size()))));
        blocks.push_back(std::move(block));
        sizes.push_back(n);
    }
    std::vector<char> out(kLzBlockSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            benchmark::DoNotOptimize(LZ4_decompress_safe(
                blocks[i].data(), out.data(), static_cast<int>(blocks[i].size()), kLzBlockSize));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BlockLz_Decompress(benchmark::State &state, const char *part)
{
    const std::string &data = Input(state, part);
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::uint8_t> out(2 * kLzBlockSize);
    for (std::size_t at = 0; at < data.size(); at += kLzBlockSize) {
        const auto n =
            static_cast<std::int32_t>(std::min<std::size_t>(kLzBlockSize, data.size() - at));
        const std::int32_t p = qvb::Lzrw1khCompress(
            reinterpret_cast<const std::uint8_t *>(data.data()) + at, n, out.data());
        blocks.emplace_back(out.begin(), out.begin() + p);
    }
    for (auto _ : state) {
        for (const auto &block : blocks)
            benchmark::DoNotOptimize(qvb::Lzrw1khDecompress(
                block.data(), static_cast<std::int32_t>(block.size()), out.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

#define QVB_CORPUS_BENCH(fn)                                                                       \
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

QVB_CORPUS_BENCH(BlockLz_Compress);
QVB_CORPUS_BENCH(LZ4_Compress);
QVB_CORPUS_BENCH(BlockStream_Compress);
QVB_CORPUS_BENCH(BlockStream_CompressOneThread);
QVB_CORPUS_BENCH(BlockLz_Decompress);
QVB_CORPUS_BENCH(BlockStream_Decompress);
QVB_CORPUS_BENCH(BlockStream_DecompressOneThread);
QVB_CORPUS_BENCH(LZ4_Decompress);

const bool kPairs = qvb::bench::ComparePair("BlockLz_Compress", "LZ4_Compress") &&
                    qvb::bench::ComparePair("BlockStream_Compress", "LZ4_Compress") &&
                    qvb::bench::ComparePair("BlockStream_CompressOneThread", "LZ4_Compress") &&
                    qvb::bench::ComparePair("BlockLz_Decompress", "LZ4_Decompress") &&
                    qvb::bench::ComparePair("BlockStream_Decompress", "LZ4_Decompress") &&
                    qvb::bench::ComparePair("BlockStream_DecompressOneThread", "LZ4_Decompress");

} // namespace
