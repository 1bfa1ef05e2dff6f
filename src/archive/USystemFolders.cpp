// Masks, hidden names and folder listings on Linux.
#include "archive/USystemFolders.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

namespace qvb {

namespace {

// Code points, case folded; an unpaired surrogate stays as it is.
std::u32string FoldedCodePoints(std::u16string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
        }
        out.push_back(c);
    }
    return out;
}

struct TDirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

TFolderEntryKind KindOfLinkTarget(int dirFd, const char *name, int &linkError)
{
    struct stat target
    {
    };
    if (::fstatat(dirFd, name, &target, 0) != 0) {
        linkError = errno;
        return TFolderEntryKind::fekBrokenLink;
    }
    if (S_ISDIR(target.st_mode))
        return TFolderEntryKind::fekFolderLink;
    if (S_ISREG(target.st_mode))
        return TFolderEntryKind::fekFile;
    return TFolderEntryKind::fekSpecial;
}

TFolderEntryKind KindOf(int dirFd, const char *name, unsigned char type, int &linkError)
{
    switch (type) {
    case DT_REG:
        return TFolderEntryKind::fekFile;
    case DT_DIR:
        return TFolderEntryKind::fekFolder;
    case DT_LNK:
        return KindOfLinkTarget(dirFd, name, linkError);
    case DT_UNKNOWN:
        break;
    default:
        return TFolderEntryKind::fekSpecial;
    }
    // The file system does not give the type with the name: ask for it.
    struct stat info
    {
    };
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        linkError = errno;
        return TFolderEntryKind::fekBrokenLink; // gone meanwhile: nothing to store
    }
    if (S_ISLNK(info.st_mode))
        return KindOfLinkTarget(dirFd, name, linkError);
    if (S_ISDIR(info.st_mode))
        return TFolderEntryKind::fekFolder;
    if (S_ISREG(info.st_mode))
        return TFolderEntryKind::fekFile;
    return TFolderEntryKind::fekSpecial;
}

} // namespace

bool MatchFoldedMask(std::u32string_view mask, std::u32string_view name)
{
    std::size_t m = 0;
    std::size_t n = 0;
    std::size_t starMask = std::u32string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::u32string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

bool MatchesMask(std::u16string_view mask, std::u16string_view name)
{
    if (mask.empty() || mask == u"*.*")
        return true;
    return MatchFoldedMask(FoldedCodePoints(mask), FoldedCodePoints(name));
}

TFolderHandle::~TFolderHandle()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int OpenSystemFolderAt(int parentFd, const std::string &name, bool followLink, int &error)
{
    error = 0;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd = -1;
    do {
        fd = ::openat(parentFd, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        error = errno;
    return fd;
}

void RaiseOpenFileLimit()
{
    static const bool raised = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return false;
        limit.rlim_cur = limit.rlim_max;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    (void)raised;
}

std::unordered_set<std::string> ReadHiddenNames(const std::string &folder)
{
    int error = 0;
    const TFolderHandle handle(OpenSystemFolderAt(AT_FDCWD, folder, true, error));
    if (!handle.IsOpen())
        return {};
    return ReadHiddenNamesAt(handle.Get());
}

std::unordered_set<std::string> ReadHiddenNamesAt(int folderFd)
{
    std::unordered_set<std::string> names;
    const int fd = ::openat(folderFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return names;
    struct stat info
    {
    };
    // A list of names is small; anything else under that name is not such a list.
    constexpr off_t kMaxHiddenFile = 1 << 20;
    std::string text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxHiddenFile) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.insert(std::move(line));
        start = end + 1;
    }
    return names;
}

std::vector<TFolderEntry> ListSystemFolder(const std::string &folder)
{
    int error = 0;
    std::vector<TFolderEntry> entries = ListSystemFolder(folder, error);
    if (error != 0)
        throw EFOpenError(
            FormatText("Cannot list folder \"%s\". %s", folder.c_str(), std::strerror(error)));
    return entries;
}

std::vector<TFolderEntry> ListSystemFolder(const std::string &folder, int &error)
{
    const TFolderHandle handle(OpenSystemFolderAt(AT_FDCWD, folder, true, error));
    if (!handle.IsOpen())
        return {};
    return ListSystemFolderAt(handle.Get(), error);
}

std::vector<TFolderEntry> ListSystemFolderAt(int folderFd, int &error)
{
    error = 0;
    // the listing's own descriptor: closedir closes it, the caller's stays open
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        error = errno;
        return {};
    }
    const std::unique_ptr<DIR, TDirCloser> dir(::fdopendir(listFd));
    if (!dir) {
        error = errno;
        ::close(listFd);
        return {};
    }
    ::rewinddir(dir.get());
    const int dirFd = ::dirfd(dir.get());
    std::vector<TFolderEntry> entries;
    bool hasHiddenList = false;
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0) {
                error = errno;
                return {};
            }
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        if (name == ".hidden")
            hasHiddenList = true;
        TFolderEntry entry{std::string(name), TFolderEntryKind::fekFile, false, 0};
        entry.kind = KindOf(dirFd, item->d_name, item->d_type, entry.linkError);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry &a, const TFolderEntry &b) { return a.name < b.name; });
    if (hasHiddenList) {
        const std::unordered_set<std::string> hidden = ReadHiddenNamesAt(folderFd);
        for (TFolderEntry &entry : entries)
            entry.hidden = hidden.count(entry.name) != 0;
    }
    return entries;
}

std::string JoinDiskPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string EscapeFileName(std::string_view name)
{
    std::string out;
    std::u16string ignored;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length <= name.size() && TryUtf8ToUtf16(name.substr(i, length), ignored)) {
            out.append(name.substr(i, length));
            i += length;
        } else {
            out += FormatText("\\x%02X", lead);
            ++i;
        }
    }
    return out;
}

} // namespace qvb
