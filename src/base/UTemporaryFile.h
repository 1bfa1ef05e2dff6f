// The temporary file a program is writing at the moment, removed when the program is
// interrupted by a signal (Ctrl+C, SIGTERM, SIGHUP) instead of being left behind.
#pragma once

#include <csignal>

namespace qvb {

/// Records `name` (relative to the folder `folderFd`, or to the current folder with
/// AT_FDCWD) as the temporary file being written; replaces the previous record.
void SetPendingTemporaryFile(int folderFd, const char *name);

/// Clears the record (the file was renamed into place or removed).
void ClearPendingTemporaryFile();

/// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the recorded file, then
/// end the program as the signal would have.
void RemoveTemporaryFileOnSignal();

/// Holds back SIGINT, SIGTERM and SIGHUP in the calling thread for its lifetime (one that
/// arrives meanwhile is delivered when it ends), and makes a handler that runs meanwhile
/// in another thread wait until it ends before it looks at the record. Creating a
/// temporary file and recording it are then one step for the handlers of every thread: no
/// signal can come between them. Keep it short: other threads that hold it, and handlers,
/// wait by spinning. May be nested in one thread.
class TSignalsHeld
{
public:
    TSignalsHeld();
    ~TSignalsHeld();
    TSignalsHeld(const TSignalsHeld &) = delete;
    TSignalsHeld &operator=(const TSignalsHeld &) = delete;

private:
    sigset_t FPrevious;
};

/// Keeps the record for the lifetime of a scope.
class TPendingTemporaryFile
{
public:
    TPendingTemporaryFile(int folderFd, const char *name)
    {
        SetPendingTemporaryFile(folderFd, name);
    }
    ~TPendingTemporaryFile() { ClearPendingTemporaryFile(); }
    TPendingTemporaryFile(const TPendingTemporaryFile &) = delete;
    TPendingTemporaryFile &operator=(const TPendingTemporaryFile &) = delete;
};

} // namespace qvb
