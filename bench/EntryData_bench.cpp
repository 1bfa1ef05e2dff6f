// Archive entry writes and reads of the streamed styles on an 8 MiB slice of a corpus
// file, in memory. Peers: the block stream alone (what the entry layer adds: chunked
// reads under the read lock, progress relays) and, for enciphered entries, packing into
// memory and enciphering the whole string in one piece (what streaming the cipher saves).
#include "BenchCorpus.h"
#include "archive/QVBArchive.h"
#include "codecs/UBlockStream.h"
#include "codecs/URC5.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// 8 MiB per slice; substr keeps a shorter corpus file whole.
constexpr std::size_t kSliceSize = 8 << 20;
// One key for the writer and the reader of each archive, and for the whole-string peers, so every
// enciphered form comes from the same key.
const std::string kKey = "bench key";

// Keeps one slice per corpus name in a function-static map, loaded on first use. std::map
// references stay valid as other names are added, so callers can hold the returned reference
// across benchmarks.
const std::string &Slice(benchmark::State &state, const std::string &name)
{
    static std::map<std::string, std::string> slices;
    try {
        auto &slice = slices[name];
        if (slice.empty())
            slice = qvb::bench::CorpusFile(name).substr(0, kSliceSize);
        return slice;
    } catch (const std::exception &e) {
        // When the corpus cannot be loaded, the benchmark is marked skipped and its timed loop
        // never runs.
        state.SkipWithError(e.what());
    }
    // Returns the empty string that operator[] inserted above, so the caller still gets a valid
    // reference after a failure.
    return slices[name];
}

// Throughput always counts uncompressed slice bytes, so packed and enciphered variants compare on
// the same input. For example, 10 iterations of 8 MiB report 80 MiB.
void Finish(benchmark::State &state, std::size_t size)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Each iteration builds a new in-memory archive holding one entry, so archive creation is timed
// along with the entry's SetData.
void EntryWrite(benchmark::State &state, const std::string &file, qvb::TQVBCompressionStyle style)
{
    const std::string &data = Slice(state, file);
    for (auto _ : state) {
        qvb::TBlockStringStream stream;
        auto archive = qvb::TQVBObject::CreateNew(stream);
        // The key is set before the data is written, so an enciphered style has it when SetData
        // runs.
        archive->SetCryptKey(kKey);
        qvb::TQVBFile *entry = archive->Root()->CreateFile(u"x");
        entry->SetCompressionStyle(style);
        entry->SetData(data);
        benchmark::DoNotOptimize(entry->Size());
    }
    Finish(state, data.size());
}

