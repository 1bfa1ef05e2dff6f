// qvb extract: restores the archive's root, or one of its folders, into a disk folder.
#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <ostream>

namespace qvb {

namespace {

constexpr const char *kExtractUsage = R"(Usage: qvb extract ARCHIVE DESTDIR [--key KEY] [--path DIR]

Restores every folder and file of the archive into DESTDIR (created when missing).
Existing files of the same names are replaced, each only once its new content is
complete; nothing is written outside DESTDIR and no link inside it is followed.

Options:
  --key KEY   the key of enciphered entries (as Windows-1252 bytes)
  --path DIR  restore only the contents of the archive folder DIR ("/" or "\" between
              names, from the root)
)";

} // namespace

int RunExtractCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed =
        ParseCommandArgs(args, {"--key", "--path"}, {}, 2, 2, kExtractUsage);
    if (parsed.help) {
        out << kExtractUsage;
        return 0;
    }
    const auto archive = OpenArchiveForReading(parsed, "extract", kExtractUsage);
    TQVBDirectory *directory = archive->Root();
    if (parsed.Has("--path")) {
        const std::string argument = parsed.Value("--path");
        const TArchivePathTarget target = FindArchivePath(*archive.archive, argument);
        directory = target.directory;
        if (directory == nullptr && target.file != nullptr)
            throw Exception("\"" + MessagePath(argument) +
                            "\" is a file in the archive: --path names a folder (cat writes "
                            "one file)");
        if (directory == nullptr)
            throw Exception("no folder \"" + MessagePath(argument) + "\" in the archive");
    }
    TProgressLine progress(err);
    std::int64_t done = 0;
    try {
        directory->RestoreSystemDirectory(parsed.positional[1], [&](const TQVBFile &file) {
            ++done;
            if (progress.Enabled())
                progress.Show(FormatText("%lld: ", static_cast<long long>(done)) +
                              DisplayEntryPath(*file.Parent(), file.Name()));
        });
    } catch (const EQVBEntryError &e) {
        progress.Clear();
        throw Exception(
            EntryFailureText(e.EntryPath(), e.Reason(), e.Style(), !archive->CryptKey().empty()));
    }
    return 0;
}

} // namespace qvb
