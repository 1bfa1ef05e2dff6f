// Futures on the pool and on threads of their own, and ParallelFor.
#include "services/UExceptionInfo.h"
#include "services/UFutures.h"
#include "services/UWorkerPool.h"
#include "testsupport/UTestGate.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qvb {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Whole milliseconds elapsed on the steady clock, which does not follow changes to the wall clock.
long long MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// What a failed wait says: the outer message and the nested ones.
std::vector<std::u16string> FailureOf(const Future<std::string> &future, int waitMS)
{
    // A wait that returns a value yields the single text "no failure", so a comparison with an
    // expected failure fails visibly.
    try {
        future.WaitValue(waitMS);
    } catch (...) {
        const TExceptionDescription description = DescribeException(std::current_exception());
        // Each entry is "class: message", with the outer exception first and then the nested ones
        // in the order DescribeException lists them.
        std::vector<std::u16string> texts{description.outer.className + u": " +
                                          description.outer.message};
        for (const TExceptionText &inner : description.inner)
            texts.push_back(inner.className + u": " + inner.message);
        return texts;
    }
    return {u"no failure"};
}

TEST(FuturesThreads, ValueArrivesOnThePoolAndOnAThreadOfItsOwn)
{
    // false runs the job on the worker pool through AsyncSet, and true runs it on a thread of its
    // own through AsyncSetImmediate. Both must give the same value.
    for (const bool own : {false, true}) {
        Future<std::string> future;
        EXPECT_FALSE(future.Defined());
        EXPECT_FALSE(future.Available());
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> elsewhere{false};
        const auto job = [&] {
            // Recorded inside the job to show that it ran on a thread other than the test's.
            elsewhere = std::this_thread::get_id() != caller;
            return std::string(100000, 'v');
        };
        if (own)
            future.AsyncSetImmediate(job);
        else
            future.AsyncSet(job);
        EXPECT_TRUE(future.Defined());
        EXPECT_EQ(future.WaitValue(kInfinite), std::string(100000, 'v')) << own;
        EXPECT_TRUE(future.Available());
        EXPECT_TRUE(elsewhere);
        // a value once set is given to every wait, at once
        EXPECT_EQ(future.WaitValue(0).size(), 100000u);
    }
    // Immediate threads are detached, so the test waits for them to end before it returns.
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(5s));
}

TEST(FuturesThreads, WaitRunsOutWithTheContainerName)
{
    TGate gate;
    Future<std::string> future;
    // The job stays in the gate until Open below, so every wait before that must run out.
    future.AsyncSetImmediate([&] {
        gate.Wait();
        return std::string("late");
    });
    const TClock::time_point start = TClock::now();
    // The time-out's message is TFutureContainer::kClassName, with nothing nested.
    EXPECT_EQ(FailureOf(future, 150),
              std::vector<std::u16string>{u"EFuturesTimeOut: TFutureContainer"});
    EXPECT_GE(MillisecondsSince(start), 150);
    // A zero wait on a pending value fails at once.
    EXPECT_EQ(FailureOf(future, 0),
              std::vector<std::u16string>{u"EFuturesTimeOut: TFutureContainer"});
    EXPECT_FALSE(future.Available());
    gate.Open();
    // After the time-outs, the same future still receives the value.
    EXPECT_EQ(future.WaitValue(kInfinite), "late");
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(5s));
}

TEST(FuturesThreads, FailedJobGivesAsyncSetFailedWithItsCause)
{
    for (const bool own : {false, true}) {
        Future<std::string> future;
        // The setter job catches this exception and stores it as the cause. The waiter therefore
        // sees "AsyncSet failed" with the EConvertError nested inside.
        const auto job = []() -> std::string { throw EConvertError("bad number \"x\""); };
        if (own)
            future.AsyncSetImmediate(job);
        else
            future.AsyncSet(job);
        const std::vector<std::u16string> expected{u"EFuturesException: AsyncSet failed",
                                                   u"EConvertError: bad number \"x\""};
        EXPECT_EQ(FailureOf(future, 5000), expected) << own;
        EXPECT_EQ(FailureOf(future, 0), expected) << "every later wait fails the same way";
        EXPECT_FALSE(future.Available());
    }
    // the failure went to the waiter, nowhere else
    EXPECT_EQ(WorkerPool().TakeLastException(), nullptr);
    // The own-thread run must have ended before the test exits; WaitForAll bounds that at five
    // seconds.
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(5s));
}

TEST(FuturesThreads, AWaiterWokenByAbortOrValueFromAnotherThread)
{
    auto container = std::make_shared<TFutureContainer<int>>();
    Future<int> future{container};
    // SetValue wakes the waiting test. The AbortWait after it returns early because the state is
    // already set.
    std::thread setter([container] {
        std::this_thread::sleep_for(50ms);
        container->SetValue(42);
        container->AbortWait(); // too late: the value stays
    });
    EXPECT_EQ(future.WaitValue(kInfinite), 42);
    setter.join();
    EXPECT_EQ(future.WaitValue(0), 42);

    auto aborted = std::make_shared<TFutureContainer<int>>();
    std::thread aborter([aborted] {
        std::this_thread::sleep_for(50ms);
        aborted->AbortWait();
    });
    // An abort with no cause raises a plain EFuturesException "AsyncSet failed" with nothing
    // nested.
    EXPECT_THROW(Future<int>{aborted}.WaitValue(kInfinite), EFuturesException);
    aborter.join();
}

