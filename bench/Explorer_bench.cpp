// The explorer on a huge folder: opening an archive whose root holds 100 000 files and
// filling the tree and the list grid's model as the window does, beside `qvb list` of the
// same archive (the qvb program, run in the same benchmark run); and sorting that list by
// its size column; finding entries by name across an archive of 100 000 entries in
// folders, beside `qvb list` of that archive. Wall-clock times.
#include "BenchCorpus.h"
#include "app/UArchiveSearch.h"
#include "app/UExplorer.h"
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "ui/CIVirtualGridModel.h"

#include <benchmark/benchmark.h>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

/// The window's side as the Qt window fills it: tree nodes kept, list lines added to a
/// list grid model with the explorer's four columns.
class TBenchView final : public qvb::IExplorerView
{
public:
    TBenchView()
    {
        for (int i = 0; i < 4; ++i)
            grid.Columns().Add();
    }
    qvb::TIVirtualGridModel grid;
    std::vector<std::int64_t> nodes;
    qvb::TTreeNodeId selected = qvb::kNoTreeNode;
    qvb::TExplorer *explorer = nullptr;

    void TreeBeginUpdate() override {}
    void TreeEndUpdate() override {}
    void TreeClear() override
    {
        nodes.clear();
        selected = qvb::kNoTreeNode;
    }
    qvb::TTreeNodeId TreeAddNode(qvb::TTreeNodeId /*parent*/, const std::u16string & /*text*/,
                                 std::int64_t data, int /*image*/, int /*selectedImage*/) override
    {
        nodes.push_back(data);
        return static_cast<qvb::TTreeNodeId>(nodes.size() - 1);
    }
    void TreeExpand(qvb::TTreeNodeId /*node*/) override {}
    qvb::TTreeNodeId TreeTopItem() const override { return nodes.empty() ? qvb::kNoTreeNode : 0; }
    qvb::TTreeNodeId TreeSelected() const override { return selected; }
    std::int64_t TreeNodeData(qvb::TTreeNodeId node) const override
    {
        return nodes.at(static_cast<std::size_t>(node));
    }
    void TreeSelect(qvb::TTreeNodeId node) override
    {
        selected = node;
        explorer->TVTreeChange();
    }
    void ListBeginUpdate() override { grid.BeginUpdate(); }
    void ListEndUpdate() override { grid.EndUpdate(); }
    void ListClear() override { grid.Clear(); }
    void ListAddLine(const qvb::TExplorerListLine &line) override
    {
        qvb::TIVirtualGridLine &added = grid.Lines().Add();
        for (int i = 0; i < 4; ++i)
            if (!line.cells[i].empty())
                added.SetCellCaption(i, line.cells[i]);
        added.SetCellImageIndex(0, line.imageIndex);
        added.SetCellData(0, line.data);
    }
    std::optional<std::int64_t> ListSelectedData() const override { return std::nullopt; }
    void SetStatusText(qvb::TStatusPanel /*panel*/, const std::u16string & /*text*/) override {}
    void SetCaption(const std::u16string &text) override { caption = text; }
    std::u16string Caption() const override { return caption; }
    void SetBusyCursor(bool /*busy*/) override {}
    void SetExportEnabled(bool /*enabled*/) override {}
    void SetWorking(bool /*working*/) override {}
    void Terminate() override {}
    std::optional<std::string> RunOpenDialog() override { return std::nullopt; }
    std::optional<std::string> RunSaveDialog() override { return std::nullopt; }
    std::optional<std::string> RunFolderPicker() override { return std::nullopt; }
    void PresetOpenDialog(const std::string & /*f*/, const std::string & /*d*/) override {}
    void PresetSaveDialog(const std::string & /*f*/, const std::string & /*d*/) override {}
    void PresetFolderPicker(const std::string & /*selection*/) override {}
    std::u16string InputBox(const std::u16string & /*t*/, const std::u16string & /*p*/,
                            const std::u16string &defaultText) override
    {
        return defaultText;
    }
    void ShowErrorMessage(const std::u16string & /*text*/) override
    {
        throw std::runtime_error("the benchmark archive did not open");
    }
    void ShowInformationMessage(const std::u16string & /*text*/) override {}
    void ShowTextViewer(const std::u16string & /*c*/, const std::string & /*b*/) override {}
    void ShowPhotoViewer(const std::string & /*b*/, const std::u16string & /*n*/,
                         const std::u16string & /*s*/) override
    {}
    void AttachPositionStore(const std::string & /*iniFileName*/) override {}
    void PostToInterfaceThread(std::function<void()> work) override { work(); }

private:
    std::u16string caption;
};

std::string BinDir()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find the benchmark program");
    return std::filesystem::path(std::string(path, static_cast<std::size_t>(length)))
        .parent_path()
        .string();
}

/// An archive file whose root holds `count` small files of varied sizes, made once.
const std::string &HugeFolderArchive(std::int64_t count)
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() /
            ("qvb-bench-folder" + std::to_string(count) + ".qvb"))
               .string();
    auto archive = qvb::TQVBObject::CreateNew(path);
    qvb::TQVBDirectory *root = archive->Root();
    std::string data;
    for (std::int64_t i = 0; i < count; ++i) {
        data.assign(static_cast<std::size_t>((i * 7919) % 3000), static_cast<char>('a' + i % 26));
        qvb::TQVBFile *file =
            root->CreateFile(u"file" + qvb::Utf8ToUtf16(std::to_string(i)) + u".txt");
        file->SetCompressionStyle(i % 3 == 0 ? qvb::csNoCompression : qvb::csFastest);
        file->SetData(data);
    }
    archive->Finish();
    return path;
}

