// The list grid's model with a large folder: 100 000 lines added inside one update, then
// sorted by the size column (smart comparison), beside std::stable_sort over the same
// captions with the same comparison.
#include "BenchCorpus.h"
#include "services/UFormatString.h"
#include "ui/CIVirtualGridModel.h"
#include "ui/USortCompare.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct TRow
{
    std::u16string name;
    std::u16string size;
    std::u16string stored;
    std::u16string ratio;
};

// Size texts as the file list shows them ("512 B", "9.5 kB", "2.25 MB")
std::u16string SizeText(std::int64_t size)
{
    if (size < 1024)
        return qvb::FormatString(u"%d B", {static_cast<long long>(size)});
    if (size < 1048576)
        return qvb::FormatString(u"%.1f kB", {static_cast<double>(size) / 1024});
    return qvb::FormatString(u"%.2f MB", {static_cast<double>(size) / 1048576});
}

const std::vector<TRow> &Rows(std::size_t count)
{
    static std::vector<TRow> rows;
    if (rows.size() == count)
        return rows;
    rows.clear();
    std::mt19937_64 random(20240314);
    std::uniform_real_distribution<double> magnitude(0, 27); // 1 B .. 128 MB, log-spread
    for (std::size_t i = 0; i < count; ++i) {
        const auto size = static_cast<std::int64_t>(std::exp2(magnitude(random)));
        const auto stored = size / 2 + static_cast<std::int64_t>(random() % (size / 2 + 1));
        TRow row;
        row.name = qvb::FormatString(u"file%d.dat", {static_cast<long long>(random() % 1000000)});
        row.size = SizeText(size);
        row.stored = SizeText(stored);
        row.ratio = qvb::FormatString(
            u"%.1f %%", {100.0 * static_cast<double>(stored) / static_cast<double>(size)});
        rows.push_back(std::move(row));
    }
    return rows;
}

void Fill(qvb::TIVirtualGridModel &grid, const std::vector<TRow> &rows)
{
    grid.BeginUpdate();
    grid.Clear();
    for (const TRow &row : rows) {
        qvb::TIVirtualGridLine &line = grid.Lines().Add();
        line.SetCellCaption(0, row.name);
        line.SetCellCaption(1, row.size);
        line.SetCellCaption(2, row.stored);
        line.SetCellCaption(3, row.ratio);
    }
    grid.EndUpdate();
}

void MakeColumns(qvb::TIVirtualGridModel &grid)
{
    for (int i = 0; i < 4; ++i)
        grid.Columns().Add();
}

void Grid_AddLines(benchmark::State &state)
{
    const std::vector<TRow> &rows = Rows(static_cast<std::size_t>(state.range(0)));
    qvb::TIVirtualGridModel grid;
    MakeColumns(grid);
    for (auto _ : state) {
        Fill(grid, rows);
        benchmark::DoNotOptimize(grid.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Grid_SortBySize(benchmark::State &state)
{
    const std::vector<TRow> &rows = Rows(static_cast<std::size_t>(state.range(0)));
    qvb::TIVirtualGridModel grid;
    MakeColumns(grid);
    Fill(grid, rows);
    std::vector<qvb::TIVirtualGridLine *> inserted;
    for (qvb::TIVirtualGridLine *line = grid.Lines().First(); line; line = line->NextLine())
        inserted.push_back(line);
    for (auto _ : state) {
        state.PauseTiming();
        grid.Lines().Reorder(inserted); // every run sorts the insertion order
        state.ResumeTiming();
        grid.Sort(1, qvb::sdAscending);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The whole refill-and-sort of a folder: add inside one update, then one header click
void Grid_AddAndSort(benchmark::State &state)
{
    const std::vector<TRow> &rows = Rows(static_cast<std::size_t>(state.range(0)));
    qvb::TIVirtualGridModel grid;
    MakeColumns(grid);
    for (auto _ : state) {
        Fill(grid, rows);
        grid.Sort(1, qvb::sdAscending);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Peers: the same captions and the same comparison, without the grid
void StdStableSort_Captions(benchmark::State &state)
{
    const std::vector<TRow> &rows = Rows(static_cast<std::size_t>(state.range(0)));
    std::vector<const std::u16string *> captions;
    for (const TRow &row : rows)
        captions.push_back(&row.size);
    for (auto _ : state) {
        state.PauseTiming();
        auto work = captions;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end(), [](const auto *a, const auto *b) {
            return qvb::CompareSmartText(*a, *b) < 0;
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MergeSortStable_Captions(benchmark::State &state)
{
    const std::vector<TRow> &rows = Rows(static_cast<std::size_t>(state.range(0)));
    std::vector<const std::u16string *> captions;
    for (const TRow &row : rows)
        captions.push_back(&row.size);
    for (auto _ : state) {
        state.PauseTiming();
        auto work = captions;
        state.ResumeTiming();
        qvb::MergeSortStable(
            work, [](const auto *a, const auto *b) { return qvb::CompareSmartText(*a, *b); },
            false);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Grid_AddLines)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_SortBySize)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid_AddAndSort)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(StdStableSort_Captions)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeSortStable_Captions)->Arg(100000)->Unit(benchmark::kMillisecond);

const bool kPairs = qvb::bench::ComparePair("Grid_SortBySize", "StdStableSort_Captions") &&
                    qvb::bench::ComparePair("MergeSortStable_Captions", "StdStableSort_Captions");

} // namespace
