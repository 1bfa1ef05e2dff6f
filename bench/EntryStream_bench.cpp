// Random access through the streaming entry reader: a 4 KiB read in the middle of a
// 100 MiB block-stream entry, against reading the whole entry (the peer). The read
// unpacks the one block that holds it, once the index of blocks is built (first read);
// the cold variant builds the index up to the middle on every read.
#include "BenchCorpus.h"
#include "archive/QVBArchive.h"
#include "archive/QVBEntryStream.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

constexpr std::int64_t kEntrySize = 100 << 20;
constexpr std::int64_t kReadSize = 4096;
constexpr std::int64_t kBlock = 32768; // docs/format.md, "Block stream"

// One archive in memory with a 100 MiB csFastest entry of corpus text.
struct TBigEntry
{
    std::unique_ptr<qvb::TBlockStringStream> bytes;
    std::unique_ptr<qvb::TQVBObject> archive;
};

TBigEntry *BigEntry(benchmark::State &state)
{
    static std::unique_ptr<TBigEntry> entry;
    if (entry)
        return entry.get();
    try {
        const std::string &text = qvb::bench::CorpusFile("text.bin");
        std::string data;
        data.reserve(kEntrySize);
        while (static_cast<std::int64_t>(data.size()) < kEntrySize)
            data.append(text, 0, std::min<std::size_t>(text.size(), kEntrySize - data.size()));
        auto made = std::make_unique<TBigEntry>();
        made->bytes = std::make_unique<qvb::TBlockStringStream>(1 << 24);
        {
            auto writer = qvb::TQVBObject::CreateNew(*made->bytes);
            qvb::TQVBFile *file = writer->Root()->CreateFile(u"big");
            file->SetCompressionStyle(qvb::csFastest);
            file->SetData(data);
        }
        made->archive = qvb::TQVBObject::Create(*made->bytes);
        entry = std::move(made);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
    return entry.get();
}

// A position in the middle half of the entry whose 4 KiB lie in one block.
std::int64_t MiddlePosition(std::mt19937 &random)
{
    const std::int64_t blocks = kEntrySize / kBlock;
    const std::int64_t block = blocks / 4 + static_cast<std::int64_t>(random() % (blocks / 2));
    return block * kBlock + static_cast<std::int64_t>(random() % (kBlock - kReadSize));
}

void EntryStream_Random4KiB(benchmark::State &state)
{
    TBigEntry *entry = BigEntry(state);
    if (entry == nullptr)
        return;
    qvb::TQVBEntryStream stream(*entry->archive->Root()->GetFiles(0));
    std::mt19937 random(1);
    char buffer[kReadSize];
    stream.Seek(MiddlePosition(random), qvb::soBeginning);
    stream.ReadBuffer(buffer, kReadSize); // builds the index
    const std::int64_t before = stream.BlocksUnpacked();
    for (auto _ : state) {
        stream.Seek(MiddlePosition(random), qvb::soBeginning);
        stream.ReadBuffer(buffer, kReadSize);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.counters["blocks_per_read"] = static_cast<double>(stream.BlocksUnpacked() - before) /
                                        static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kReadSize);
}

void EntryStream_Random4KiBColdIndex(benchmark::State &state)
{
    TBigEntry *entry = BigEntry(state);
    if (entry == nullptr)
        return;
    std::mt19937 random(1);
    char buffer[kReadSize];
    std::int64_t blocks = 0;
    for (auto _ : state) {
        qvb::TQVBEntryStream stream(*entry->archive->Root()->GetFiles(0));
        stream.Seek(MiddlePosition(random), qvb::soBeginning);
        stream.ReadBuffer(buffer, kReadSize);
        blocks += stream.BlocksUnpacked();
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.counters["blocks_per_read"] =
        static_cast<double>(blocks) / static_cast<double>(state.iterations());
}

// Where the whole entry goes: counted, not kept.
class TNullStream final : public qvb::TStream
{
public:
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *, std::int64_t count) override
    {
        FSize += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, qvb::TSeekOrigin) override { return FSize; }
    std::int64_t FSize = 0;
};

void EntryStream_WholeEntry(benchmark::State &state)
{
    TBigEntry *entry = BigEntry(state);
    if (entry == nullptr)
        return;
    for (auto _ : state) {
        TNullStream out;
        entry->archive->Root()->GetFiles(0)->ReadToStream(out);
        benchmark::DoNotOptimize(out.FSize);
    }
    state.SetBytesProcessed(state.iterations() * kEntrySize);
}

} // namespace

// The argument is the entry's size in MiB (the pairs compare runs of one size).
BENCHMARK(EntryStream_Random4KiB)->Arg(kEntrySize >> 20)->UseRealTime();
BENCHMARK(EntryStream_Random4KiBColdIndex)->Arg(kEntrySize >> 20)->UseRealTime();
BENCHMARK(EntryStream_WholeEntry)->Arg(kEntrySize >> 20)->UseRealTime();

static const bool kPairs =
    qvb::bench::ComparePair("EntryStream_Random4KiB", "EntryStream_WholeEntry") &&
    qvb::bench::ComparePair("EntryStream_Random4KiBColdIndex", "EntryStream_WholeEntry");
