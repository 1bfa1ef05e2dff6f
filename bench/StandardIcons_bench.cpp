// The standard image set carried by the program: opening its container, a lookup that the
// cache answers, and decoding every picture once (a fresh set each time), and building the
// image collection (every picture decoded and given alpha).
#include "ui/UModuleResources.h"
#include "ui/UStandardIcons.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

std::string_view Container()
{
    const auto resource = qvb::FindProgramResource("DATA", "QVB_ICONS");
    if (!resource)
        throw std::runtime_error("the benchmark carries no standard image set");
    return *resource;
}

void StandardIconsOpen(benchmark::State &state)
{
    const std::string_view container = Container();
    for (auto _ : state) {
        auto set = qvb::TStandardImageSet::FromMemory(container);
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(container.size()));
}
BENCHMARK(StandardIconsOpen)->Unit(benchmark::kMicrosecond);

void StandardIconsCachedLookup(benchmark::State &state)
{
    const auto set = qvb::TStandardImageSet::FromMemory(Container());
    // sb_std_copy ends up at position 20 of the cache: a hit that is not reordered
    const std::vector<std::u16string> names = set->Names();
    set->Bitmap(u"sb_std_copy");
    for (std::size_t i = 0; i < 20; ++i)
        set->Bitmap(names[i] == u"sb_std_copy" ? names[names.size() - 1] : names[i]);
    for (auto _ : state)
        benchmark::DoNotOptimize(set->Bitmap(u"sb_std_copy"));
}
BENCHMARK(StandardIconsCachedLookup);

void StandardIconsDecodeAll(benchmark::State &state)
{
    const std::string_view container = Container();
    std::size_t pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto set = qvb::TStandardImageSet::FromMemory(container);
        const std::vector<std::u16string> names = set->Names();
        state.ResumeTiming();
        for (const std::u16string &name : names)
            benchmark::DoNotOptimize(set->Bitmap(name));
        pictures = names.size();
    }
    state.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(StandardIconsDecodeAll)->Unit(benchmark::kMicrosecond);

void StandardIconsCollection(benchmark::State &state)
{
    const std::string_view container = Container();
    for (auto _ : state) {
        state.PauseTiming();
        auto set = qvb::TStandardImageSet::FromMemory(container);
        state.ResumeTiming();
        benchmark::DoNotOptimize(&set->Collection());
    }
}
BENCHMARK(StandardIconsCollection)->Unit(benchmark::kMicrosecond);

} // namespace