// The job's lambda holds a shared_ptr to the container, so the container outlives the Future. The
// thread releases the job before counting itself as ended, so once WaitForAll returns true the
// container is gone.
TEST(FuturesThreads, ResultNobodyWaitsForIsFreedByTheJob)
{
    TGate gate;
    std::weak_ptr<IFuture<std::string>> watched;
    {
        Future<std::string> future;
        future.AsyncSetImmediate([&] {
            gate.Wait();
            return std::string("dropped");
        });
        watched = future.Container;
        // A short time-out, so that the caller gives up while the job is still held in the gate.
        EXPECT_THROW(future.WaitValue(20), EFuturesTimeOut);
    } // the caller lets go
    // Only the job's reference keeps the container alive at this point.
    EXPECT_FALSE(watched.expired());
    gate.Open();
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(5s));
    EXPECT_TRUE(watched.expired());
}

TEST(FuturesThreads, WithoutAStartedJobTheWaitFails)
{
    // A default Future has no container, so WaitValue throws without waiting.
    const Future<std::string> never;
    EXPECT_EQ(FailureOf(never, 0),
              std::vector<std::u16string>{u"EFuturesException: The future was never started"});
}

TEST(ParallelForThreads, EveryIndexRunsOnceAcrossThreads)
{
    struct TCase
    {
        int first;
        int last;
    };
    // Covers a large range, one crossing zero, a single index, and an empty one where last is
    // below first.
    for (const TCase c : {TCase{0, 999}, TCase{-5, 5}, TCase{7, 7}, TCase{3, 2}}) {
        // For {3, 2} this is max(0, 0) = 0, so no index may run.
        const int count = std::max(c.last - c.first + 1, 0);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count) + 1);
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        EXPECT_TRUE(ParallelFor(c.first, c.last, [&](int i) {
            // at() throws on an index outside the vector. Each slot counts its own index's calls,
            // so a repeated index shows as 2.
            runs.at(static_cast<std::size_t>(i - c.first))++;
            std::this_thread::sleep_for(20us);
            const std::lock_guard<std::mutex> lock(mutex);
            if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) ==
                threads.end())
                threads.push_back(std::this_thread::get_id());
        }));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << c.first << ".." << c.last;
        // Only the 1000-index case is long enough to expect more than one thread.
        if (count == 1000) {
            EXPECT_GT(threads.size(), 1u) << "the pool takes part";
        }
    }
}

TEST(ParallelForThreads, ExtremeBoundsDoNotOverflow)
{
    std::atomic<int> calls{0};
    // The range ends at INT_MAX, so no index past it exists as an int. Exactly three calls are
    // expected.
    EXPECT_TRUE(ParallelFor(INT_MAX - 2, INT_MAX, [&](int) { ++calls; }));
    EXPECT_EQ(calls.load(), 3);
}

TEST(ParallelForThreads, TimeOutStartsNoFurtherIndexAndWaitsForRunningCalls)
{
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    const TClock::time_point start = TClock::now();
    // The fourth argument is the time-out, 100. Ten thousand calls of 10 ms each take far longer
    // than that, so ParallelFor returns false.
    EXPECT_FALSE(ParallelFor(
        0, 9999,
        [&](int) {
            ++started;
            ++running;
            std::this_thread::sleep_for(10ms);
            --running;
        },
        100));
    // By the time ParallelFor returns, every call it had started has finished.
    EXPECT_EQ(running.load(), 0) << "nothing runs after the return";
    const int atReturn = started.load();
    EXPECT_LT(atReturn, 9999);
    EXPECT_LT(MillisecondsSince(start), 2000);
    // The pause gives any late start time to show up in started.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(started.load(), atReturn) << "no index starts later";
}

TEST(ParallelForThreads, FirstExceptionRaisedAfterEveryCallRan)
{
    std::atomic<int> calls{0};
    try {
        // Indexes 50, 100, 150 and 200 throw. Which one comes first depends on scheduling, so only
        // the "index " prefix is checked.
        ParallelFor(1, 200, [&](int i) {
            ++calls;
            if (i % 50 == 0)
                throw std::runtime_error("index " + std::to_string(i));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()).rfind("index ", 0), 0u) << error.what();
    }
    // The exceptions do not stop the other indexes: all 200 calls run.
    EXPECT_EQ(calls.load(), 200);
    // The exception went to the caller of ParallelFor and was not left on the pool.
    EXPECT_EQ(WorkerPool().TakeLastException(), nullptr) << "not left for the interface thread";
}

TEST(ParallelForThreads, NestedInsideAWorkerJobCompletes)
{
    // every worker busy in an outer call that itself waits for an inner one
    std::atomic<int> inner{0};
    // Eight outer calls each run a 100-index inner ParallelFor, which makes 800 increments in all.
    EXPECT_TRUE(ParallelFor(0, 7, [&](int) { ParallelFor(0, 99, [&](int) { ++inner; }); }));
    EXPECT_EQ(inner.load(), 800);
}

} // namespace
} // namespace qvb
