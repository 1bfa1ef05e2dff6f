// Extracting the entries picked in the explorer's list (files and whole folders of one
// folder) into a disk folder, with the rules of extracting a whole archive.
#pragma once

#include "archive/QVBArchive.h"

#include <string>
#include <vector>

namespace qvb {

/// Entries picked in the list, in the list's order.
struct TPickedEntries
{
    std::vector<TQVBDirectory *> directories;
    std::vector<TQVBFile *> files;

    bool IsEmpty() const { return directories.empty() && files.empty(); }
};

/// How many files the picked entries hold (folders counted with everything below them).
std::int64_t CountPickedFiles(const TPickedEntries &picked);

/// Writes the picked entries into the disk folder `folder` (created when missing): each
/// file under its name, each folder as a folder of its name with everything below it.
/// Never writes outside `folder`: a name anywhere below that is not safe (empty, "." or
/// "..", holding "/", "\" or NUL, not valid Unicode) is refused before anything is
/// written, and no link inside the folder is followed. Files are complete or absent: a
/// new file is removed when its entry fails; an existing one is replaced only once its
/// new content is complete. `onFile` is called before each file and may raise
/// (EWorkCancelled) to stop. Raises EQVBEntryError naming the entry that failed.
void ExtractPickedEntries(const TPickedEntries &picked, const std::string &folder,
                          const TQVBRestoreFileEvent &onFile = {});

} // namespace qvb
