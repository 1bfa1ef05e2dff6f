// qvb mkdir: new empty folders in an archive.
#include "cli/UArchiveChange.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <limits>
#include <ostream>

namespace qvb {

namespace {

constexpr const char *kMkdirUsage = R"(Usage: qvb mkdir ARCHIVE DIR...

Makes the folders DIR ("/" or "\" between names, from the root) in ARCHIVE, with the
folders on their way that are missing. A DIR that already exists is refused before
anything is written. The entries are copied as they are stored; ARCHIVE is replaced only
when the new archive is complete.
)";

} // namespace

int RunMkdirCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed =
        ParseCommandArgs(args, {}, {}, 2, std::numeric_limits<std::size_t>::max(), kMkdirUsage);
    if (parsed.help) {
        out << kMkdirUsage;
        return 0;
    }
    TQVBArchiveChanges changes;
    for (std::size_t i = 1; i < parsed.positional.size(); ++i)
        changes.newFolders.push_back(EntryPathArgument(parsed.positional[i], "mkdir", kMkdirUsage));
    return ChangeArchive(parsed.positional[0], changes, false, err);
}

} // namespace qvb
