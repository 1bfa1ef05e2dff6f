// What storing a disk folder needs from the file system, in one small layer: wildcard
// masks, the ".hidden" convention of the desktop file managers, and a folder listing in
// a fixed order (names sorted by their UTF-8 bytes), so that the same folder always
// gives the same archive.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qvb {

/// True when `name` fits `mask`. An empty mask and "*.*" fit every name; otherwise "*"
/// stands for any run of characters ("/" included, so one "*" crosses folders of a full
/// path) and "?" for exactly one character; letters compare without case (Unicode simple
/// case folding).
bool MatchesMask(std::u16string_view mask, std::u16string_view name);
/// The wildcard match under MatchesMask ("*" any run, "?" one code point) of a mask and a
/// name already case-folded to code points; one backtracking point (the last "*"), so
/// time O(mask x name) at worst, never exponential.
bool MatchFoldedMask(std::u32string_view mask, std::u32string_view name);

enum class TFolderEntryKind {
    fekFile,       ///< a regular file, or a link to one
    fekFolder,     ///< a folder (never a link to one)
    fekFolderLink, ///< a link to a folder
    fekBrokenLink, ///< a link whose target cannot be reached (see TFolderEntry::linkError)
    fekSpecial     ///< a FIFO, a socket or a device (or a link to one)
};

struct TFolderEntry
{
    std::string name; ///< the bytes the file system holds (UTF-8 when valid)
    TFolderEntryKind kind = TFolderEntryKind::fekFile;
    bool hidden = false; ///< listed in the folder's ".hidden" file
    int linkError = 0;   ///< fekBrokenLink: why (ENOENT leads nowhere, ELOOP a loop)
};

/// An open folder (a file descriptor), closed when the handle goes. Walking a tree
/// through open folders reaches depths whose full paths exceed PATH_MAX.
class TFolderHandle
{
public:
    explicit TFolderHandle(int fd = -1)
        : FHandle(fd)
    {}
    TFolderHandle(const TFolderHandle &) = delete;
    TFolderHandle &operator=(const TFolderHandle &) = delete;
    ~TFolderHandle();
    int Get() const { return FHandle; }
    bool IsOpen() const { return FHandle >= 0; }

private:
    int FHandle;
};

/// Opens the folder `name` inside the open folder `parentFd` (AT_FDCWD: relative to the
/// working folder, or an absolute path); a link is followed only when `followLink`.
/// Returns -1 and sets `error` to errno when it cannot be opened.
int OpenSystemFolderAt(int parentFd, const std::string &name, bool followLink, int &error);

/// ListSystemFolder of the open folder `folderFd` (which stays open, its position used).
std::vector<TFolderEntry> ListSystemFolderAt(int folderFd, int &error);

/// Raises the process's soft limit of open files to its hard limit, once: a walk holds
/// one open folder per level of the tree.
void RaiseOpenFileLimit();

/// The entries of `folder` except "." and "..", files and folders in one order: sorted
/// by the bytes of their names. Raises EFOpenError when the folder cannot be listed.
std::vector<TFolderEntry> ListSystemFolder(const std::string &folder);

/// ListSystemFolder that reports a folder it cannot list by its errno (0 on success)
/// instead of raising.
std::vector<TFolderEntry> ListSystemFolder(const std::string &folder, int &error);

/// The names listed in `folder`/.hidden, one per line (a CR before the line feed is
/// dropped; empty lines are ignored); empty when there is no such regular file.
std::unordered_set<std::string> ReadHiddenNames(const std::string &folder);
/// ReadHiddenNames of the open folder `folderFd`.
std::unordered_set<std::string> ReadHiddenNamesAt(int folderFd);

/// `folder` + "/" + `name` (no doubled "/"; just `name` for an empty folder).
std::string JoinDiskPath(const std::string &folder, const std::string &name);

/// `name` with every byte that is not part of valid UTF-8 shown as \xNN, for messages.
std::string EscapeFileName(std::string_view name);

} // namespace qvb
