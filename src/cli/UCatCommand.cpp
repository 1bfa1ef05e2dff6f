// qvb cat: one entry's decoded bytes on stdout.
#include "archive/QVBArchive.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"
#include "codecs/UBufferedStreams.h"

#include <ostream>

namespace qvb {

namespace {

// Printed for --help and passed to ParseCommandArgs for its usage errors.
constexpr const char *kCatUsage = R"(Usage: qvb cat ARCHIVE ENTRY [--key KEY]

Writes the decoded bytes of the entry ENTRY ("/" or "\" between names, from the root)
to stdout.

Options:
  --key KEY   the key of enciphered entries (as Windows-1252 bytes)
)";

} // namespace

int RunCatCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream & /*err*/)
{
    // Exactly two positional arguments are required, ARCHIVE and ENTRY, and --key takes a value.
    const TCommandArgs parsed = ParseCommandArgs(args, {"--key"}, {}, 2, 2, kCatUsage);
    if (parsed.help) {
        out << kCatUsage;
        return 0;
    }
    const auto archive = OpenArchiveForReading(parsed, "cat", kCatUsage);
    const TArchivePathTarget target = FindArchivePath(*archive.archive, parsed.positional[1]);
    TQVBFile *file = target.file;
    // When a file and a folder share the name, the file is written; only a match that is a folder
    // alone is refused.
    if (file == nullptr && target.directory != nullptr)
        throw Exception("\"" + MessagePath(parsed.positional[1]) +
                        "\" is a folder in the archive: cat writes one file (extract writes a "
                        "folder with --path)");
    if (file == nullptr)
        throw Exception("no entry \"" + MessagePath(parsed.positional[1]) + "\" in the archive");
    TOutputStream stream(out);
    try {
        file->ReadToStream(stream);
    } catch (const std::exception &e) {
        // Rebuilds the entry's path from the root for the message: each parent is put in front
        // until the root, whose parent is null, and the root's own name is left out.
        std::vector<std::u16string> path{file->Name()};
        for (const TQVBDirectory *d = file->Parent(); d->Parent() != nullptr; d = d->Parent())
            path.insert(path.begin(), d->Name());
        // The enciphered-entry hint depends on whether a non-empty key is set on the archive.
        throw Exception(EntryFailureText(path, ErrorText(e), file->CompressionStyle(),
                                         !archive->CryptKey().empty()));
    }
    return 0;
}

} // namespace qvb
