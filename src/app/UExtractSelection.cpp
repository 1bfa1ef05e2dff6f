// Extracting picked entries: files through TQVBFile::ReadToFile, folders through
// TQVBDirectory::RestoreSystemDirectory, each name checked first.
#include "app/UExtractSelection.h"

#include "base/UText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

namespace {

/// The names from below the root down to `directory` (empty for the root).
std::vector<std::u16string> PathOf(const TQVBDirectory *directory)
{
    // Walks upward from `directory` and puts each name at the front, stopping before the root, so
    // the root's own name never appears; for root → docs → deep the result is {docs, deep}.
    std::vector<std::u16string> path;
    for (const TQVBDirectory *d = directory; d != nullptr && d->Parent() != nullptr;
         d = d->Parent())
        path.insert(path.begin(), d->Name());
    return path;
}

/// Empty when `name` is safe as one name inside the destination, else why not.
std::string UnsafeNameReason(const std::u16string &name)
{
    // The three-character view is built with an explicit length so that the NUL character is part
    // of the searched set; a plain literal would end at the NUL.
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string::npos)
        return "refused: an entry name may not be empty, \".\" or \"..\", or hold \"/\", \"\\\" "
               "or NUL";
    // A high surrogate followed by a low one is a valid pair, and both are stepped over. Any other
    // surrogate is refused: for u"\xD800x" the D800 is followed by 'x', so the name is refused.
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

// Refusals carry the full path from below the root down to `name`, plus the given compression
// style, so the caller can name the entry exactly.
void CheckName(const std::u16string &name, const TQVBDirectory *parent, std::uint8_t style)
{
    const std::string reason = UnsafeNameReason(name);
    if (reason.empty())
        return;
    std::vector<std::u16string> path = PathOf(parent);
    path.push_back(name);
    throw EQVBEntryError(std::move(path), reason, style);
}

// Checks every file and folder name below `directory`, but not its own name; each caller checks
// that name separately. Folders are reported with csNoCompression.
void CheckTree(const TQVBDirectory &directory)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        CheckName(file.Name(), &directory, file.CompressionStyle());
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        CheckName(child.Name(), &directory, csNoCompression);
        CheckTree(child);
    }
}

// Counts the files directly in `directory` plus, recursively, those in every subfolder; folders
// themselves are not counted.
std::int64_t CountFiles(const TQVBDirectory &directory)
{
    std::int64_t count = directory.FileCount();
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        count += CountFiles(*directory.GetDirectories(i));
    return count;
}

// Owns one descriptor and closes it once when it goes out of scope. Copying is deleted so the
// descriptor is never closed twice, and a negative value (a failed open) is never closed.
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

} // namespace

std::int64_t CountPickedFiles(const TPickedEntries &picked)
{
    // Each picked file counts as one and each picked folder adds all files below it: a.txt, b.txt
    // and docs holding guide.md and deep/d.txt give 2 + 2 = 4.
    auto count = static_cast<std::int64_t>(picked.files.size());
    for (const TQVBDirectory *directory : picked.directories)
        count += CountFiles(*directory);
    return count;
}

void ExtractPickedEntries(const TPickedEntries &picked, const std::string &folder,
                          const TQVBRestoreFileEvent &onFile)
{
    // All names are checked before the destination folder is even created, so a refusal leaves
    // nothing on disk, not even `folder`.
    for (const TQVBDirectory *directory : picked.directories) {
        CheckName(directory->Name(), directory->Parent(), csNoCompression);
        CheckTree(*directory);
    }
    for (const TQVBFile *file : picked.files)
        CheckName(file->Name(), file->Parent(), file->CompressionStyle());

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EFCreateError(
            FormatText("Cannot create folder \"%s\". %s", folder.c_str(), error.message().c_str()));
    // The destination is opened once as a directory descriptor, and the folder steps below use
    // mkdirat and fstatat relative to it.
    const TFolderHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0)
        throw EFOpenError(
            FormatText("Cannot open folder \"%s\". %s", folder.c_str(), std::strerror(errno)));

    // Picked files are written first, then picked folders. `onFile` is called outside the try, so
    // an exception it raises (such as EWorkCancelled) reaches the caller unchanged rather than
    // wrapped.
    for (TQVBFile *file : picked.files) {
        if (onFile)
            onFile(*file);
        try {
            // Any failure while writing a file is rethrown as EQVBEntryError naming that file's
            // path in the archive, keeping the error's text.
            file->ReadToFile(folder + "/" + Utf16ToUtf8(file->Name()));
        } catch (const std::exception &e) {
            std::vector<std::u16string> path = PathOf(file->Parent());
            path.push_back(file->Name());
            throw EQVBEntryError(std::move(path), ErrorText(e), file->CompressionStyle());
        }
    }
    for (TQVBDirectory *directory : picked.directories) {
        const std::string name = Utf16ToUtf8(directory->Name());
        std::string diskPath = folder;
        diskPath += '/';
        diskPath += name;
        // PathOf(directory) includes the folder's own name, so the error names the folder itself.
        const auto fail = [&](const char *reason) {
            throw EQVBEntryError(
                PathOf(directory),
                FormatText("Cannot create folder \"%s\". %s", diskPath.c_str(), reason),
                csNoCompression);
        };
        // EEXIST is accepted so an existing folder is reused. Whatever already holds the name is
        // then examined without following links, which refuses a symbolic link or a plain file
        // standing there.
        if (::mkdirat(folderFd.Get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            fail(std::strerror(errno));
        struct stat info
        {
        };
        if (::fstatat(folderFd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail(std::strerror(errno));
        if (S_ISLNK(info.st_mode))
            fail("It is a symbolic link, which is never followed");
        if (!S_ISDIR(info.st_mode))
            fail("A file of that name exists");
        // Only after the name has been confirmed to be a real directory is the folder's whole
        // content restored under diskPath, with the same per-file callback.
        directory->RestoreSystemDirectory(diskPath, onFile);
    }
}

} // namespace qvb
