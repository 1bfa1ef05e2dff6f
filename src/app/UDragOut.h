// Dragging entries out of the explorer: they are extracted into a private temporary
// folder first (complete files only), and the file manager is handed their paths. The
// folder goes with the object, at the program's exit.
#pragma once

#include "app/UExtractSelection.h"

#include <atomic>
#include <string>
#include <vector>

namespace qvb {

class TDragOutFolder
{
public:
    /// The private folder is made on first use below `parent` (the temporary folder,
    /// $TMPDIR or /tmp, when empty).
    explicit TDragOutFolder(std::string parent = {});
    TDragOutFolder(const TDragOutFolder &) = delete;
    TDragOutFolder &operator=(const TDragOutFolder &) = delete;
    /// Removes the private folder with everything in it.
    ~TDragOutFolder();

    /// Extracts the picked entries into a new folder of their own inside the private
    /// folder and returns the paths of the picked files and folders there. Raises what
    /// ExtractPickedEntries raises (EWorkCancelled from `onFile`); the new folder is then
    /// removed, so that nothing incomplete is ever offered.
    std::vector<std::string> Extract(const TPickedEntries &picked,
                                     const TQVBRestoreFileEvent &onFile = {});
    /// The private folder; empty before the first Extract.
    const std::string &Path() const { return FPath; }

private:
    std::string FParent;
    std::string FPath;
    int FDrags = 0;
};

/// `path` (absolute, UTF-8) as a file URL with every byte outside the unreserved set and
/// "/" percent-encoded: "file:///tmp/a%20b.txt".
std::string FileUrl(const std::string &path);

} // namespace qvb
