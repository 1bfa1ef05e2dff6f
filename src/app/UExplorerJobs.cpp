// Creating and exporting for the explorer's background work.
#include "app/UExplorerJobs.h"

#include "base/UTemporaryFile.h"
#include "codecs/UBufferedStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

bool TProgressThrottle::Due()
{
    const auto now = std::chrono::steady_clock::now();
    if (FStarted && now - FLast < FInterval)
        return false;
    FStarted = true;
    FLast = now;
    return true;
}

namespace {

/// An empty file beside `target`, open for writing, with the permissions of the file it
/// replaces (or those of a new file). The handle is kept so that a link put at the name
/// meanwhile cannot redirect the writes.
int CreateTemporaryBeside(const std::string &target, std::string &path)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    path = folder + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", target.c_str(), std::strerror(errno)));
    struct stat existing
    {
    };
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

} // namespace

void CreateArchiveFromFolder(const std::string &target, const std::string &folder,
                             const TQVBCompressionProgressEvent &onProgress,
                             const TQVBStoreWarningEvent &onWarning)
{
    std::string temporary;
    auto held = std::make_optional<TSignalsHeld>(); // a signal comes once the file is recorded
    const int handle = CreateTemporaryBeside(target, temporary);
    const TPendingTemporaryFile pending(AT_FDCWD, temporary.c_str()); // removed on SIGTERM too
    held.reset();
    try {
        TBufferedFileStream stream(handle, temporary);
        auto archive = TQVBObject::CreateNew(stream);
        archive->Root()->StoreSystemDirectory(folder, u"*.*", sdoRecurse, onProgress, csAutomatic,
                                              {}, onWarning);
        archive->Finish();
        archive.reset();
        stream.FlushBuffer();
        stream.Flush(); // on the disk before it takes the archive's name
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw EFCreateError(
                FormatText("Cannot create file \"%s\". %s", target.c_str(), std::strerror(errno)));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void ExportDirectory(TQVBDirectory &directory, const std::string &folder,
                     const TQVBRestoreFileEvent &onFile)
{
    directory.RestoreSystemDirectory(folder, onFile);
}

} // namespace qvb
