// The benchmark corpus (text.bin, exe.bin, comp.bin, tree/) and the peer table that
// BenchMain prints ratios from.
#pragma once

#include <string>

namespace qvb::bench {

/// Folder of the corpus: $QVB_BENCH_CORPUS, else bench-corpus/ in the source tree.
std::string CorpusDir();

/// The bytes of one corpus file (loaded once, kept for the run); throws when missing.
const std::string &CorpusFile(const std::string &name);

/// Declares that benchmark `ours` is to be compared with `peer`: for every argument
/// suffix they share ("/text", ...), the run ends with the ratio of their median times.
bool ComparePair(const char *ours, const char *peer);

} // namespace qvb::bench
