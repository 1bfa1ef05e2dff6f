// Storing a disk folder into an archive directory and restoring a directory to disk:
// TQVBDirectory::StoreSystemDirectory and RestoreSystemDirectory.
#include "archive/QVBArchive.h"
#include "archive/UQVBDiskIO.h"
#include "archive/USystemFolders.h"
#include "base/UText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

namespace {

std::string JoinedEntryPath(const std::vector<std::u16string> &path)
{
    std::u16string joined;
    for (const std::u16string &name : path)
        joined += u'\\' + name;
    return Utf16ToUtf8(joined);
}

// ---- storing

struct TStoreJob
{
    std::u16string mask;
    TQVBStoreDirectoryOptions options = 0;
    const TQVBCompressionProgressEvent *progress = nullptr;
    TQVBCompressionStyle style = csAutomatic;
    const TMaskArray *exclusions = nullptr;
    const TQVBStoreWarningEvent *onWarning = nullptr;
    bool knowsArchiveFile = false; ///< the archive is a disk file: never store it into itself
    dev_t archiveDevice = 0;
    ino_t archiveInode = 0;
};

std::string JoinDiskPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Excluded(const TMaskArray &exclusions, std::u16string_view text)
{
    for (const std::u16string &mask : exclusions)
        if (MatchesMask(mask, text))
            return true;
    return false;
}

// csLZMAexe is for programs and libraries only: any other file gets plain csLZMA.
TQVBCompressionStyle StyleForFile(TQVBCompressionStyle style, std::u16string_view name)
{
    if (style != csLZMAexe)
        return style;
    const std::size_t dot = name.rfind(u'.');
    const std::u16string_view extension =
        dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
    return extension == u".exe" || extension == u".dll" ? csLZMAexe : csLZMA;
}

void Warn(const TStoreJob &job, const std::string &path, const std::string &reason)
{
    if (job.onWarning != nullptr && *job.onWarning)
        (*job.onWarning)(path, reason);
}

void StoreFile(TQVBDirectory &target, const std::string &path, std::u16string name,
               const TStoreJob &job)
{
    if (!target.Owner()->IsWriteMode())
        throw Exception("TQVBFile.WriteFromFile : read only !");
    struct stat info
    {
    };
    const std::unique_ptr<TFileStream> source = OpenDiskFileForReading(path, info);
    if (!S_ISREG(info.st_mode)) {
        Warn(job, path, "not a regular file: skipped");
        return;
    }
    if (job.knowsArchiveFile && info.st_dev == job.archiveDevice && info.st_ino == job.archiveInode)
        return;
    TQVBFile *entry = target.CreateFile(name);
    entry->SetCompressionStyle(StyleForFile(job.style, name));
    const bool digest = (job.options & sdoHashSha3) != 0;
    TSHA3_256_Hash hash{};
    try {
        WriteEntryFromDisk(*entry, *source, *job.progress, digest ? &hash : nullptr);
    } catch (const std::exception &e) {
        throw EQVBException(path + ": " + e.what());
    }
    if (digest) {
        TQVBFile *sidecar = target.CreateFile(name + u".sha3");
        sidecar->SetCompressionStyle(csNoCompression);
        sidecar->SetData(std::string(reinterpret_cast<const char *>(hash.data()), hash.size()));
    }
}

void StoreFolder(TQVBDirectory &target, const std::string &folder, const TStoreJob &job)
{
    const bool recurse = (job.options & sdoRecurse) != 0;
    for (const TFolderEntry &entry : ListSystemFolder(folder)) {
        const bool isFolder = entry.kind == TFolderEntryKind::fekFolder ||
                              entry.kind == TFolderEntryKind::fekFolderLink;
        if (isFolder && (!recurse || entry.name[0] == '.'))
            continue;
        std::u16string name;
        if (!TryUtf8ToUtf16(entry.name, name))
            throw EQVBException(FormatText("TQVBDirectory.StoreSystemDirectory : the name \"%s\" "
                                           "in \"%s\" is not valid UTF-8",
                                           EscapeFileName(entry.name).c_str(),
                                           EscapeFileName(folder).c_str()));
        if (!MatchesMask(job.mask, name) || entry.hidden)
            continue;
        const std::string path = JoinDiskPath(folder, entry.name);
        switch (entry.kind) {
        case TFolderEntryKind::fekFolder:
            if (!Excluded(*job.exclusions, Utf8ToUtf16(path)))
                StoreFolder(*target.CreateDirectory(std::move(name)), path, job);
            break;
        case TFolderEntryKind::fekFolderLink:
            break; // links to folders are never entered
        case TFolderEntryKind::fekFile:
            if (!Excluded(*job.exclusions, name))
                StoreFile(target, path, std::move(name), job);
            break;
        case TFolderEntryKind::fekBrokenLink:
            if (!Excluded(*job.exclusions, name))
                Warn(job, path, "a symbolic link that leads nowhere: skipped");
            break;
        case TFolderEntryKind::fekSpecial:
            if (!Excluded(*job.exclusions, name))
                Warn(job, path, "not a regular file or folder: skipped");
            break;
        }
    }
}

// ---- restoring

class TFolderHandle
{
public:
    explicit TFolderHandle(int fd)
        : FHandle(fd)
    {}
    TFolderHandle(const TFolderHandle &) = delete;
    TFolderHandle &operator=(const TFolderHandle &) = delete;
    ~TFolderHandle()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    int Get() const { return FHandle; }

private:
    int FHandle;
};

// Empty when `name` is safe as one file or folder name inside the destination, else why
// not.
std::string UnsafeNameReason(const std::u16string &name)
{
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string::npos)
        return "refused: an entry name may not be empty, \".\" or \"..\", or hold \"/\", \"\\\" "
               "or NUL";
    std::u16string back;
    if (!TryUtf8ToUtf16(Utf16ToUtf8(name), back) || back != name)
        return "refused: the name is not valid Unicode";
    return {};
}