// A window that has just started opens the archive: what is freed afterwards (the tree,
// the list, the archive) is left out of the time, as `qvb list` ends without freeing.
void Explorer_OpenAndFill(benchmark::State &state)
{
    const std::string &archive = HugeFolderArchive(state.range(0));
    for (auto _ : state) {
        auto view = std::make_unique<TBenchView>();
        auto explorer = std::make_unique<qvb::TExplorer>(*view, BinDir() + "/qvbexplorer");
        view->explorer = explorer.get();
        explorer->OpenFile(archive);
        benchmark::DoNotOptimize(view->grid.RowCount());
        state.PauseTiming();
        if (view->grid.RowCount() != state.range(0))
            state.SkipWithError("the list does not hold every file");
        explorer.reset();
        view.reset();
        ::malloc_trim(0); // the allocator tidies what was freed now, not in the next run
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The share of the archive itself: opening it and reading its directory, nothing shown.
void Explorer_OpenArchiveOnly(benchmark::State &state)
{
    const std::string &archive = HugeFolderArchive(state.range(0));
    for (auto _ : state) {
        auto opened = qvb::TQVBObject::Create(archive);
        benchmark::DoNotOptimize(opened->Root()->FileCount());
        state.PauseTiming();
        opened.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/// An archive file of `count` entries: folders of 1000 files each, with names of varied
/// lengths and cases, sizes up to 3000 bytes; made once.
const std::string &TreeArchive(std::int64_t count)
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() /
            ("qvb-bench-tree" + std::to_string(count) + ".qvb"))
               .string();
    auto archive = qvb::TQVBObject::CreateNew(path);
    qvb::TQVBDirectory *folder = nullptr;
    std::string data;
    const char16_t *const kinds[] = {u".txt", u".PNG", u".html", u".dat"};
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            folder = archive->Root()->CreateDirectory(u"Folder " +
                                                      qvb::Utf8ToUtf16(std::to_string(i / 1000)));
            ++i; // the folder counts as an entry
        }
        data.assign(static_cast<std::size_t>((i * 7919) % 3000), static_cast<char>('a' + i % 26));
        qvb::TQVBFile *file =
            folder->CreateFile((i % 2 == 0 ? u"Report-" : u"picture_") +
                               qvb::Utf8ToUtf16(std::to_string(i)) + kinds[i % 4]);
        file->SetCompressionStyle(i % 3 == 0 ? qvb::csNoCompression : qvb::csFastest);
        file->SetData(data);
    }
    archive->Finish();
    return path;
}

/// Runs `qvb list ARCHIVE` with its output thrown away; false when it failed.
bool RunQvbList(const std::string &archive)
{
    const std::string qvb = BinDir() + "/qvb";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char *const argv[] = {const_cast<char *>(qvb.c_str()), const_cast<char *>("list"),
                          const_cast<char *>(archive.c_str()), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, qvb.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && ::waitpid(pid, &status, 0) == pid && status == 0;
}

// Find in archive on the open archive, as the window runs it: a mask over every name of
// every folder, with the results and their folder paths made.
void Explorer_FindInArchive(benchmark::State &state)
{
    const std::string &path = TreeArchive(state.range(0));
    const auto archive = qvb::TQVBObject::Create(path);
    std::size_t found = 0;
    for (auto _ : state) {
        const qvb::TNamePattern pattern(u"report-*7.txt;*9.png");
        const qvb::TFindResults results = qvb::FindEntries(*archive->Root(), pattern);
        found = results.entries.size();
        benchmark::DoNotOptimize(results.folderPaths.data());
    }
    if (found == 0)
        state.SkipWithError("the find found nothing");
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void QvbList_Tree(benchmark::State &state)
{
    const std::string &archive = TreeArchive(state.range(0));
    for (auto _ : state) {
        if (!RunQvbList(archive)) {
            state.SkipWithError("qvb list failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void QvbList_Process(benchmark::State &state)
{
    const std::string &archive = HugeFolderArchive(state.range(0));
    const std::string qvb = BinDir() + "/qvb";
    double childCpuMs = 0; // the process's own CPU time, which the benchmark cannot see
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char *const argv[] = {const_cast<char *>(qvb.c_str()), const_cast<char *>("list"),
                              const_cast<char *>(archive.c_str()), nullptr};
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, qvb.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (failed != 0 || ::wait4(pid, &status, 0, &usage) != pid || status != 0) {
            state.SkipWithError("qvb list failed");
            break;
        }
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    state.counters["qvb_cpu_ms"] =
        benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Explorer_SortBySize(benchmark::State &state)
{
    const std::string &archive = HugeFolderArchive(state.range(0));
    TBenchView view;
    qvb::TExplorer explorer(view, BinDir() + "/qvbexplorer");
    view.explorer = &explorer;
    explorer.OpenFile(archive);
    std::vector<qvb::TIVirtualGridLine *> inserted;
    for (qvb::TIVirtualGridLine *line = view.grid.Lines().First(); line; line = line->NextLine())
        inserted.push_back(line);
    for (auto _ : state) {
        state.PauseTiming();
        view.grid.Lines().Reorder(inserted); // every run sorts the list as it was filled
        state.ResumeTiming();
        view.grid.Sort(1, qvb::sdAscending);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Explorer_OpenAndFill)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Explorer_OpenArchiveOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QvbList_Process)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Explorer_SortBySize)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Explorer_FindInArchive)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QvbList_Tree)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
const bool kPairs = qvb::bench::ComparePair("Explorer_OpenAndFill", "QvbList_Process") &&
                    qvb::bench::ComparePair("Explorer_FindInArchive", "QvbList_Tree");
} // namespace
