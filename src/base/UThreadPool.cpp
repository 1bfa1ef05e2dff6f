// Worker pool and task groups. Workers are detached threads that share the pool's state
// through a shared pointer, so a worker still busy when the pool object goes away (after
// the bounded wait of Shutdown) touches only state it co-owns.
#include "base/UThreadPool.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

namespace qvb {

struct TWorkerPoolState
{
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workerEnded;
    std::deque<TWorkUnit> queue;
    int wanted = 0;  ///< workers asked for
    int running = 0; ///< worker threads that have not ended
    int leaving = 0; ///< workers asked to leave and not gone yet
    bool stopped = false;
    std::vector<std::exception_ptr> exceptions;
    std::function<void()> exceptionHandler;
};

namespace {

constexpr long kMaxRequestedThreads = 64;

thread_local const TWorkerPoolState *tCurrentPool = nullptr;

void CollectException(TWorkerPoolState &state, std::exception_ptr error)
{
    std::function<void()> handler;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.exceptions.push_back(std::move(error));
        handler = state.exceptionHandler;
    }
    if (handler) {
        try {
            handler();
        } catch (...) {
            // the handler reports errors; one of its own has nowhere to go
        }
    }
}

void WorkerLoop(const std::shared_ptr<TWorkerPoolState> &state)
{
    tCurrentPool = state.get();
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->workAvailable.wait(
            lock, [&] { return state->stopped || state->leaving > 0 || !state->queue.empty(); });
        if (state->leaving > 0) {
            --state->leaving;
            break;
        }
        if (state->stopped)
            break;
        TWorkUnit unit = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        try {
            unit();
        } catch (...) {
            CollectException(*state, std::current_exception());
        }
        unit = nullptr; // what the unit holds is released outside the lock
        lock.lock();
    }
    --state->running;
    state->workerEnded.notify_all();
}

// Starts or asks to leave workers until `threadCount` are wanted; the lock is held.
void ResizeLocked(const std::shared_ptr<TWorkerPoolState> &state, int threadCount)
{
    threadCount = std::max(threadCount, 0);
    while (state->wanted < threadCount) {
        if (state->leaving > 0) {
            --state->leaving; // one about to leave stays instead
        } else {
            std::thread([state] { WorkerLoop(state); }).detach();
            ++state->running;
        }
        ++state->wanted;
    }
    if (state->wanted > threadCount) {
        state->leaving += state->wanted - threadCount;
        state->wanted = threadCount;
        state->workAvailable.notify_all();
    }
}

} // namespace

TWorkerThreadPool::TWorkerThreadPool(int threadCount)
    : FState(std::make_shared<TWorkerPoolState>())
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    ResizeLocked(FState, threadCount);
}

TWorkerThreadPool::~TWorkerThreadPool()
{
    bool stopped = false;
    {
        const std::lock_guard<std::mutex> lock(FState->mutex);
        stopped = FState->stopped;
    }
    if (!stopped)
        Shutdown();
}

void TWorkerThreadPool::QueueWork(TWorkUnit unit)
{
    {
        const std::lock_guard<std::mutex> lock(FState->mutex);
        if (FState->stopped)
            return; // `unit` is released on return, outside the lock
        FState->queue.push_back(std::move(unit));
    }
    FState->workAvailable.notify_one();
}

void TWorkerThreadPool::SetThreadCount(int threadCount)
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    if (!FState->stopped)
        ResizeLocked(FState, threadCount);
}

int TWorkerThreadPool::ThreadCount() const
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->wanted;
}

bool TWorkerThreadPool::IsWorkerThread() const
{
    return tCurrentPool == FState.get();
}

void TWorkerThreadPool::SetExceptionHandler(std::function<void()> handler)
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    FState->exceptionHandler = std::move(handler);
}

std::exception_ptr TWorkerThreadPool::TakeLastException()
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    if (FState->exceptions.empty())
        return nullptr;
    std::exception_ptr last = std::move(FState->exceptions.back());
    FState->exceptions.pop_back();
    return last;
}

