// qvb delete: entries (files, or folders with their content) removed from an archive.
#include "cli/UArchiveChange.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <limits>
#include <ostream>

namespace qvb {

namespace {

constexpr const char *kDeleteUsage = R"(Usage: qvb delete ARCHIVE ENTRY...

Removes the files and folders ENTRY ("/" or "\" between names, from the root; a folder
with everything in it) from ARCHIVE, with the .sha3 digest of each removed file. The
other entries are copied as they are stored. An ENTRY that is not in the archive is
refused before anything is written; ARCHIVE is replaced only when the new archive is
complete.
)";

} // namespace

int RunDeleteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed =
        ParseCommandArgs(args, {}, {}, 2, std::numeric_limits<std::size_t>::max(), kDeleteUsage);
    if (parsed.help) {
        out << kDeleteUsage;
        return 0;
    }
    TQVBArchiveChanges changes;
    for (std::size_t i = 1; i < parsed.positional.size(); ++i)
        changes.deletions.push_back(
            EntryPathArgument(parsed.positional[i], "delete", kDeleteUsage));
    return ChangeArchive(parsed.positional[0], changes, false, err);
}

} // namespace qvb
