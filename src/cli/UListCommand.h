// qvb list: an archive's tree as JSON (for programs) or as an indented tree (for people).
#pragma once

#include <iosfwd>
#include <string>

namespace qvb {

class TQVBObject;

/// "none", "fastest", "automatic", "rc5", "ucl", "deflate", "lzma", "lzmaexe", or
/// "style N" for a code no version knows.
std::string CompressionStyleName(int style);

/// One JSON object: magic, label, and the root with its dirs and files in stored order.
std::string ArchiveListingJson(const TQVBObject &archive);

/// A header line, then one line per directory and file, indented by depth, with actual
/// size, stored size, ratio and style.
std::string ArchiveListingText(const TQVBObject &archive);

/// Opens `fileName` and writes its listing to `out`; nothing is written when opening
/// fails (the archive's error propagates).
void ListArchive(const std::string &fileName, bool json, std::ostream &out);

} // namespace qvb
