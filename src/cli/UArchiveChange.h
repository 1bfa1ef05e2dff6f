// What the commands that change an archive (add, delete, rename, mkdir) share: entry
// path arguments, and the rewrite with its progress line, warnings and messages.
#pragma once

#include "archive/QVBRewrite.h"

#include <iosfwd>
#include <string>

namespace qvb {

/// An ENTRY or DIR argument ("/" or "\" between names, from the root) as the rewrite
/// takes it; raises EUsageError when it is not UTF-8.
std::u16string EntryPathArgument(const std::string &argument, const std::string &command,
                                 const std::string &usage);

/// Applies `changes` to the archive file `archivePath` and replaces it once the new one is
/// complete. With `createMissing`, a missing archive is made (version 1.01, no label).
/// Shows progress on a terminal; warnings of what an added folder skipped go to `err`.
/// Returns 0, or 1 when something was skipped; raises the rest, the archive untouched.
int ChangeArchive(const std::string &archivePath, const TQVBArchiveChanges &changes,
                  bool createMissing, std::ostream &err);

} // namespace qvb
