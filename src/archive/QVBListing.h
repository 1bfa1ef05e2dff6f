// Listings of an archive's tree: as JSON (for programs) or as an indented tree (for
// people), and the names they show.
#pragma once

#include <iosfwd>
#include <string>

namespace qvb {

class TQVBObject;

/// "none", "fastest", "automatic", "rc5", "ucl", "deflate", "lzma", "lzmaexe", or
/// "style N" for a code no version knows.
std::string CompressionStyleName(int style);

/// A name for a terminal: control characters show as "?".
std::string DisplayName(const std::u16string &name);

/// Writes the listing of `archive` to `out`: with `json` the object of ArchiveListingJson,
/// else the text of ArchiveListingText.
void WriteArchiveListing(const TQVBObject &archive, bool json, std::ostream &out);

/// One JSON object: magic, label, and the root with its dirs and files in stored order.
std::string ArchiveListingJson(const TQVBObject &archive);

/// A header line, then one line per directory and file, indented by depth, with actual
/// size, stored size, ratio and style.
std::string ArchiveListingText(const TQVBObject &archive);

} // namespace qvb
