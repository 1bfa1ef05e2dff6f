// The pending temporary file and the signal handlers that remove it. The handler only
// reads what was stored before the flag was raised, and calls only unlinkat, signal and
// raise, which are safe in a signal handler.
#include "base/UTemporaryFile.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace qvb {

namespace {

constexpr std::size_t kMaxName = 4096;
char gName[kMaxName];
int gFolderFd = AT_FDCWD;
volatile std::sig_atomic_t gPending = 0;

extern "C" void RemovePendingAndExit(int signalNumber)
{
    if (gPending != 0)
        ::unlinkat(gFolderFd, gName, 0);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void SetPendingTemporaryFile(int folderFd, const char *name)
{
    gPending = 0;
    const std::size_t length = std::strlen(name);
    if (length >= kMaxName)
        return; // too long to record: left behind on a signal, as without this record
    std::memcpy(gName, name, length + 1);
    gFolderFd = folderFd;
    gPending = 1;
}

void ClearPendingTemporaryFile()
{
    gPending = 0;
}

TSignalsHeld::TSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &held, &FPrevious);
}

TSignalsHeld::~TSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
}

void RemoveTemporaryFileOnSignal()
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, RemovePendingAndExit);
}

} // namespace qvb
