// The worker pool with the application services, and ParallelFor over it.
#include "services/UWorkerPool.h"

#include "services/UCrashTools.h"
#include "services/UErrorLog.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

namespace qvb {

void StartWorkerPool()
{
    TWorkerThreadPool &pool = WorkerPool();
    pool.SetExceptionHandler([&pool] {
        if (std::exception_ptr error = pool.TakeLastException())
            HandleWorkerException(error);
    });
}

bool StopWorkerPool()
{
    TWorkerThreadPool &pool = WorkerPool();
    // The handler must not reach the pool object, which is destroyed at exit while a
    // worker may still be busy: what is raised from now on is collected and logged here.
    pool.SetExceptionHandler(nullptr);
    const bool ended = pool.Shutdown(TWorkerThreadPool::kShutdownBound);
    while (std::exception_ptr error = pool.TakeLastException())
        LogException(error, u"Raised by a worker job while the program was ending");
    return ended;
}

namespace {

using TClock = std::chrono::steady_clock;

// What the calling thread and the pool's helpers share. Indices are claimed one at a
// time from `next`; `active` counts the threads inside Work, so that once `stopped` is
// set the caller can wait for the calls already running.
struct TParallelFor
{
    TParallelFor(const std::function<void(int)> &workUnit, int first, int lastIndex)
        : unit(workUnit)
        , last(lastIndex)
        , next(first)
        , remaining(std::int64_t{lastIndex} - first + 1)
    {}

    const std::function<void(int)> unit;
    const std::int64_t last;
    std::atomic<std::int64_t> next;
    std::atomic<std::int64_t> remaining; ///< calls not yet ended
    std::atomic<int> active{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::exception_ptr firstError;

    void Notify()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
        }
        changed.notify_all();
    }

    // Runs calls until none is left, `stopped` is set or `deadline` has passed.
    void Work(std::optional<TClock::time_point> deadline)
    {
        active.fetch_add(1);
        for (;;) {
            if (stopped.load() || (deadline && TClock::now() >= *deadline))
                break;
            const std::int64_t index = next.fetch_add(1);
            if (index > last)
                break;
            try {
                unit(static_cast<int>(index));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!firstError)
                    firstError = std::current_exception();
            }
            if (remaining.fetch_sub(1) == 1)
                Notify();
        }
        if (active.fetch_sub(1) == 1 && stopped.load())
            Notify();
    }
};

} // namespace

bool ParallelFor(int first, int last, const std::function<void(int)> &workUnit, int timeOutMS)
{
    if (last < first)
        return true;
    std::optional<TClock::time_point> deadline;
    if (timeOutMS >= 0)
        deadline = TClock::now() + std::chrono::milliseconds(timeOutMS);

    auto state = std::make_shared<TParallelFor>(workUnit, first, last);
    TWorkerThreadPool &pool = WorkerPool();
    const std::int64_t helpers =
        std::min<std::int64_t>(state->remaining.load() - 1, pool.ThreadCount());
    for (std::int64_t i = 0; i < helpers; ++i)
        pool.QueueWork([state] { state->Work(std::nullopt); });
    state->Work(deadline);

    bool finished = false;
    // taken out of the shared state, so that the state, which a helper may be the last to
    // let go of, holds no reference to the exception the caller is given
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        const auto done = [&] { return state->remaining.load() == 0; };
        if (deadline)
            finished = state->changed.wait_until(lock, *deadline, done);
        else
            state->changed.wait(lock, done);
        if (deadline && !finished) {
            state->stopped = true;
            state->changed.wait(lock, [&] { return state->active.load() == 0; });
            finished = done();
        } else {
            finished = true;
        }
        error = std::move(state->firstError);
    }
    if (error)
        std::rethrow_exception(error);
    return finished;
}

} // namespace qvb
