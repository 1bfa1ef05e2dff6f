// Finding entries by name: the pattern of the list's filter box and of Find in archive
// (plain text or wildcard masks, case ignored), and the search of a whole archive tree.
#pragma once

#include "archive/QVBArchive.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// A name pattern as typed: alternatives separated by ";" (blanks around each ignored).
/// An alternative holding "*" or "?" is a mask that must fit the whole name ("*.png");
/// any other is text that the name must contain ("read" fits "README.txt"); "*.*" fits
/// every name, dot or not, as in the archive's own masks. Letters
/// compare without case (Unicode simple case folding). A pattern with no alternative
/// (empty or blank) fits every name.
class TNamePattern
{
public:
    TNamePattern() = default;
    explicit TNamePattern(std::u16string_view text);

    bool IsEmpty() const { return FAlternatives.empty(); }
    /// True when `name` fits. Not for several threads at once (a scratch buffer is kept).
    bool Matches(std::u16string_view name) const;

private:
    struct TAlternative
    {
        std::u32string folded;
        bool mask = false;
    };
    std::vector<TAlternative> FAlternatives;
    mutable std::u32string FScratch;
};

/// One entry that a find met: a file or a folder, and the folder that holds it.
struct TFoundEntry
{
    TQVBDirectory *folder = nullptr;    ///< where the entry is
    TQVBFile *file = nullptr;           ///< the file found, or null
    TQVBDirectory *directory = nullptr; ///< the folder found, or null
    std::size_t folderPath = 0;         ///< index of the folder's path in TFindResults
};

struct TFindResults
{
    std::vector<TFoundEntry> entries;
    /// The folders' paths ("\" for the root, "\docs\img" below it), one per folder that
    /// holds a result.
    std::vector<std::u16string> folderPaths;
    /// True when the search stopped at its limit: more entries fit.
    bool truncated = false;

    const std::u16string &FolderPathOf(const TFoundEntry &entry) const
    {
        return folderPaths[entry.folderPath];
    }
    /// The name of the entry found.
    static const std::u16string &NameOf(const TFoundEntry &entry)
    {
        return entry.file != nullptr ? entry.file->Name() : entry.directory->Name();
    }
};

/// The most results one find keeps.
inline constexpr std::size_t kMaxFindResults = 1'000'000;

/// Every folder and file below `root` whose name fits `pattern` (an empty pattern finds
/// nothing), folder after folder depth first: in each folder its subfolders, then its
/// files, as the list shows them, then what lies in the subfolders. At most `limit`
/// entries. When `cancel` becomes true the search raises EWorkCancelled.
TFindResults FindEntries(const TQVBDirectory &root, const TNamePattern &pattern,
                         const std::atomic<bool> *cancel = nullptr,
                         std::size_t limit = kMaxFindResults);

/// "\" for the root, else the names from the root down, each after a "\".
std::u16string FolderPathText(const TQVBDirectory &directory);

} // namespace qvb
