// Benchmark main: runs every benchmark (5 repetitions, medians) and then prints, for each
// declared pair, the ratio of our median wall-clock time to the peer's, with the CPU
// times beside it (summed over every thread of the process for the benchmarks that
// measure process CPU time, as those whose work spreads over the worker pool do).
#include "BenchCorpus.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct TMedian
{
    double wall = 0; ///< median of the wall-clock times
    double cpu = 0;  ///< median of the CPU times
    const char *unit = "";
};

class TMedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                FMedians[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                                                benchmark::GetTimeUnitString(run.time_unit)};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, TMedian> &Medians() const { return FMedians; }

private:
    std::map<std::string, TMedian> FMedians;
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

    std::printf("\nRatio of our median wall-clock time to the peer's (below 1.0: we are faster),\n"
                "then both median CPU times (all threads) and their ratio\n");
    // names are compared and shown without the run options ("/iterations:1",
    // "/process_time", "/real_time")
    const auto bare = [](std::string name) {
        for (const char *option : {"/process_time", "/real_time"})
            if (const auto at = name.find(option); at != std::string::npos)
                name.erase(at, std::strlen(option));
        if (const auto at = name.find("/iterations:"); at != std::string::npos)
            name.erase(at, name.find('/', at + 1) - at);
        return name;
    };
    std::map<std::string, qvb::bench::TMedian> medians;
    for (const auto &[name, time] : reporter.Medians())
        medians[bare(name)] = time;
    for (const auto &[ours, peer] : qvb::bench::Pairs()) {
        for (const auto &[name, time] : medians) {
            if (name.rfind(ours + "/", 0) != 0)
                continue;
            const std::string suffix = name.substr(ours.size());
            const auto other = medians.find(peer + suffix);
            if (other == medians.end() || other->second.wall <= 0 || other->second.cpu <= 0)
                continue;
            const qvb::bench::TMedian &theirs = other->second;
            std::printf("  %-36s vs %-30s wall %6.2fx | cpu %9.2f vs %9.2f %s %6.2fx\n",
                        name.c_str(), (peer + suffix).c_str(), time.wall / theirs.wall, time.cpu,
                        theirs.cpu, theirs.unit, time.cpu / theirs.cpu);
        }
    }
    benchmark::Shutdown();
    return 0;
}
