// The properties of an entry of the explorer's list: what the directory says of a file
// (style, sizes, ratio, cipher, position) and, when a "NAME.sha3" companion is beside it,
// whether the file's SHA3-256 matches it; for a folder, what it holds.
#pragma once

#include "archive/QVBArchive.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace qvb {

enum class TDigestState {
    dsNone,      ///< no companion
    dsGood,      ///< the companion holds the entry's SHA3-256
    dsBad,       ///< it does not
    dsUnchecked, ///< it could not be compared (see digestNote)
};

struct TEntryProperties
{
    std::u16string name;
    std::u16string folder; ///< "\" or "\docs\img"
    bool isFolder = false;
    // a file
    std::uint8_t style = csNoCompression;
    std::int64_t actualSize = 0;
    std::int64_t storedSize = 0;
    std::int64_t offset = 0;
    bool enciphered = false;
    TDigestState digestState = TDigestState::dsNone;
    std::string storedDigest;  ///< the companion's digest, hexadecimal
    std::string actualDigest;  ///< the entry's SHA3-256, hexadecimal, when decoded
    std::u16string digestNote; ///< why it could not be compared
    // a folder: what lies below it
    std::int64_t fileCount = 0;
    std::int64_t folderCount = 0;

    /// The lines the properties window shows: caption and value, translated.
    std::vector<std::pair<std::u16string, std::u16string>> Rows() const;
};

/// A style's name for people: "Stored", "Fast LZ", "LZMA", "RC5 (enciphered)"...
std::u16string StyleDisplayName(int style);

/// The properties of `file`; with a digest companion beside it, both are decoded and
/// compared (an error of either leaves the digest unchecked, with the reason). Raises
/// EWorkCancelled when `cancel` becomes true.
TEntryProperties FileProperties(TQVBFile &file, const std::atomic<bool> *cancel = nullptr);
/// The properties of a folder: its place, and the files, folders and bytes below it.
TEntryProperties FolderProperties(const TQVBDirectory &directory);

} // namespace qvb
