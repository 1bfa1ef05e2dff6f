// The process's worker threads: one pool (WorkerPool) that every layer queues work on, and
// task groups that wait for their own tasks and run them on the waiting thread when no
// worker has taken them yet, so waiting inside a task never deadlocks.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qvb {

/// A unit of work: a procedure without arguments.
using TWorkUnit = std::function<void()>;

struct TWorkerPoolState;

/// A set of worker threads taking work units from one queue, first in first out.
/// Exceptions that escape a work unit are collected (TakeLastException) and announced
/// to the exception handler, never lost and never thrown on the worker.
class TWorkerThreadPool
{
public:
    /// Starts `threadCount` workers (0 or more).
    explicit TWorkerThreadPool(int threadCount);
    TWorkerThreadPool(const TWorkerThreadPool &) = delete;
    TWorkerThreadPool &operator=(const TWorkerThreadPool &) = delete;
    /// Shuts down with the default bound (kShutdownBound) unless Shutdown was called.
    ~TWorkerThreadPool();

    static constexpr std::chrono::milliseconds kShutdownBound{500};

    /// Queues `unit`. After Shutdown the unit is dropped.
    void QueueWork(TWorkUnit unit);
    /// Grows or shrinks to `threadCount` workers. A worker asked to leave finishes the
    /// unit it runs first.
    void SetThreadCount(int threadCount);
    /// The number of workers asked for (those leaving not counted).
    int ThreadCount() const;
    /// True on one of this pool's workers.
    bool IsWorkerThread() const;

    /// Called on the worker after an exception of a work unit has been collected (the
    /// services hand it to the interface thread from there). Set it before queuing work.
    void SetExceptionHandler(std::function<void()> handler);
    /// Takes the most recently collected exception out of the list; null when none.
    std::exception_ptr TakeLastException();

    /// Stops: queued units that no worker has started are dropped, and the workers are
    /// waited for at most `bound` (the units they run finish first). Returns true when
    /// every worker has ended; workers still busy after the bound are left to end on
    /// their own and touch nothing of the pool object. A later call waits again.
    bool Shutdown(std::chrono::milliseconds bound = kShutdownBound);

private:
    std::shared_ptr<TWorkerPoolState> FState;
};

/// Number of workers of the process's pool: the processors this process may run on,
/// at least 2 and at most 4; or the number the environment variable QVB_THREADS gives,
/// when it is 2 to 64.
int DefaultWorkerCount();

/// The threads that QVB_THREADS asks for (1 to 64), or 0 when it is unset or not such a
/// number.
int RequestedThreadCount();

/// The pool that packs and unpacks blocks and files: the process's pool, or null (the
/// calling thread alone) when QVB_THREADS is 1.
TWorkerThreadPool *PackingPool();

/// The process's worker pool, created on first use with DefaultWorkerCount() threads
/// and shut down (bounded wait) at exit.
TWorkerThreadPool &WorkerPool();

/// Tasks queued on a pool that one thread waits for. A task not yet started when the
/// owner waits is run by the owner itself, so a group works even when every worker is
/// busy (or is itself waiting on a group). The destructor drops tasks not yet started
/// and waits for running ones: nothing a task uses outlives the group's scope.
class TTaskGroup
{
public:
    explicit TTaskGroup(TWorkerThreadPool &pool);
    /// A group on `pool`; with null, every task runs on the thread that waits.
    explicit TTaskGroup(TWorkerThreadPool *pool);
    TTaskGroup(const TTaskGroup &) = delete;
    TTaskGroup &operator=(const TTaskGroup &) = delete;
    ~TTaskGroup();

    /// Queues `task`. An exception it raises is kept and raised again by Wait.
    void Run(TWorkUnit task);
    /// Runs tasks of this group on the calling thread or waits for the workers until
    /// `ready()` is true. `ready` is checked after every task that ends, so a task's
    /// last store (an atomic flag set with release order) is seen here.
    void WaitUntil(const std::function<bool()> &ready);
    /// Waits until every task has ended; raises the first exception a task raised.
    void Wait();
    /// Drops the tasks not yet started.
    void Cancel();

private:
    struct TState;

    TWorkerThreadPool *FPool;
    std::shared_ptr<TState> FState;
};

} // namespace qvb