void EntryRead(benchmark::State &state, const std::string &file, qvb::TQVBCompressionStyle style)
{
    const std::string &data = Slice(state, file);
    qvb::TBlockStringStream stream;
    {
        auto writer = qvb::TQVBObject::CreateNew(stream);
        writer->SetCryptKey(kKey);
        qvb::TQVBFile *entry = writer->Root()->CreateFile(u"x");
        entry->SetCompressionStyle(style);
        entry->SetData(data);
    }
    auto archive = qvb::TQVBObject::Create(stream);
    // The reader needs the same key to read back the RC5 entry.
    archive->SetCryptKey(kKey);
    for (auto _ : state) {
        // A fresh output stream each time, so every iteration decodes the whole entry from the
        // start.
        qvb::TBlockStringStream out;
        archive->Root()->GetFiles(0)->ReadToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
    Finish(state, data.size());
}

// Block-stream compression alone, into memory. The 8 MiB slice fits the 32-bit length that the
// read-only stream takes.
std::string Pack(const std::string &data)
{
    qvb::TReadOnlyStream source(data.data(), static_cast<std::int32_t>(data.size()));
    qvb::TBlockStringStream packed;
    qvb::CompressStream(source, packed);
    return packed.ToByteString();
}

void Entry_WriteFastest(benchmark::State &state, const std::string &file)
{
    EntryWrite(state, file, qvb::csFastest);
}

void Entry_WriteRC5(benchmark::State &state, const std::string &file)
{
    EntryWrite(state, file, qvb::csCryptRC5);
}

void Entry_ReadFastest(benchmark::State &state, const std::string &file)
{
    EntryRead(state, file, qvb::csFastest);
}

void Entry_ReadRC5(benchmark::State &state, const std::string &file)
{
    EntryRead(state, file, qvb::csCryptRC5);
}

void Plain_BlockStreamPack(benchmark::State &state, const std::string &file)
{
    const std::string &data = Slice(state, file);
    for (auto _ : state)
        benchmark::DoNotOptimize(Pack(data));
    Finish(state, data.size());
}

void Plain_BlockStreamUnpack(benchmark::State &state, const std::string &file)
{
    const std::string &data = Slice(state, file);
    // Packed once, outside the loop, so only unpacking is timed.
    const std::string packed = Pack(data);
    for (auto _ : state) {
        qvb::TReadOnlyStream source(packed.data(), static_cast<std::int32_t>(packed.size()));
        qvb::TBlockStringStream out;
        qvb::DeCompressStream(source, out);
        benchmark::DoNotOptimize(out.Size());
    }
    Finish(state, data.size());
}

void Whole_PackEncipher(benchmark::State &state, const std::string &file)
{
    const std::string &data = Slice(state, file);
    // Packs the slice, then enciphers the packed string in CBC mode in a single call. Both steps
    // are timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(qvb::RC5Encrypt(Pack(data), kKey, qvb::rmCBC));
    Finish(state, data.size());
}

void Whole_DecipherUnpack(benchmark::State &state, const std::string &file)
{
    const std::string &data = Slice(state, file);
    // Prepared outside the loop, so each iteration times deciphering the whole string and then
    // unpacking it.
    const std::string enciphered = qvb::RC5Encrypt(Pack(data), kKey, qvb::rmCBC);
    for (auto _ : state) {
        const std::string packed = qvb::RC5Decrypt(enciphered, kKey, qvb::rmCBC);
        qvb::TReadOnlyStream source(packed.data(), static_cast<std::int32_t>(packed.size()));
        qvb::TBlockStringStream out;
        qvb::DeCompressStream(source, out);
        benchmark::DoNotOptimize(out.Size());
    }
    Finish(state, data.size());
}

// Registers a function twice, once per corpus file, labelled text and comp. The second
// registration has no semicolon, so the macro's use supplies it.
#define QVB_ENTRY_BENCH(fn)                                                                        \
    BENCHMARK_CAPTURE(fn, text, std::string("text.bin"))                                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime();                                                                 \
    BENCHMARK_CAPTURE(fn, comp, std::string("comp.bin"))                                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MeasureProcessCPUTime()

QVB_ENTRY_BENCH(Entry_WriteFastest);
QVB_ENTRY_BENCH(Entry_ReadFastest);
QVB_ENTRY_BENCH(Entry_WriteRC5);
QVB_ENTRY_BENCH(Entry_ReadRC5);
QVB_ENTRY_BENCH(Plain_BlockStreamPack);
QVB_ENTRY_BENCH(Plain_BlockStreamUnpack);
QVB_ENTRY_BENCH(Whole_PackEncipher);
QVB_ENTRY_BENCH(Whole_DecipherUnpack);

// Each pair sets an entry-layer benchmark beside its peer. The flag is computed during static
// initialization, before the benchmarks run.
const bool kPairs = qvb::bench::ComparePair("Entry_WriteFastest", "Plain_BlockStreamPack") &&
                    qvb::bench::ComparePair("Entry_ReadFastest", "Plain_BlockStreamUnpack") &&
                    qvb::bench::ComparePair("Entry_WriteRC5", "Whole_PackEncipher") &&
                    qvb::bench::ComparePair("Entry_ReadRC5", "Whole_DecipherUnpack");

} // namespace