void CheckNames(const TQVBDirectory &directory, std::vector<std::u16string> &path)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        const std::string reason = UnsafeNameReason(file.Name());
        if (!reason.empty()) {
            path.push_back(file.Name());
            throw EQVBEntryError(path, reason, file.CompressionStyle());
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        path.push_back(child.Name());
        const std::string reason = UnsafeNameReason(child.Name());
        if (!reason.empty())
            throw EQVBEntryError(path, reason, csNoCompression);
        CheckNames(child, path);
        path.pop_back();
    }
}

void RestoreInto(const TQVBDirectory &directory, int folderFd, const std::string &folder,
                 std::vector<std::u16string> &path, const TQVBRestoreFileEvent &onFile)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        TQVBFile &file = *directory.GetFiles(i);
        if (directory.Owner()->IsWriteMode())
            throw Exception("TQVBFile.ReadToFile : write only !");
        if (onFile)
            onFile(file);
        const std::string name = Utf16ToUtf8(file.Name());
        try {
            ReadEntryToFileAt(file, folderFd, name, JoinDiskPath(folder, name));
        } catch (const std::exception &e) {
            path.push_back(file.Name());
            throw EQVBEntryError(path, e.what(), file.CompressionStyle());
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        const std::string name = Utf16ToUtf8(child.Name());
        const std::string diskPath = JoinDiskPath(folder, name);
        path.push_back(child.Name());
        const auto fail = [&](const char *reason) {
            throw EQVBEntryError(
                path, FormatText("Cannot create folder \"%s\". %s", diskPath.c_str(), reason),
                csNoCompression);
        };
        if (::mkdirat(folderFd, name.c_str(), 0777) != 0 && errno != EEXIST)
            fail(std::strerror(errno));
        struct stat info
        {
        };
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail(std::strerror(errno));
        if (S_ISLNK(info.st_mode))
            fail("It is a symbolic link, which is never followed");
        if (!S_ISDIR(info.st_mode))
            fail("A file of that name exists");
        const TFolderHandle childFd(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (childFd.Get() < 0)
            fail(std::strerror(errno));
        RestoreInto(child, childFd.Get(), diskPath, path, onFile);
        path.pop_back();
    }
}

} // namespace

EQVBEntryError::EQVBEntryError(std::vector<std::u16string> path, const std::string &reason,
                               std::uint8_t style)
    : EQVBException(JoinedEntryPath(path) + ": " + reason)
    , FEntryPath(std::move(path))
    , FReason(reason)
    , FStyle(style)
{}

void TQVBDirectory::StoreSystemDirectory(const std::string &dirPathName,
                                         std::u16string_view fileMask,
                                         TQVBStoreDirectoryOptions options,
                                         const TQVBCompressionProgressEvent &onCompressionProgress,
                                         TQVBCompressionStyle compressionStyle,
                                         const TMaskArray &exclusions,
                                         const TQVBStoreWarningEvent &onWarning)
{
    TStoreJob job;
    job.mask = fileMask.empty() ? u"*.*" : std::u16string(fileMask);
    job.options = options;
    job.progress = &onCompressionProgress;
    job.style = compressionStyle;
    job.exclusions = &exclusions;
    job.onWarning = &onWarning;
    if (const auto *archiveFile = dynamic_cast<const TFileStream *>(FOwner->FStream)) {
        struct stat info
        {
        };
        if (::stat(archiveFile->FileName().c_str(), &info) == 0) {
            job.knowsArchiveFile = true;
            job.archiveDevice = info.st_dev;
            job.archiveInode = info.st_ino;
        }
    }
    StoreFolder(*this, dirPathName, job);
}

void TQVBDirectory::RestoreSystemDirectory(const std::string &dirPathName,
                                           const TQVBRestoreFileEvent &onFile)
{
    std::vector<std::u16string> path;
    for (const TQVBDirectory *d = this; d->FParent != nullptr; d = d->FParent)
        path.insert(path.begin(), d->FName);
    CheckNames(*this, path);

    std::error_code error;
    std::filesystem::create_directories(dirPathName, error);
    if (error)
        throw EFCreateError(FormatText("Cannot create folder \"%s\". %s", dirPathName.c_str(),
                                       error.message().c_str()));
    const TFolderHandle folderFd(::open(dirPathName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0)
        throw EFOpenError(
            FormatText("Cannot open folder \"%s\". %s", dirPathName.c_str(), std::strerror(errno)));
    RestoreInto(*this, folderFd.Get(), dirPathName, path, onFile);
}

} // namespace qvb
