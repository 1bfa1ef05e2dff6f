// Threads of their own that run one job each.
#include "services/UFutures.h"

#include "services/UCrashTools.h"

#include <thread>

namespace qvb {

namespace {

struct TImmediateThreads
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// Never destroyed: a thread may still end after the process's static objects are gone.
TImmediateThreads &ImmediateThreads()
{
    static auto *threads = new TImmediateThreads;
    return *threads;
}

void RunJob(TWorkUnit &job)
{
    try {
        job();
    } catch (...) {
        HandleWorkerException(std::current_exception());
    }
    job = nullptr; // released before the thread counts as ended
}

} // namespace

void TAsyncImmediateThread::Start(TWorkUnit job)
{
    TImmediateThreads &threads = ImmediateThreads();
    {
        const std::lock_guard<std::mutex> lock(threads.mutex);
        ++threads.running;
    }
    try {
        std::thread([job = std::move(job), &threads]() mutable {
            RunJob(job);
            const std::lock_guard<std::mutex> lock(threads.mutex);
            --threads.running;
            threads.ended.notify_all();
        }).detach();
    } catch (...) {
        const std::lock_guard<std::mutex> lock(threads.mutex);
        --threads.running;
        throw;
    }
}

int TAsyncImmediateThread::RunningCount()
{
    TImmediateThreads &threads = ImmediateThreads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    return threads.running;
}

bool TAsyncImmediateThread::WaitForAll(std::chrono::milliseconds bound)
{
    TImmediateThreads &threads = ImmediateThreads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    return threads.ended.wait_for(lock, bound, [&] { return threads.running == 0; });
}

} // namespace qvb
