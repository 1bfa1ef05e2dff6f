// Test support: a gate that threads wait at until the test opens it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qvb {

/// Threads calling Wait block until Open; WaitForWaiters lets the test know how many
/// have arrived.
class TGate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        ++FWaiting;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FOpen; });
    }
    void WaitForWaiters(int count)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [&] { return FWaiting >= count; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FWaiting = 0;
    bool FOpen = false;
};

} // namespace qvb
