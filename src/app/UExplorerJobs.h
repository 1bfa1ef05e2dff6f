// The explorer's long work, run off the interface thread: creating an archive from a disk
// folder and exporting a directory to one. Both stop at the next step when asked to
// cancel, and neither leaves a half-written file behind.
#pragma once

#include "archive/QVBArchive.h"
#include "base/UExceptions.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qvb {

/// Long work stopped because the user asked it to.
class EWorkCancelled : public Exception
{
public:
    EWorkCancelled()
        : Exception("Cancelled.")
    {}
};

/// Lets a progress report through at most once per interval (the first one at once), so
/// that a status text changes no faster than a person can read it.
class TProgressThrottle
{
public:
    explicit TProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(50))
        : FInterval(interval)
    {}
    /// True when a report made now should be shown.
    bool Due();

private:
    std::chrono::milliseconds FInterval;
    std::chrono::steady_clock::time_point FLast{};
    bool FStarted = false;
};

/// Stores the disk folder `folder` (recursively, automatic style, every file) into a new
/// archive at `target` (UTF-8 paths). The archive is written to a temporary file beside
/// `target` and renamed over it only once complete: a failed or cancelled creation
/// leaves no file behind and an existing `target` untouched. `onProgress` gets each
/// entry write's reports; it may raise (EWorkCancelled) to stop the work. What cannot be
/// stored (an unreadable file, a link to a folder) is left out and told to `onWarning`.
/// Raises EFCreateError naming `target` when the file cannot be written.
void CreateArchiveFromFolder(const std::string &target, const std::string &folder,
                             const TQVBCompressionProgressEvent &onProgress,
                             const TQVBStoreWarningEvent &onWarning = {});

/// CreateArchiveFromFolder of several disk folders: one is stored into the root as
/// above; several each become a folder of the root, named as on the disk.
void CreateArchiveFromFolders(const std::string &target, const std::vector<std::string> &folders,
                              const TQVBCompressionProgressEvent &onProgress,
                              const TQVBStoreWarningEvent &onWarning = {});

/// The decoded bytes of `file` (a read-mode archive's entry); raises EWorkCancelled as
/// soon as `cancel` is set while it decodes.
std::string ReadEntryData(TQVBFile &file, const std::atomic<bool> &cancel);

/// Writes `directory` (a read-mode archive's) into the disk folder `folder`; `onFile` is
/// called before each file and may raise (EWorkCancelled) to stop: every file already
/// written is complete.
void ExportDirectory(TQVBDirectory &directory, const std::string &folder,
                     const TQVBRestoreFileEvent &onFile);

} // namespace qvb
