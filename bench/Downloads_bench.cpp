// Downloads and ParallelFor. A 100 MiB body from a server on 127.0.0.1 (started here)
// fetched by the downloader into memory and by the curl program into /dev/null; 1 000
// small jobs spread by ParallelFor and run by a plain loop.
#include "BenchCorpus.h"
#include "base/UText.h"
#include "services/UWinInet.h"
#include "services/UWorkerPool.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace qvb {
namespace {

constexpr std::size_t kBodySize = std::size_t{100} << 20;

// The server runs for the whole benchmark program; its body is one buffer written out
// in 1 MiB pieces, so serving costs no copy.
class TBenchServer
{
public:
    TBenchServer()
        : FBlock(std::size_t{1} << 20, 'd')
    {
        FServer.Get("/body", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                kBodySize, "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    const std::size_t piece = std::min({length, FBlock.size(), kBodySize - offset});
                    return sink.write(FBlock.data(), piece);
                });
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("the benchmark server cannot listen on 127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TBenchServer()
    {
        FServer.stop();
        FThread.join();
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/body"; }

private:
    std::string FBlock;
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
};

TBenchServer &Server()
{
    static TBenchServer server;
    return server;
}

void BM_Download(benchmark::State &state)
{
    const std::u16string url = Utf8ToUtf16(Server().URL());
    for (auto _ : state) {
        TWinInetDownloader downloader;
        if (downloader.DownloadURL(url, 0) != 200 || downloader.Data().size() != kBodySize) {
            state.SkipWithError("download failed");
            break;
        }
        benchmark::DoNotOptimize(downloader.Data().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

// The same downloader for every iteration: its buffer is kept between downloads, so
// this measures the transfer without the first touch of 100 MiB of fresh memory.
void BM_DownloadReused(benchmark::State &state)
{
    const std::u16string url = Utf8ToUtf16(Server().URL());
    TWinInetDownloader downloader;
    for (auto _ : state) {
        if (downloader.DownloadURL(url, 0) != 200 || downloader.Data().size() != kBodySize) {
            state.SkipWithError("download failed");
            break;
        }
        benchmark::DoNotOptimize(downloader.Data().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

void BM_CurlCommand(benchmark::State &state)
{
    const std::string command = "curl -s -f -o /dev/null '" + Server().URL() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

// A job of a few microseconds (range(0) rounds of a mixing step) whose result is kept.
std::uint64_t SmallJob(int index, std::int64_t rounds)
{
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + 1;
    for (std::int64_t i = 0; i < rounds; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

constexpr int kJobs = 1000;

void BM_ParallelFor(benchmark::State &state)
{
    std::vector<std::uint64_t> results(kJobs);
    for (auto _ : state) {
        ParallelFor(0, kJobs - 1, [&](int i) {
            results[static_cast<std::size_t>(i)] = SmallJob(i, state.range(0));
        });
        benchmark::DoNotOptimize(results.data());
    }
}

void BM_PlainLoop(benchmark::State &state)
{
    std::vector<std::uint64_t> results(kJobs);
    for (auto _ : state) {
        for (int i = 0; i < kJobs; ++i)
            results[static_cast<std::size_t>(i)] = SmallJob(i, state.range(0));
        benchmark::DoNotOptimize(results.data());
    }
}

// Wall-clock times compare here: the server's threads are in this process, curl's work
// is in its own. "/rounds:N": about 1 ns a round, so 10 000 rounds make a job of some 10 us.
BENCHMARK(BM_Download)->Name("Download/100MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadReused)
    ->Name("DownloadReused/100MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CurlCommand)->Name("CurlCommand/100MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelFor)
    ->Name("ParallelFor")
    ->ArgName("rounds")
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PlainLoop)
    ->Name("PlainLoop")
    ->ArgName("rounds")
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

const bool kPairs = bench::ComparePair("Download", "CurlCommand") &&
                    bench::ComparePair("DownloadReused", "CurlCommand") &&
                    bench::ComparePair("ParallelFor", "PlainLoop");

} // namespace
} // namespace qvb
