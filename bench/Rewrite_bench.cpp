// Changing an archive of the corpus's tree/ with qvb (deleting one entry, adding one small
// file) against its peer: copying the archive file with cp. Both run as processes, so only
// the wall-clock times compare (the CPU times are the benchmark's own).
#include "BenchCorpus.h"
#include "archive/QVBArchive.h"

#include <benchmark/benchmark.h>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ; // NOLINT(readability-redundant-declaration): posix_spawn's environment

namespace {

namespace fs = std::filesystem;

std::string BinDir()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find the benchmark program");
    return fs::path(std::string(path, static_cast<std::size_t>(length))).parent_path().string();
}

struct TTreeArchive
{
    std::string folder;   ///< where the benchmark's files are
    std::string pristine; ///< the archive of tree/, never changed
    std::string entry;    ///< a file from the middle of its data, "/" between names
};

void FindMiddleEntry(const qvb::TQVBDirectory &directory, std::int64_t middle,
                     const qvb::TQVBFile *&best)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const qvb::TQVBFile *file = directory.GetFiles(i);
        if (best == nullptr ||
            std::llabs(file->Offset() - middle) < std::llabs(best->Offset() - middle))
            best = file;
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        FindMiddleEntry(*directory.GetDirectories(i), middle, best);
}

/// The archive of the corpus's tree/ (automatic style), made once per run.
const TTreeArchive &TreeArchive()
{
    static TTreeArchive tree;
    if (!tree.pristine.empty())
        return tree;
    tree.folder = (fs::temp_directory_path() / "qvb-bench-rewrite").string();
    fs::create_directories(tree.folder);
    tree.pristine = tree.folder + "/tree.qvb";
    if (!fs::exists(tree.pristine)) {
        auto archive = qvb::TQVBObject::CreateNew(tree.pristine);
        archive->Root()->StoreSystemDirectory(qvb::bench::CorpusDir() + "/tree", {},
                                              qvb::sdoRecurse, {}, qvb::csAutomatic, {});
        archive->Finish();
    }
    const auto archive = qvb::TQVBObject::Create(tree.pristine);
    const qvb::TQVBFile *middle = nullptr;
    FindMiddleEntry(*archive->Root(), static_cast<std::int64_t>(fs::file_size(tree.pristine) / 2),
                    middle);
    if (middle == nullptr)
        throw std::runtime_error("the corpus's tree/ holds no file");
    std::u16string path = middle->Parent()->FullPath() + u"/" + middle->Name();
    for (char16_t &c : path)
        if (c == u'\\')
            c = u'/';
    for (const char16_t c : path)
        tree.entry += static_cast<char>(c); // the corpus's names are ASCII
    std::ofstream(tree.folder + "/small.txt") << "a small file added to the archive\n";
    return tree;
}

bool Run(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && ::waitpid(pid, &status, 0) == pid && status == 0;
}

void Rewrite_DeleteOne_Process(benchmark::State &state)
{
    const TTreeArchive &tree = TreeArchive();
    const std::string work = tree.folder + "/work.qvb";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(tree.pristine, work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (!Run({BinDir() + "/qvb", "delete", work, tree.entry})) {
            state.SkipWithError("qvb delete failed");
            break;
        }
    }
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(tree.pristine)) / (1 << 20);
}

void Rewrite_AddSmall_Process(benchmark::State &state)
{
    const TTreeArchive &tree = TreeArchive();
    const std::string work = tree.folder + "/work.qvb";
    fs::copy_file(tree.pristine, work, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        // replaced in each run: the archive keeps its size
        if (!Run({BinDir() + "/qvb", "add", work, tree.folder + "/small.txt", "--replace"})) {
            state.SkipWithError("qvb add failed");
            break;
        }
    }
}

void Cp_Archive_Process(benchmark::State &state)
{
    const TTreeArchive &tree = TreeArchive();
    for (auto _ : state)
        if (!Run({"cp", tree.pristine, tree.folder + "/copy.qvb"})) {
            state.SkipWithError("cp failed");
            break;
        }
}

} // namespace

// The argument is the number of entries changed (one), which the ratio table pairs by.
BENCHMARK(Rewrite_DeleteOne_Process)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rewrite_AddSmall_Process)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cp_Archive_Process)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
const bool kPairs = qvb::bench::ComparePair("Rewrite_DeleteOne_Process", "Cp_Archive_Process") &&
                    qvb::bench::ComparePair("Rewrite_AddSmall_Process", "Cp_Archive_Process");
} // namespace