bool TWorkerThreadPool::Shutdown(std::chrono::milliseconds bound)
{
    std::deque<TWorkUnit> dropped; // released after the lock
    std::unique_lock<std::mutex> lock(FState->mutex);
    // a worker that shuts its own pool down cannot wait for itself
    const int self = IsWorkerThread() ? 1 : 0;
    if (!FState->stopped) {
        FState->stopped = true;
        FState->wanted = 0;
        dropped.swap(FState->queue);
        FState->workAvailable.notify_all();
    }
    const bool ended =
        FState->workerEnded.wait_for(lock, bound, [&] { return FState->running <= self; });
    lock.unlock();
    return ended;
}

int RequestedThreadCount()
{
    const char *text = std::getenv("QVB_THREADS");
    if (text == nullptr)
        return 0;
    char *end = nullptr;
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || count < 1 || count > kMaxRequestedThreads)
        return 0;
    return static_cast<int>(count);
}

TWorkerThreadPool *PackingPool()
{
    static const bool callerAlone = RequestedThreadCount() == 1;
    return callerAlone ? nullptr : &WorkerPool();
}

int DefaultWorkerCount()
{
    if (const int requested = RequestedThreadCount(); requested >= 2)
        return requested;
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = std::max(CPU_COUNT(&set), 1);
    else
        processors = std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
    return std::clamp(processors, 2, 4);
}

TWorkerThreadPool &WorkerPool()
{
    static TWorkerThreadPool pool(DefaultWorkerCount());
    return pool;
}

// ---- task groups

struct TTaskGroup::TState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TWorkUnit> pending;
    int running = 0;
    std::exception_ptr firstError;

    // Runs the oldest pending task, if any, on this thread.
    bool RunOne()
    {
        TWorkUnit task;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (pending.empty())
                return false;
            task = std::move(pending.front());
            pending.pop_front();
            ++running;
        }
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        task = nullptr; // released before the owner may leave its scope
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (error && !firstError)
                firstError = std::move(error);
            --running;
        }
        changed.notify_all();
        return true;
    }

    // Runs pending tasks here or waits for the running ones until `ready` (under the lock).
    template <class TReady> void WaitUntil(const TReady &ready)
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (ready())
                    return;
                if (pending.empty()) {
                    // what is missing is being done by a worker
                    assert(running > 0 && "waiting for a task group with nothing to do");
                    if (running == 0)
                        return;
                    changed.wait(lock, [&] { return ready() || !pending.empty() || running == 0; });
                    continue;
                }
            }
            RunOne();
        }
    }
};

TTaskGroup::TTaskGroup(TWorkerThreadPool &pool)
    : TTaskGroup(&pool)
{}

TTaskGroup::TTaskGroup(TWorkerThreadPool *pool)
    : FPool(pool)
    , FState(std::make_shared<TState>())
{}

TTaskGroup::~TTaskGroup()
{
    Cancel();
    FState->WaitUntil([this] { return FState->running == 0; });
}

void TTaskGroup::Run(TWorkUnit task)
{
    {
        const std::lock_guard<std::mutex> lock(FState->mutex);
        FState->pending.push_back(std::move(task));
    }
    // The worker runs whatever task of the group is oldest then, or nothing when the
    // owner has run them all already.
    if (FPool != nullptr)
        FPool->QueueWork([state = FState] { state->RunOne(); });
}

void TTaskGroup::WaitUntil(const std::function<bool()> &ready)
{
    FState->WaitUntil(ready);
}

void TTaskGroup::Wait()
{
    FState->WaitUntil([this] { return FState->pending.empty() && FState->running == 0; });
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(FState->mutex);
        error = std::exchange(FState->firstError, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void TTaskGroup::Cancel()
{
    std::deque<TWorkUnit> dropped;
    const std::lock_guard<std::mutex> lock(FState->mutex);
    dropped.swap(FState->pending);
}

} // namespace qvb
