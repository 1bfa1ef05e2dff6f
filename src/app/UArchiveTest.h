// Testing an archive in the explorer: every entry decoded, its size compared with the
// directory's, and every "NAME.sha3" companion (a 32-byte SHA3-256 digest) compared with
// the entry NAME beside it. Also the decoding of one entry that an entry's properties use.
#pragma once

#include "archive/QVBArchive.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvb {

/// The name a digest companion adds to its entry's name.
inline constexpr std::u16string_view kDigestSuffix = u".sha3";
inline constexpr std::size_t kDigestSize = 32;

/// What decoding an entry gave.
struct TDecodedEntry
{
    std::int64_t size = 0; ///< bytes decoded
    std::string sha3;      ///< their SHA3-256 (32 bytes), when asked for
    std::string head;      ///< the first bytes, up to the `keep` asked for
};

/// Decodes `file` without keeping its bytes (only the first `keep`), hashing them with
/// SHA3-256 when `digest`; with `stopAtKeep`, decoding ends once `keep` bytes are kept
/// (`size` then counts only what was decoded). Raises the decoders' errors; raises
/// EWorkCancelled when `cancel` becomes true meanwhile.
TDecodedEntry DecodeEntry(TQVBFile &file, bool digest, std::size_t keep = 0,
                          const std::atomic<bool> *cancel = nullptr, bool stopAtKeep = false);

/// The digest companion "NAME.sha3" beside `file` (the first of that exact name), or null.
TQVBFile *DigestCompanion(const TQVBFile &file);

/// One entry that failed, or that could not be tested.
struct TEntryTestProblem
{
    std::u16string path;    ///< "\docs\a.txt"
    std::u16string message; ///< why
    bool notTested = false; ///< enciphered, and the archive has no key
};

struct TArchiveTestReport
{
    std::int64_t tested = 0;
    std::int64_t failed = 0;
    std::int64_t notTested = 0;
    std::int64_t digestsCompared = 0;
    std::vector<TEntryTestProblem> problems;

    bool AllGood() const { return failed == 0 && notTested == 0; }
    /// One line for the report's top: all good, or how many failed and were not tested.
    std::u16string Summary() const;
};

/// Tests every entry of `archive` (read mode). Entries enciphered while the archive has
/// no key are not decoded but listed as not tested. `onFile` is called before each entry
/// decoded. Raises EWorkCancelled when `cancel` becomes true.
TArchiveTestReport TestArchive(const TQVBObject &archive,
                               const std::function<void(const TQVBFile &)> &onFile = {},
                               const std::atomic<bool> *cancel = nullptr);

/// "\" + the names from the root down to the file, joined by "\".
std::u16string EntryPathInArchive(const TQVBFile &file);

/// `bytes` as lower-case hexadecimal.
std::string HexText(std::string_view bytes);

} // namespace qvb
