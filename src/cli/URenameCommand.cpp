// qvb rename: an entry given a new name, or moved to another folder of the archive.
#include "cli/UArchiveChange.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <ostream>

namespace qvb {

namespace {

constexpr const char *kRenameUsage = R"(Usage: qvb rename ARCHIVE OLD NEW [--replace]

Renames the file or folder OLD of ARCHIVE to NEW (both "/" or "\" between names, from the
root), which may lie in another folder (made when missing). A file's .sha3 digest goes
with it. A name that is already taken is refused before anything is written, unless
--replace is given and both are files. The entries are copied as they are stored;
ARCHIVE is replaced only when the new archive is complete.

Options:
  --replace   let the file OLD replace a file NEW
)";

} // namespace

int RunRenameCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed = ParseCommandArgs(args, {}, {"--replace"}, 3, 3, kRenameUsage);
    if (parsed.help) {
        out << kRenameUsage;
        return 0;
    }
    TQVBArchiveChanges changes;
    changes.renames.emplace_back(EntryPathArgument(parsed.positional[1], "rename", kRenameUsage),
                                 EntryPathArgument(parsed.positional[2], "rename", kRenameUsage));
    changes.replace = parsed.Has("--replace");
    return ChangeArchive(parsed.positional[0], changes, false, err);
}

} // namespace qvb
