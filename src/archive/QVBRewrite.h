// Changing an archive: files added or replaced, entries deleted or renamed, folders made.
// The format is written once, so a change is a new archive written beside the old one:
// entries that stay are copied as their stored bytes, never decoded and packed again.
#pragma once

#include "archive/QVBArchive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvb {

/// A change that cannot be made (an entry that is not there, a name already taken, a
/// name the archive cannot hold); raised before the archive is touched.
class EQVBChangeRefused : public EQVBException
{
public:
    /// `replaceable`: the name is taken by a file that replacing would let go.
    explicit EQVBChangeRefused(const std::string &message, bool replaceable = false)
        : EQVBException(message)
        , FReplaceable(replaceable)
    {}
    bool Replaceable() const { return FReplaceable; }

private:
    bool FReplaceable;
};

/// Progress of copying the entries that stay: stored bytes copied so far and in all.
using TQVBCopyProgressEvent = std::function<void(std::int64_t copied, std::int64_t total)>;

/// What RewriteArchive changes. Entry paths have "\" between names and start at the root
/// (a leading "\" is allowed); names are looked up ignoring case, as the archive does,
/// preferring a name spelled exactly as given. Applied in the order deletions, renames,
/// new folders, additions.
struct TQVBArchiveChanges
{
    /// A disk file or folder (UTF-8 path) added into the folder `into` of the archive
    /// (made when missing): a file under its own name, a folder as a folder of its name
    /// with its content, as StoreSystemDirectory stores it (recursively).
    struct TAddition
    {
        std::string diskPath;
        std::u16string into;
    };

    std::vector<std::u16string> deletions;                          ///< files or folders
    std::vector<std::pair<std::u16string, std::u16string>> renames; ///< old path, new path
    std::vector<std::u16string> newFolders;                         ///< made with parents
    std::vector<TAddition> additions;
    TQVBCompressionStyle style = csAutomatic; ///< of added files
    std::string cryptKey;                     ///< for csCryptRC5 additions
    bool hashSha3 = false;                    ///< add "NAME.sha3" beside each added file
    bool replace = false; ///< an added or renamed file may replace a file of its name
};

/// What RewriteArchive did.
struct TQVBRewriteResult
{
    std::int64_t copiedEntries = 0; ///< kept entries, copied as stored
    std::int64_t copiedBytes = 0;
    std::int64_t replacedFiles = 0;
};

/// Events of a rewrite; each may be empty, and each may raise (a cancel) to stop it.
struct TQVBRewriteEvents
{
    TQVBCompressionProgressEvent onCompressionProgress; ///< added files' writes
    TQVBCopyProgressEvent onCopyProgress;
    TQVBStoreWarningEvent onWarning; ///< what an added folder's storing skipped
};

/// Applies `changes` to the archive `source` (opened for reading from the file
/// `archivePath`) and replaces that file with the result (through TQVBObject::CreateNew:
/// only once complete; a failure, a cancel or a signal leaves it byte for byte as it was,
/// and no temporary file). Entries that stay keep their stored bytes, style, sizes and
/// enciphering (no key is needed to copy an enciphered entry), their order and their
/// folders; the label and the version stay. A "NAME.sha3" digest entry follows its file:
/// deleted and renamed with it, and written anew for a file that is replaced. Raises
/// EQVBChangeRefused, naming the entry, for a change that cannot be made: a path that
/// is not in the archive, the root deleted or renamed, a folder moved into itself, a name
/// that is taken (files only with `replace`, never a folder), an empty name or one
/// holding "\", "." or "..", a name a version 1.00 archive cannot hold (not
/// Windows-1252), a disk path that does not exist. Names taken inside an added folder
/// are found once its files are packed, still before the archive is replaced. The
/// source must stay open until the call returns; afterwards it describes the old file.
TQVBRewriteResult RewriteArchive(TQVBObject &source, const std::string &archivePath,
                                 const TQVBArchiveChanges &changes,
                                 const TQVBRewriteEvents &events = {});

} // namespace qvb
