// qvb list: an archive's listing (archive/QVBListing.h) on stdout.
#pragma once

#include <iosfwd>
#include <string>

namespace qvb {

/// Opens `fileName` and writes its listing to `out`; nothing is written when opening
/// fails (the archive's error propagates).
void ListArchive(const std::string &fileName, bool json, std::ostream &out);

} // namespace qvb
