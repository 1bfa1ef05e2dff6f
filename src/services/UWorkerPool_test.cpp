// The process's pool as the services run it: exceptions of jobs reach the application's
// exception handler on the interface thread, and exit waits for busy workers at most
// 500 ms. The services start once per process, so the whole life is one test.
#include "base/UExceptions.h"
#include "services/UCrashTools.h"
#include "services/UFileUtils.h"
#include "services/UStartup.h"
#include "services/UWorkerPool.h"
#include "testsupport/UTestGate.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// The interface thread's queue: the test's own thread runs what is handed to it.
class TInterfaceQueue
{
public:
    void Post(std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FWork.push_back(std::move(work));
        }
        FChanged.notify_all();
    }
    /// Runs the next piece of work on this thread; false when none came within `bound`.
    bool RunNext(std::chrono::milliseconds bound)
    {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            if (!FChanged.wait_for(lock, bound, [&] { return !FWork.empty(); }))
                return false;
            work = std::move(FWork.front());
            FWork.pop_front();
        }
        work();
        return true;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FWork;
};

TEST(WorkerPoolThreads, JobExceptionsReachTheInterfaceThreadAndExitWaitsAtMostTheBound)
{
    const fs::path dir = fs::temp_directory_path() / ("qvb-pool-" + std::to_string(::getpid()));
    fs::create_directories(dir / "xdg/Velmora");
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "bin");
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ::setenv("QVB_MACHINE_INI", (dir / "machine.ini").c_str(), 1);
    std::ofstream(dir / "xdg/Velmora/QVBExplorer.ini")
        << "[Error.log]\r\nPath=" << (dir / "tmp").string() << "\r\n";
    const std::string exe = (dir / "bin/qvbexplorer").string();
    std::ofstream(exe) << "exe";

    TInterfaceQueue interfaceThread;
    std::mutex mutex;
    std::vector<TCrashReportRequest> shown;
    std::vector<std::thread::id> shownOn;
    std::vector<int> exitCodes;
    SetProcessTerminator([&](int code) {
        const std::lock_guard<std::mutex> lock(mutex);
        exitCodes.push_back(code);
    });
    TApplicationServicesHooks hooks; // no pool hooks: the services' own pool start and stop
    hooks.crashReportWindow = [&](const TCrashReportRequest &request) {
        const std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(request);
        shownOn.push_back(std::this_thread::get_id());
    };
    hooks.interfaceThreadDispatcher = [&](std::function<void()> work) {
        interfaceThread.Post(std::move(work));
    };
    StartApplicationServices(hooks, exe);

    WorkerPool().QueueWork([] { throw EConvertError("job failed on a worker"); });
    ASSERT_TRUE(interfaceThread.RunNext(5s));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, u"job failed on a worker");
        EXPECT_EQ(shown[0].className, u"EConvertError");
        EXPECT_EQ(shownOn[0], std::this_thread::get_id()) << "shown on the interface thread";
        EXPECT_TRUE(fs::exists(shown[0].reportFileName));
        EXPECT_EQ(exitCodes, std::vector<int>{kCrashExitCode});
    }

    // Exit with every worker busy: one fails within the bound, the others outlast it, and
    // a job still queued never starts.
    const int workers = WorkerPool().ThreadCount();
    TGate gate;
    std::atomic<int> started{0};
    std::atomic<bool> queuedRan{false};
    WorkerPool().QueueWork([&] {
        ++started;
        std::this_thread::sleep_for(100ms);
        throw EConvertError("failed while the program was ending");
    });
    for (int i = 1; i < workers; ++i)
        WorkerPool().QueueWork([&] {
            ++started;
            gate.Wait();
        });
    WorkerPool().QueueWork([&] { queuedRan = true; });
    while (started.load() < workers)
        std::this_thread::sleep_for(1ms);

    const TClock::time_point stop = TClock::now();
    StopApplicationServices();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - stop).count();
    EXPECT_GE(waited, 450);
    EXPECT_LT(waited, 2000);
    gate.Open();

    EXPECT_FALSE(interfaceThread.RunNext(200ms)) << "nothing is shown while ending";
    const std::string log = ReadFileBytes((dir / "tmp/error.log").string());
    EXPECT_NE(log.find("failed while the program was ending"), std::string::npos) << log;
    EXPECT_FALSE(queuedRan);

    // with the pool stopped, ParallelFor still does everything, on the calling thread
    std::atomic<int> calls{0};
    EXPECT_TRUE(ParallelFor(1, 50, [&](int) { ++calls; }));
    EXPECT_EQ(calls.load(), 50);

    SetProcessTerminator(nullptr);
    // the workers left behind end once the gate is open (a later Shutdown waits again)
    EXPECT_TRUE(WorkerPool().Shutdown(5000ms));
    fs::remove_all(dir);
}

} // namespace
} // namespace qvb
