// Running a change of an archive for the qvb commands.
#include "cli/UArchiveChange.h"

#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "codecs/UStreams.h"

#include <algorithm>
#include <ostream>
#include <sys/stat.h>

namespace qvb {

std::u16string EntryPathArgument(const std::string &argument, const std::string &command,
                                 const std::string &usage)
{
    std::u16string path;
    if (!TryUtf8ToUtf16(argument, path))
        throw EUsageError(
            command + ": the entry path '" + MessagePath(argument) + "' is not valid UTF-8", usage);
    // The rewrite takes backslash-separated entry paths, so each "/" becomes "\"; backslashes
    // already present are kept.
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

int ChangeArchive(const std::string &archivePath, const TQVBArchiveChanges &changes,
                  bool createMissing, std::ostream &err)
{
    TOpenArchive source;
    struct stat info
    {
    };
    // A failed lstat counts as a missing archive: an empty archive is built in memory and used as
    // the source, so the rewrite proceeds as it would for an existing file.
    if (createMissing && ::lstat(archivePath.c_str(), &info) != 0) {
        TBlockStringStream empty;
        TQVBObject::CreateNew(empty)->Finish();
        source.archive = TQVBObject::CreateFromString(empty.ToByteString());
    } else {
        source = OpenArchiveFile(archivePath, false);
    }
    TProgressLine progress(err);
    std::int64_t skipped = 0;
    TQVBRewriteEvents events;
    if (progress.Enabled()) {
        events.onCompressionProgress = [&progress](const std::u16string &name, std::int32_t size,
                                                   std::int32_t processed, std::int32_t) {
            progress.Show(
                FormatText("%s : %6d / %6d bytes", MessageName(name).c_str(), processed, size));
        };
        events.onCopyProgress = [&progress](std::int64_t copied, std::int64_t total) {
            // Percent is copied * 100 / total, with total floored at 1 so an empty copy does not
            // divide by zero; 3 of 12 bytes shows 25 %.
            progress.Show(FormatText(
                "copying the entries that stay: %lld %%",
                static_cast<long long>(copied * 100 / std::max<std::int64_t>(total, 1))));
        };
    }
    // Each warning clears the progress line first so the line does not overwrite it, and counts
    // one skipped entry for the exit code.
    events.onWarning = [&](const std::string &path, const std::string &reason) {
        progress.Clear();
        ++skipped;
        err << "qvb: warning: " << MessagePath(path) << ": " << reason << "\n";
    };
    try {
        RewriteArchive(*source.archive, archivePath, changes, events);
    } catch (const EQVBChangeRefused &e) {
        progress.Clear();
        // A refusal that --replace would have allowed is raised again with a hint; the progress
        // line is cleared on every way out.
        if (e.Replaceable() && !changes.replace)
            throw Exception(std::string(e.what()) + " (--replace replaces it)");
        throw;
    } catch (...) {
        progress.Clear();
        throw;
    }
    progress.Clear();
    // Skipped entries do not fail the command, but they make the exit code 1.
    if (skipped > 0) {
        err << FormatText("qvb: %lld %s skipped (see the warnings above); the archive holds "
                          "everything else\n",
                          static_cast<long long>(skipped),
                          skipped == 1 ? "entry was" : "entries were");
        return 1;
    }
    return 0;
}

} // namespace qvb
