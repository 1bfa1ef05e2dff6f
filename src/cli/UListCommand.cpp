// qvb list: an archive's listing on stdout.
#include "cli/UListCommand.h"

#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <ostream>

namespace qvb {

namespace {

constexpr const char *kListUsage = R"(Usage: qvb list ARCHIVE [--json]

Shows the archive's label, folders and files with their sizes, ratio and style.

Options:
  --json   one JSON object with every entry's offset, sizes and style code
)";

} // namespace

void ListArchive(const std::string &fileName, bool json, std::ostream &out)
{
    const TOpenArchive archive = OpenArchiveFile(fileName);
    WriteArchiveListing(*archive.archive, json, out);
}

int RunListCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream & /*err*/)
{
    const TCommandArgs parsed = ParseCommandArgs(args, {}, {"--json"}, 0, 1, kListUsage);
    if (parsed.help) {
        out << kListUsage;
        return 0;
    }
    if (parsed.positional.empty())
        throw EUsageError("list: no archive given", kListUsage);
    ListArchive(parsed.positional[0], parsed.Has("--json"), out);
    return 0;
}

} // namespace qvb
