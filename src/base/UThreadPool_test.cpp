/*
 * Tests of the worker pool and task groups declared in UThreadPool.h: queued units run on the
 * pool's own workers, escaping exceptions are collected newest first, the pool resizes and shuts
 * down within a bound, and QVB_THREADS is read as documented. The task-group tests check that the
 * waiting thread runs tasks no worker took, so nested groups finish with one worker and a group
 * without a pool runs everything on the waiting thread. Several tests park a worker at a TGate and
 * wait until it is parked, so the state they check is reached by that handshake rather than by
 * timing.
 */
#include "base/UThreadPool.h"
#include "testsupport/UTestGate.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qvb {
namespace {

// Rethrows a collected exception to read its message; only std::exception types are caught, so
// anything else escapes and fails the test.
std::string MessageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    }
}

// Turns what Wait raises into its message, or "no error" when Wait returns normally, so two
// successive waits can be compared as strings.
std::string WaitError(TTaskGroup &group)
{
    try {
        group.Wait();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

TEST(WorkerPoolThreads, RunsEveryUnitOnItsWorkers)
{
    TWorkerThreadPool pool(3);
    EXPECT_EQ(pool.ThreadCount(), 3);
    EXPECT_FALSE(pool.IsWorkerThread());
    std::atomic<int> done{0};
    std::atomic<int> onWorkers{0};
    // 200 units for three workers, so each worker takes many; IsWorkerThread is checked from
    // inside each unit.
    for (int i = 0; i < 200; ++i)
        pool.QueueWork([&] {
            onWorkers += pool.IsWorkerThread() ? 1 : 0;
            ++done;
        });
    // Spins until every unit has run before shutting down, because Shutdown drops units no worker
    // has started and the counts would fall short.
    while (done < 200)
        std::this_thread::yield();
    EXPECT_TRUE(pool.Shutdown(std::chrono::seconds(30)));
    EXPECT_EQ(onWorkers, 200);
}

TEST(WorkerPoolThreads, CollectsExceptionsMostRecentFirst)
{
    TWorkerThreadPool pool(1); // one worker: the units run in the order queued
    std::atomic<int> announced{0};
    pool.SetExceptionHandler([&] { ++announced; });
    TGate gate;
    pool.QueueWork([] { throw std::runtime_error("first"); });
    pool.QueueWork([] { throw std::runtime_error("second"); });
    // The third unit parks the only worker, so once it waits both throwing units have already run
    // and been announced, in queue order.
    pool.QueueWork([&] { gate.Wait(); });
    gate.WaitForWaiters(1);
    EXPECT_EQ(announced, 2);
    // TakeLastException takes from the newest end: "second", then "first", then null once the list
    // is empty.
    EXPECT_EQ(MessageOf(pool.TakeLastException()), "second");
    EXPECT_EQ(MessageOf(pool.TakeLastException()), "first");
    EXPECT_EQ(pool.TakeLastException(), nullptr);
    // Frees the parked worker so the destructor's bounded shutdown finds it idle.
    gate.Open();
}

TEST(WorkerPoolThreads, GrowsAndShrinks)
{
    // With zero workers this first unit only sits in the queue; it runs once SetThreadCount(4)
    // starts workers, giving the 1 in the later total of 51.
    TWorkerThreadPool pool(0);
    std::atomic<int> done{0};
    pool.QueueWork([&] { ++done; });
    pool.SetThreadCount(4);
    EXPECT_EQ(pool.ThreadCount(), 4);

    // four units each hold a worker at the gate: all four workers exist
    TGate gate;
    for (int i = 0; i < 4; ++i)
        pool.QueueWork([&] { gate.Wait(); });
    gate.WaitForWaiters(4);
    // Shrinking while all four workers are held: ThreadCount reports the 1 asked for at once,
    // though the three leaving workers still finish their gate units.
    pool.SetThreadCount(1);
    EXPECT_EQ(pool.ThreadCount(), 1);
    gate.Open();
    for (int i = 0; i < 50; ++i)
        pool.QueueWork([&] { ++done; });
    // The spinning task is queued after the 50 units, so FIFO order lets the remaining worker
    // reach them; whichever thread runs the task, done ends at 1 + 50 = 51.
    TTaskGroup group(pool);
    group.Run([&] {
        while (done < 51)
            std::this_thread::yield();
    });
    group.Wait();
    EXPECT_EQ(done, 51);
    EXPECT_TRUE(pool.Shutdown(std::chrono::seconds(30)));
}

TEST(WorkerPoolThreads, ShutdownWaitsABoundedTimeAndDropsWhatHasNotStarted)
{
    TGate gate;
    std::atomic<bool> busyEnded{false};
    std::atomic<bool> queuedRan{false};
    {
        // The busy unit holds the only worker, so the second unit stays queued and the 20 ms bound
        // runs out: Shutdown returns false and drops that queued unit.
        TWorkerThreadPool pool(1);
        pool.QueueWork([&] {
            gate.Wait();
            busyEnded = true;
        });
        pool.QueueWork([&] { queuedRan = true; });
        gate.WaitForWaiters(1);
        EXPECT_FALSE(pool.Shutdown(std::chrono::milliseconds(20)));
        pool.QueueWork([&] { queuedRan = true; }); // after the shutdown: dropped
    } // the pool object goes while its worker is still busy
    // The gate opens only after the pool object is gone; the worker must finish without the pool,
    // and queuedRan staying false shows neither dropped unit ran.
    gate.Open();
    while (!busyEnded)
        std::this_thread::yield();
    EXPECT_FALSE(queuedRan);

    // An idle pool ends within the bound, and the repeated call must also report true.
    TWorkerThreadPool idle(2);
    EXPECT_TRUE(idle.Shutdown(std::chrono::seconds(30)));
    EXPECT_TRUE(idle.Shutdown(std::chrono::seconds(30))); // a second call does nothing
}

TEST(WorkerPoolThreads, TheProcessPoolHasTwoToFourWorkers)
{
    EXPECT_GE(DefaultWorkerCount(), 2);
    EXPECT_LE(DefaultWorkerCount(), 4);
    EXPECT_EQ(&WorkerPool(), &WorkerPool());
    EXPECT_EQ(WorkerPool().ThreadCount(), DefaultWorkerCount());
}

// QVB_THREADS asks for a number of threads: 1 keeps packing on the calling thread.
TEST(WorkerPoolThreads, RequestedThreadCountReadsTheEnvironment)
{
    const char *saved = std::getenv("QVB_THREADS");
    // Copies the value now, because the pointer getenv returns may not stay valid after the setenv
    // calls below.
    const std::string before = saved == nullptr ? "" : saved;
    // Each pair is a value and the expected count: 1 to 64 are accepted, 0, 65, a negative number,
    // trailing text and the empty string give 0, and a leading space still reads as 2.
    const std::pair<const char *, int> cases[] = {{"1", 1},  {"3", 3},  {"64", 64},
                                                  {"0", 0},  {"65", 0}, {"-2", 0},
                                                  {"2x", 0}, {"", 0},   {" 2", 2}};
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        ::setenv("QVB_THREADS", text, 1);
        EXPECT_EQ(RequestedThreadCount(), expected);
        // Only counts of 2 or more are also checked against DefaultWorkerCount, whose documented
        // range for QVB_THREADS is 2 to 64.
        if (expected >= 2) {
            EXPECT_EQ(DefaultWorkerCount(), expected);
        }
    }
    ::unsetenv("QVB_THREADS");
    EXPECT_EQ(RequestedThreadCount(), 0);
    // Puts the process's original QVB_THREADS back for later tests.
    if (saved != nullptr)
        ::setenv("QVB_THREADS", before.c_str(), 1);
}

TEST(TaskGroupThreads, AGroupWithoutPoolRunsItsTasksOnTheWaitingThread)
{
    // With a null pool, Run starts nothing; tasks run on this thread in the order given, and only
    // as far as a wait needs them.
    TTaskGroup group(nullptr);
    const std::thread::id self = std::this_thread::get_id();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i)
        group.Run([&order, self, i] {
            EXPECT_EQ(std::this_thread::get_id(), self);
            order.push_back(i);
        });
    EXPECT_TRUE(order.empty()); // nothing runs before the owner waits
    // The predicate is checked after each task, so WaitUntil stops after exactly two tasks and
    // leaves 2 and 3 for Wait.
    group.WaitUntil([&order] { return order.size() >= 2; });
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    group.Wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(TaskGroupThreads, WaitRunsWhatNoWorkerTookAndRaisesTheFirstError)
{
    // no workers at all: the waiting thread runs every task itself, in order
    TWorkerThreadPool pool(0);
    TTaskGroup group(pool);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        group.Run([&order, i] { order.push_back(i); });
    // Two failing tasks follow five good ones; Wait raises only the first error, from task 5.
    group.Run([] { throw std::runtime_error("task 5 failed"); });
    group.Run([] { throw std::runtime_error("task 6 failed"); });
    EXPECT_EQ(WaitError(group), "task 5 failed");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(WaitError(group), "no error"); // the error was handed over once
}

TEST(TaskGroupThreads, GroupsNestedInTasksFinishWithOneWorker)
{
    // every task of the outer group waits for a group of its own; with one worker the
    // waiting threads must run the inner tasks themselves
    TWorkerThreadPool pool(1);
    std::atomic<int> leaves{0};
    TTaskGroup outer(pool);
    for (int i = 0; i < 8; ++i)
        outer.Run([&] {
            // Each outer task waits on its own inner group; with the one worker busy in an outer
            // task, the inner Wait must run its tasks itself for all 8 × 8 = 64 leaves to finish.
            TTaskGroup inner(pool);
            for (int k = 0; k < 8; ++k)
                inner.Run([&] { ++leaves; });
            inner.Wait();
        });
    outer.Wait();
    EXPECT_EQ(leaves, 64);
}

TEST(TaskGroupThreads, WaitUntilSeesEachTaskAsItEnds)
{
    TWorkerThreadPool pool(2);
    TTaskGroup group(pool);
    // One atomic flag per task; the vector is built at its full size because atomics cannot be
    // moved.
    std::vector<std::atomic<bool>> done(64);
    std::vector<int> values(64, 0);
    for (int i = 0; i < 64; ++i)
        group.Run([&, i] {
            values[i] = i * i;
            // The release store publishes values[i]; the acquire load in the predicate below makes
            // the value visible to the check.
            done[i].store(true, std::memory_order_release);
        });
    for (int i = 0; i < 64; ++i) {
        group.WaitUntil([&] { return done[i].load(std::memory_order_acquire); });
        EXPECT_EQ(values[i], i * i);
    }
    group.Wait();
}

TEST(TaskGroupThreads, LeavingTheScopeDropsTasksNotStarted)
{
    TWorkerThreadPool pool(1);
    TGate gate;
    // Parks the single worker so no task of the group can start on it.
    pool.QueueWork([&] { gate.Wait(); }); // the only worker is held
    gate.WaitForWaiters(1);
    std::atomic<int> ran{0};
    {
        // The group leaves its scope without a wait: its ten unstarted tasks are dropped, so ran
        // stays 0 even after the worker is freed and the pool shut down.
        TTaskGroup group(pool);
        for (int i = 0; i < 10; ++i)
            group.Run([&] { ++ran; });
    }
    gate.Open();
    EXPECT_TRUE(pool.Shutdown(std::chrono::seconds(30)));
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace qvb
