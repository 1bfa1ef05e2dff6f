// Futures: a value computed on a worker of the process's pool or on a thread of its own,
// which a caller waits for with a time-out; and the short-lived threads that run one job.
#pragma once

#include "base/UExceptions.h"
#include "base/UThreadPool.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qvb {

/// A wait or time-out that never runs out.
inline constexpr int kInfinite = -1;

/// The job that was to set a future failed (message "AsyncSet failed"); the job's own
/// exception is nested inside it.
class EFuturesException : public Exception
{
public:
    using Exception::Exception;
    static constexpr const char *kAsyncSetFailed = "AsyncSet failed";
};

/// The wait for a future's value ran out; the message is the container's class name.
class EFuturesTimeOut : public EFuturesException
{
public:
    using EFuturesException::EFuturesException;
};

/// A value that another thread sets once.
template <class T> class IFuture
{
public:
    virtual ~IFuture() = default;
    /// The value once it is set, waiting at most `waitTimeOutMilliseconds` (kInfinite or
    /// any negative value: no limit). Raises EFuturesException when the job failed and
    /// EFuturesTimeOut when the wait runs out.
    virtual T GetValue(int waitTimeOutMilliseconds) = 0;
    virtual void SetValue(T aValue) = 0;
    /// True once the value is set (false while pending and after AbortWait).
    virtual bool Available() = 0;
    /// Ends every wait with EFuturesException; `cause` (the job's exception) is nested
    /// inside it.
    virtual void AbortWait(std::exception_ptr cause = nullptr) = 0;
};

/// The shared state of a future: freed with its last reference, so a value that nobody
/// waits for any more is freed by the job that sets it.
template <class T> class TFutureContainer final : public IFuture<T>
{
public:
    static constexpr const char *kClassName = "TFutureContainer";

    T GetValue(int waitTimeOutMilliseconds) override
    {
        std::unique_lock<std::mutex> lock(FMutex);
        const auto done = [this] { return FAvailable != kPending; };
        if (waitTimeOutMilliseconds < 0)
            FEvent.wait(lock, done);
        else if (!FEvent.wait_for(lock, std::chrono::milliseconds(waitTimeOutMilliseconds), done))
            throw EFuturesTimeOut(kClassName);
        if (FAvailable == kAborted)
            RaiseAborted(FCause);
        return *FValue;
    }

    void SetValue(T aValue) override
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FValue = std::move(aValue);
            FAvailable = kSet;
        }
        FEvent.notify_all();
    }

    bool Available() override
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FAvailable == kSet;
    }

    void AbortWait(std::exception_ptr cause = nullptr) override
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (FAvailable == kSet)
                return; // a value already handed over stays
            FAvailable = kAborted;
            FCause = std::move(cause);
        }
        FEvent.notify_all();
    }

private:
    enum : int { kPending = 0, kSet = 1, kAborted = 2 };

    [[noreturn]] static void RaiseAborted(const std::exception_ptr &cause)
    {
        if (!cause)
            throw EFuturesException(EFuturesException::kAsyncSetFailed);
        try {
            std::rethrow_exception(cause);
        } catch (...) {
            std::throw_with_nested(EFuturesException(EFuturesException::kAsyncSetFailed));
        }
    }

    std::mutex FMutex;
    std::condition_variable FEvent;
    int FAvailable = kPending;
    std::optional<T> FValue;
    std::exception_ptr FCause;
};

/// Runs one job on a new thread that ends (and frees itself) when the job is done. An
/// exception the job lets go is handed to the interface thread like a worker's
/// (HandleWorkerException).
class TAsyncImmediateThread
{
public:
    /// Starts the thread; raises an exception when no thread can be created (the job is
    /// then released without running).
    static void Start(TWorkUnit job);
    /// Threads started here that have not ended yet.
    static int RunningCount();
    /// Waits at most `bound` until every such thread has ended; true when they have.
    static bool WaitForAll(std::chrono::milliseconds bound);
};

namespace futures_detail {

/// A job that sets a future. If it is released without having run (the pool had shut
/// down, no thread could be started), the future is aborted, so no one waits for ever.
template <class T> class TSetterJob
{
public:
    TSetterJob(std::shared_ptr<IFuture<T>> container, std::function<T()> compute)
        : FContainer(std::move(container))
        , FCompute(std::move(compute))
    {}
    TSetterJob(const TSetterJob &) = delete;
    TSetterJob &operator=(const TSetterJob &) = delete;
    ~TSetterJob()
    {
        if (!FRan)
            FContainer->AbortWait(std::make_exception_ptr(
                EFuturesException("the job was dropped before it could run")));
    }

    void Run()
    {
        FRan = true;
        try {
            FContainer->SetValue(FCompute());
        } catch (...) {
            // the failure belongs to whoever waits for the value
            FContainer->AbortWait(std::current_exception());
        }
        FCompute = nullptr; // what the job holds goes with the job, not with the future
    }

private:
    std::shared_ptr<IFuture<T>> FContainer;
    std::function<T()> FCompute;
    bool FRan = false;
};

template <class T>
TWorkUnit MakeSetterUnit(std::shared_ptr<IFuture<T>> container, std::function<T()> compute)
{
    auto job = std::make_shared<TSetterJob<T>>(std::move(container), std::move(compute));
    return [job] { job->Run(); };
}

} // namespace futures_detail

/// A handle on a future value.
template <class T> struct Future
{
    std::shared_ptr<IFuture<T>> Container;

    /// See IFuture::GetValue; raises EFuturesException when nothing was started.
    T WaitValue(int waitTimeOutMilliseconds) const
    {
        if (!Container)
            throw EFuturesException("The future was never started");
        return Container->GetValue(waitTimeOutMilliseconds);
    }
    bool Defined() const { return Container != nullptr; }
    bool Available() const { return Container && Container->Available(); }

    /// Computes the value on the process's worker pool (a new container).
    void AsyncSet(std::function<T()> asyncFunc)
    {
        auto container = std::make_shared<TFutureContainer<T>>();
        Container = container;
        WorkerPool().QueueWork(futures_detail::MakeSetterUnit<T>(container, std::move(asyncFunc)));
    }
    /// Computes the value on a thread of its own (a new container).
    void AsyncSetImmediate(std::function<T()> asyncFunc)
    {
        auto container = std::make_shared<TFutureContainer<T>>();
        Container = container;
        TAsyncImmediateThread::Start(
            futures_detail::MakeSetterUnit<T>(container, std::move(asyncFunc)));
    }
};

} // namespace qvb
