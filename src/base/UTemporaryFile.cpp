// The pending temporary file and the signal handlers that remove it. A process-directed
// signal runs its handler in any thread that does not hold it back, possibly while
// another thread is creating or recording a file: one lock-free word serialises them.
// A thread takes it only while it holds the signals back (so the handler never runs in a
// thread that holds it), and the handler takes it for good. The handler calls only
// atomic operations, unlinkat, signal and raise, which are safe in a signal handler.
#include "base/UTemporaryFile.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace qvb {

namespace {

constexpr std::size_t kMaxName = 4096;
char gName[kMaxName];
int gFolderFd = AT_FDCWD;
bool gPending = false;

// The record's lock: free, held by a thread (briefly, with the signals held back) or
// taken by a handler (for good: the process is ending).
enum : int { rlFree = 0, rlThread = 1, rlHandler = 2 };
std::atomic<int> gRecordLock{rlFree};
static_assert(std::atomic<int>::is_always_lock_free);
thread_local int tRecordDepth = 0; // nesting of TSignalsHeld in this thread

void LockRecord()
{
    if (tRecordDepth++ > 0)
        return;
    int expected = rlFree;
    while (!gRecordLock.compare_exchange_weak(expected, rlThread)) {
        expected = rlFree;
        ::sched_yield();
    }
}

void UnlockRecord()
{
    if (--tRecordDepth == 0)
        gRecordLock.store(rlFree);
}

extern "C" void RemovePendingAndExit(int signalNumber)
{
    // Waits for a thread that is creating or recording a file, and never gives the lock
    // back. A second handler in another thread waits here until the first ends the process.
    int expected = rlFree;
    while (!gRecordLock.compare_exchange_weak(expected, rlHandler))
        expected = rlFree;
    if (gPending)
        ::unlinkat(gFolderFd, gName, 0);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void SetPendingTemporaryFile(int folderFd, const char *name)
{
    const TSignalsHeld held;
    gPending = false;
    const std::size_t length = std::strlen(name);
    if (length >= kMaxName)
        return; // too long to record: left behind on a signal, as without this record
    std::memcpy(gName, name, length + 1);
    gFolderFd = folderFd;
    gPending = true;
}

void ClearPendingTemporaryFile()
{
    const TSignalsHeld held;
    gPending = false;
}

TSignalsHeld::TSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &held, &FPrevious);
    LockRecord();
}

TSignalsHeld::~TSignalsHeld()
{
    UnlockRecord();
    ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
}

void RemoveTemporaryFileOnSignal()
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, RemovePendingAndExit);
}

} // namespace qvb
