// Benchmark main: runs every benchmark (5 repetitions, medians) and then prints, for each
// declared pair, the ratio of our median time to the peer's.
#include "BenchCorpus.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qvb::bench {

namespace {

std::vector<std::pair<std::string, std::string>> &Pairs()
{
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

class TMedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                FMedians[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double> &Medians() const { return FMedians; }

private:
    std::map<std::string, double> FMedians;
};

} // namespace

std::string CorpusDir()
{
    if (const char *dir = std::getenv("QVB_BENCH_CORPUS"))
        return dir;
    return std::string(QVB_SOURCE_DIR) + "/bench-corpus";
}

const std::string &CorpusFile(const std::string &name)
{
    static std::map<std::string, std::string> files;
    auto found = files.find(name);
    if (found != files.end())
        return found->second;
    const std::string path = CorpusDir() + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("benchmark corpus file missing: " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return files.emplace(name, std::move(bytes)).first->second;
}

bool ComparePair(const char *ours, const char *peer)
{
    Pairs().emplace_back(ours, peer);
    return true;
}

} // namespace qvb::bench

int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, aggregates.data());
    args.insert(args.begin() + 1, repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvb::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatio of our median CPU time to the peer's (below 1.0: we are faster)\n");
    for (const auto &[ours, peer] : qvb::bench::Pairs()) {
        for (const auto &[name, time] : reporter.Medians()) {
            if (name.rfind(ours + "/", 0) != 0)
                continue;
            const std::string suffix = name.substr(ours.size());
            const auto other = reporter.Medians().find(peer + suffix);
            if (other != reporter.Medians().end() && other->second > 0)
                std::printf("  %-40s vs %-28s %6.2fx\n", name.c_str(), (peer + suffix).c_str(),
                            time / other->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
