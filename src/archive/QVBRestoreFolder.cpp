// Restoring an archive directory to a disk folder: TQVBDirectory::RestoreSystemDirectory.
#include "archive/QVBArchive.h"
#include "archive/QVBFileDisk.h"
#include "archive/USystemFolders.h"
#include "base/UMessageText.h"
#include "base/UText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

namespace {

// The entry's path for a message (each name escaped and shortened).
std::string JoinedEntryPath(const std::vector<std::u16string> &path)
{
    std::string joined;
    for (const std::u16string &name : path)
        joined += '\\' + MessageName(name);
    return MessagePath(joined, 2 * kMessageNameLimit);
}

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
    // valid Unicode, so that the UTF-8 name on disk reads back the same: no unpaired
    // surrogate (checked in place: a name may be huge)
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return "refused: the name is not valid Unicode";
    }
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
            ReadEntryToFileAt(file, folderFd, name, MessagePath(JoinDiskPath(folder, name)));
        } catch (const std::exception &e) {
            path.push_back(file.Name());
            throw EQVBEntryError(path, ErrorText(e), file.CompressionStyle());
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        const std::string name = Utf16ToUtf8(child.Name());
        const std::string diskPath = JoinDiskPath(folder, name);
        path.push_back(child.Name());
        const auto fail = [&](const char *reason) {
            throw EQVBEntryError(path,
                                 FormatText("Cannot create folder \"%s\". %s",
                                            MessagePath(diskPath).c_str(), reason),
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
