// The Quillvault archive: the archive object, its directory nodes and file entries.
// Layout: docs/format.md, "Container layout" and "Directory records". The code: the
// archive object in QVBArchive.cpp; directory nodes in QVBDirectory.cpp, storing and
// restoring disk folders in QVBStoreFolder.cpp and QVBRestoreFolder.cpp; the file
// entry's record in QVBFile.cpp, its data in QVBFileData.cpp and QVBFileDisk.cpp.
#pragma once

#include "archive/UPersistence.h"
#include "base/UExceptions.h"
#include "codecs/USha3.h"
#include "codecs/UStreams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class TQVBObject;
class TQVBDirectory;
class TQVBFile;
class TQVBEntryStream;

/// Base of the archive's own errors.
class EQVBException : public Exception
{
public:
    using Exception::Exception;
};

/// Bytes that are not an archive, or a damaged one.
class EQVBInvalidFormat : public EQVBException
{
public:
    using EQVBException::EQVBException;
};

/// An archive file that does not exist; the message is the file name.
class EQVBFileDoesNotExist : public EQVBException
{
public:
    using EQVBException::EQVBException;
};

/// An error met on one entry of an archive (or one directory) while restoring it: the
/// message is the entry's path, ": " and the reason.
class EQVBEntryError : public EQVBException
{
public:
    /// `path`: the names from below the root down to the entry; `style`: the entry's
    /// style (csNoCompression for a directory).
    EQVBEntryError(std::vector<std::u16string> path, const std::string &reason, std::uint8_t style);
    const std::vector<std::u16string> &EntryPath() const { return FEntryPath; }
    const std::string &Reason() const { return FReason; }
    std::uint8_t Style() const { return FStyle; }

private:
    std::vector<std::u16string> FEntryPath;
    std::string FReason;
    std::uint8_t FStyle;
};

/// How an entry's bytes are stored; docs/format.md, "Entry data".
enum TQVBCompressionStyle : std::uint8_t {
    csNoCompression = 0,
    csFastest = 1,
    csAutomatic = 2,
    csCryptRC5 = 3,
    csUCL = 4,
    csDeflate = 5,
    csLZMA = 6,
    csLZMAexe = 7
};

/// Options of a new archive: a set of TQVBObjectOption bits.
enum TQVBObjectOption : unsigned {
    qvbooNonUnicode = 1U << 0 ///< version 1.00: names as Windows-1252 byte strings
};
using TQVBObjectOptions = unsigned;

/// Progress of an entry write: name, size of the source, source bytes consumed, stored
/// bytes so far.
using TQVBCompressionProgressEvent =
    std::function<void(const std::u16string &currentFileName, std::int32_t currentFileSize,
                       std::int32_t currentProcessedSize, std::int32_t currentCompressedSize)>;

/// An entry's stored bytes made apart from any archive (PackEntryData), on any thread, to
/// be added to one later (TQVBFile::WritePacked).
struct TQVBPackedEntry
{
    /// The report after a packed block: source size, bytes packed, stored bytes so far.
    struct TBlock
    {
        std::int32_t sourceSize;
        std::int32_t processed;
        std::int32_t stored;
    };
    TQVBCompressionStyle style = csNoCompression; ///< the entry's style (never csAutomatic)
    std::int64_t actualSize = 0;
    std::string stored;
    std::vector<TBlock> blocks;
};

/// Packs the whole of `source` (from position 0) as TQVBFile::WriteFromStream would store
/// it with `style` (csAutomatic resolved), csCryptRC5 under `cryptKey`. Touches no archive,
/// so any thread may call it; raises the errors WriteFromStream raises for the same data.
TQVBPackedEntry PackEntryData(TStream &source, TQVBCompressionStyle style,
                              std::string_view cryptKey);

/// Options of StoreSystemDirectory: a set of TQVBStoreDirectoryOption bits.
enum TQVBStoreDirectoryOption : unsigned {
    sdoRecurse = 1U << 0, ///< descend into subfolders
    sdoHashSha3 = 1U << 1 ///< add a "NAME.sha3" entry with the SHA3-256 digest of each file
};
using TQVBStoreDirectoryOptions = unsigned;

/// File-name wildcard masks (see MatchesMask); may be empty.
using TMaskArray = std::vector<std::u16string>;

/// A disk entry that storing a folder skipped and the user should hear of: its path and
/// the reason, which ends in ": skipped" ("cannot read it: Permission denied: skipped").
using TQVBStoreWarningEvent =
    std::function<void(const std::string &path, const std::string &reason)>;

/// Called before each file that restoring a directory writes.
using TQVBRestoreFileEvent = std::function<void(const TQVBFile &file)>;

constexpr std::string_view kQVBMagic100 = "QVBv1.00";
constexpr std::string_view kQVBMagic101 = "QVBv1.01";
// docs/format.md, "Header"
constexpr std::int64_t kQVBMagicSize = 8; // "QVBv1.00" or "QVBv1.01"
constexpr std::int64_t kQVBDirectoryPosOffset = kQVBMagicSize;
constexpr std::int64_t kQVBDirectoryPosSize = 4; // signed 32-bit, little-endian
constexpr std::int64_t kQVBHeaderSize = kQVBMagicSize + kQVBDirectoryPosSize;
static_assert(kQVBMagic100.size() == std::size_t{kQVBMagicSize} &&
              kQVBMagic101.size() == std::size_t{kQVBMagicSize});
constexpr std::int32_t kQVBLabelSize = 32;               // identification label
constexpr std::int64_t kQVBMaxDirectoryPos = 0x7FFFFFFF; // the position field is signed 32-bit
constexpr std::int32_t kQVBMaxDirectoryDepth = 1000;     // levels below the root
constexpr std::int32_t kQVBMaxDirectorySize = 256 << 20; // unpacked directory record bytes
/// The most directory and file entries an archive's directory may hold unless a program
/// sets another bound: reading one takes about 150 bytes of memory an entry, so the tree
/// stays under about 1.2 GB.
constexpr std::int64_t kQVBMaxDirectoryEntries = 8'000'000;
/// Entry offsets lie within 56 signed bits (far past any archive's 2 GiB).
constexpr std::int64_t kQVBMaxEntryOffset = (std::int64_t{1} << 55) - 1;
/// Sets the process-wide bound on the entries that opening an archive reads (at least 1);
/// an archive with more is refused with a message that names the bound. Thread-safe.
void SetMaxDirectoryEntries(std::int64_t count);
std::int64_t MaxDirectoryEntries();

/// Enters the archive library's persistable classes (directory nodes, file entries, help
/// container records) in the class registry, so that object lists can recreate them.
/// Idempotent and thread-safe; opening an archive and reading a help table of contents
/// call it, and so may a program's start.
void RegisterArchiveClasses();

/// The pass that lets only the owners of a tree make its nodes: only they can construct
/// one, so the nodes' constructors, public for std::make_unique, serve no one else.
class TQVBNodeKey
{
    friend class TQVBObject;
    friend class TQVBDirectory;
    friend class TQVBRewriter;
    friend void RegisterArchiveClasses();
    TQVBNodeKey() = default;
};

/// A file entry. Created only by TQVBDirectory::CreateFile or when an archive is read,
/// destroyed only with its directory: its destructor is not accessible.
class TQVBFile final : public TReadWriteAble
{
public:
    explicit TQVBFile(TQVBNodeKey /*key*/) {}

    std::string ClassName() const override { return "TQVBFile"; }

    /// The archive of the entry's directory.
    TQVBObject *Owner() const;
    TQVBDirectory *Parent() const { return FParent; }
    const std::u16string &Name() const { return FName; }
    void SetName(std::u16string name);
    std::int64_t Offset() const { return FOffset; }
    std::int64_t Size() const { return FSize; }
    std::int64_t ActualSize() const { return FActualSize; }
    TQVBCompressionStyle CompressionStyle() const { return FCompressionStyle; }
    void SetCompressionStyle(TQVBCompressionStyle style) { FCompressionStyle = style; }

    void WriteToFiler(TVirtualWriter &writer) override;
    void ReadFromFiler(TVirtualReader &reader) override;

    /// Stores the whole of `aStream` (from position 0) at the archive stream's position
    /// with the entry's style (csAutomatic resolves to csNoCompression or csFastest);
    /// `onCompressionProgress` may be empty. Reports (name, size, 0, 0), one report per
    /// packed block, then (name, size, size, Size). csCryptRC5 uses the archive's
    /// CryptKey and raises the cipher's key-length error before writing anything.
    void WriteFromStream(TStream &aStream,
                         const TQVBCompressionProgressEvent &onCompressionProgress = {});
    /// Stores bytes that PackEntryData made, at the archive stream's position: the same
    /// bytes and reports as WriteFromStream of the same source and style.
    void WritePacked(const TQVBPackedEntry &packed,
                     const TQVBCompressionProgressEvent &onCompressionProgress = {});
    /// Writes the decoded data at `aStream`'s position. Raises EQVBInvalidFormat for
    /// negative sizes or stored bytes outside the archive, before anything is read.
    /// Only the seeks and reads of stored bytes hold the archive's read lock, so several
    /// threads may read entries of one read-mode archive at once. In write mode the
    /// archive stream's position is kept.
    void ReadToStream(TStream &aStream);
    /// The decoded data; raises "TQVBFile.GetData : write only !" in write mode.
    std::string GetData();
    /// Stores `value`; raises "TQVBFile.SetData : read only !" in read mode.
    void SetData(const std::string &value);
    /// Writes the decoded data to the disk file `aFile` (UTF-8 path): a new file in place,
    /// removed when the read fails; an existing one through a temporary file beside it,
    /// renamed over `aFile` once complete, so a failed read leaves it as it was. Refuses
    /// to write through a link at `aFile`. Raises
    /// "TQVBFile.ReadToFile : write only !" in write mode. (QVBFileDisk.cpp)
    void ReadToFile(const std::string &aFile);
    /// Stores the content of the disk file `aFile`; with `digest`, also gives the SHA3-256
    /// of exactly the bytes stored, hashed while they stream. Raises
    /// "TQVBFile.WriteFromFile : read only !" in read mode.
    void WriteFromFile(const std::string &aFile,
                       const TQVBCompressionProgressEvent &onCompressionProgress = {},
                       TSHA3_256_Hash *digest = nullptr);

private:
    friend class TQVBDirectory;
    friend class TQVBRewriter; // copies stored bytes into another archive (QVBRewrite.cpp)
    friend class TQVBEntryStream;
    friend std::default_delete<TQVBFile>; // the owning list's pointers, made by make_unique

    ~TQVBFile() override = default;
    /// Refuses negative sizes and stored bytes outside the entry data area.
    void CheckStoredRange() const;

    // An archive may hold a million entries: the record stays within 72 bytes (the owner
    // is the parent's; the offset, within the 56 bits that ReadFromFiler admits, shares
    // its word with the style).
    std::u16string FName;
    TQVBDirectory *FParent = nullptr;
    std::int64_t FSize = 0;
    std::int64_t FActualSize = 0;
    std::int64_t FOffset : 56 = 0;
    TQVBCompressionStyle FCompressionStyle : 8 = csAutomatic;
};

/// A directory node: owns its subdirectories and files. Created only by its parent (or
/// the archive, for the root) and destroyed only with it.
class TQVBDirectory final : public TLoadSaveAble
{
public:
    explicit TQVBDirectory(TQVBNodeKey /*key*/) {}

    std::string ClassName() const override { return "TQVBDirectory"; }

    TQVBObject *Owner() const { return FOwner; }
    TQVBDirectory *Parent() const { return FParent; }
    const std::u16string &Name() const { return FName; }
    /// Levels below the root (the root is 0).
    std::int32_t Depth() const { return FDepth; }

    std::int32_t DirectoryCount() const { return FDirectories.Count(); }
    std::int32_t FileCount() const { return FFiles.Count(); }
    TQVBDirectory *GetDirectories(std::int32_t index) const;
    TQVBFile *GetFiles(std::int32_t index) const;

    /// The first subdirectory / file whose name matches (same length, case ignored:
    /// ASCII folding, then the locale from the first non-ASCII difference), or null.
    TQVBDirectory *DirectoryByName(std::u16string_view aName) const;
    TQVBFile *FileByName(std::u16string_view aName) const;

    /// Appends a new subdirectory; raises EQVBException past 1000 levels below the root.
    TQVBDirectory *CreateDirectory(std::u16string name);
    /// Appends a new file entry (style csAutomatic).
    TQVBFile *CreateFile(std::u16string name);

    /// "" for the root, else "\a\b" down to this directory.
    std::u16string FullPath() const;

    /// Adds the disk folder `dirPathName` below this directory of a write-mode archive:
    /// its files and (with sdoRecurse) subfolders, depth first in name order, each file
    /// with `compressionStyle` (csLZMAexe only for ".exe" and ".dll", else csLZMA), and
    /// with sdoHashSha3 a "NAME.sha3" digest entry after each file. Names that do not fit
    /// `fileMask`, hidden ones (".hidden"), folders starting with "." and entries matched
    /// by `exclusions` (full folder paths, bare file names) are left out. What cannot be
    /// stored is skipped and reported to `onWarning`, and the rest is stored: a file or
    /// subfolder that cannot be read or listed, a name that is not UTF-8 (or, in a
    /// version 1.00 archive, not Windows-1252), a link to a folder (never entered), a link
    /// that leads nowhere or into a loop, anything that is not a regular file. Raises on
    /// other errors (`dirPathName` itself cannot be listed, a codec or write error); what
    /// was added stays.
    /// (QVBStoreFolder.cpp)
    void StoreSystemDirectory(const std::string &dirPathName, std::u16string_view fileMask,
                              TQVBStoreDirectoryOptions options,
                              const TQVBCompressionProgressEvent &onCompressionProgress,
                              TQVBCompressionStyle compressionStyle, const TMaskArray &exclusions,
                              const TQVBStoreWarningEvent &onWarning = {});
    /// Writes this directory of a read-mode archive (files, then subdirectories) into the
    /// disk folder `dirPathName`, created when missing. Never writes outside it: unsafe
    /// entry names anywhere below are refused (EQVBEntryError) before anything is
    /// written, and no link inside the folder is followed. A new file is written in place
    /// and removed when its entry fails or a signal arrives; a file that replaces another
    /// goes through a temporary file flushed to the disk before the rename, so a failed
    /// entry leaves an existing file as it was and only complete files remain; what was
    /// restored before an error stays. (QVBRestoreFolder.cpp)
    void RestoreSystemDirectory(const std::string &dirPathName,
                                const TQVBRestoreFileEvent &onFile = {});

    /// Name hashes of a large list, sorted, for lookups in logarithmic time (internal).
    struct TNameIndex;

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Reads the record and the whole subtree; raises EQVBInvalidFormat for an item of
    /// the wrong kind in either list, for nesting past 1000 levels and for more than
    /// kQVBMaxDirectoryEntries entries in the archive.
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    friend class TQVBObject;
    friend class TQVBFile;
    friend class TQVBRewriter;
    friend std::default_delete<TQVBDirectory>; // the owners' pointers, made by make_unique

    ~TQVBDirectory() override;
    void Adopt(TVirtualConstructedObject &item, bool directoryList);
    /// Counts one more node read into the owner's tree; raises past the bound.
    void CountReadNode() const;
    /// Drops the name indexes after a change to either list or a name.
    void NamesChanged();

    TQVBObject *FOwner = nullptr;
    TQVBDirectory *FParent = nullptr;
    std::u16string FName;
    std::int32_t FDepth = 0;
    TObjectList FDirectories;
    TObjectList FFiles;
    // Built on the first lookup in a large list and kept until the list changes; lookups
    // from several threads may build one at once, and the first stored wins.
    mutable std::atomic<TNameIndex *> FDirectoryIndex{nullptr};
    mutable std::atomic<TNameIndex *> FFileIndex{nullptr};
};

inline TQVBObject *TQVBFile::Owner() const
{
    return FParent != nullptr ? FParent->Owner() : nullptr;
}

/// An archive opened for reading (tree loaded at once, data read on demand) or created
/// for writing (filled front to back, then finished). The two modes never mix.
class TQVBObject
{
    /// Only the Create... functions make archive objects.
    struct TCreateKey
    {
        explicit TCreateKey() = default;
    };

public:
    explicit TQVBObject(TCreateKey /*key*/) {}

    /// Opens the archive held in `srcStream` (from position 0); the stream is not owned
    /// and must outlive the archive. Raises EQVBInvalidFormat and the decoder errors.
    static std::unique_ptr<TQVBObject> Create(TStream &srcStream);
    /// Opens a file (UTF-8 path); raises EQVBFileDoesNotExist with the file name.
    static std::unique_ptr<TQVBObject> Create(const std::string &srcFile);
    /// Opens an archive held in a byte string.
    static std::unique_ptr<TQVBObject> CreateFromString(std::string data);
    /// Opens an archive held in memory the caller keeps alive (an embedded byte array).
    static std::unique_ptr<TQVBObject> CreateFromMemory(const void *data, std::int32_t size);
    /// Starts an archive that is to become the file `destFile` (UTF-8 path). Nothing
    /// touches `destFile` until Finish: the archive is written to a temporary file beside
    /// it (beside where a symbolic link at `destFile` leads: the link is kept), with the
    /// permissions of the file it replaces, recorded so that SIGINT, SIGTERM and SIGHUP
    /// remove it; Finish flushes it to the disk and renames it over `destFile`. Destroying
    /// the object unfinished while an exception unwinds, after a failed write, or calling
    /// Abandon removes the temporary file and keeps an existing `destFile` as it was.
    /// Raises EFCreateError naming `destFile` when it exists and is not a regular file, or
    /// when the temporary file cannot be created.
    static std::unique_ptr<TQVBObject> CreateNew(const std::string &destFile,
                                                 TQVBObjectOptions options = 0);
    /// Starts an archive in an empty stream that is not owned.
    static std::unique_ptr<TQVBObject> CreateNew(TStream &destStream,
                                                 TQVBObjectOptions options = 0);

    TQVBObject(const TQVBObject &) = delete;
    TQVBObject &operator=(const TQVBObject &) = delete;
    /// Finishes a write-mode archive not yet finished, as a best effort (errors are
    /// swallowed: call Finish to see them), then releases the stream and the tree. An
    /// archive being written to a file is abandoned instead (see CreateNew) when the
    /// object is destroyed by an exception unwinding or after a write to it failed.
    ~TQVBObject();

    /// Write mode: appends the label and the packed directory, then records their
    /// position in the header. Raises on failure (the 2 GiB limit, a full disk); the
    /// header then still holds 0, so the file is never mistaken for a complete archive.
    /// An archive made by CreateNew(destFile) is then flushed to the disk and renamed
    /// over its destination; a failure on the way abandons it (the destination is kept).
    /// Attempted once; later calls do nothing.
    void Finish();
    /// Drops an unfinished archive being written to a file: its temporary file is removed
    /// and the file it was to replace stays as it was. Later writes and Finish are
    /// refused. Does nothing for a finished archive or one written to a given stream.
    void Abandon();
    /// The errno of the first write to the archive's own file that failed (a full disk);
    /// 0 when none has, or for an archive written to a given stream.
    int WriteErrorCode() const;
    /// For CreateNew(destFile): the file that Finish replaces (where links lead); else "".
    const std::string &DestinationFile() const { return FDestination; }

    bool IsWriteMode() const { return FOpenWrite; }
    bool IsFinished() const { return FFinished; }
    TQVBObjectOptions Options() const { return FOptions; }
    const std::string &QVBVersion() const { return FQVBVersion; }
    const std::string &IDString() const { return FIDString; }
    void SetIDString(std::string idString) { FIDString = std::move(idString); }
    const std::string &CryptKey() const { return FCryptKey; }
    void SetCryptKey(std::string cryptKey) { FCryptKey = std::move(cryptKey); }
    TQVBDirectory *Root() const { return FRoot.get(); }

    TQVBDirectory *ActiveDirectory() const { return FActiveDirectory; }
    /// Raises "TQVBObject.SetActiveDirectory : Bad param" for a directory not in the tree.
    void SetActiveDirectory(TQVBDirectory *directory);
    std::u16string ActivePath() const;
    /// Resolves "\" + path from the root; raises "TQVBObject.SetActivePath : invalid path".
    void SetActivePath(std::u16string_view path);

    /// Resolves a backslash-separated path ("." and ".." allowed; a leading backslash
    /// starts at the root, else at the active directory); null when it leads nowhere.
    TQVBDirectory *ResolvePath(std::u16string_view path) const;
    /// The file a path names, or null.
    TQVBFile *GetFile(std::u16string_view fileName) const;
    bool FileExists(std::u16string_view fileName) const { return GetFile(fileName) != nullptr; }
    /// True when any entry in the tree is enciphered (csCryptRC5).
    bool HasCryptedFiles() const;

private:
    friend class TQVBFile;
    friend class TQVBDirectory;
    friend class TQVBRewriter;
    friend class TQVBEntryStream;

    /// Writes a node's name as the owner's version stores names (single-byte in 1.00).
    static void WriteNodeName(TVirtualWriter &writer, const TQVBObject *owner,
                              const std::u16string &name);
    void Open();
    void ReadDirectoryBlock(TStream &stream);
    void StartNew(TQVBObjectOptions options);
    void WriteDirectoryBlock();
    /// Flushes the temporary file and renames it over the destination.
    void CommitFile();
    /// Removes the temporary file and forgets it.
    void DiscardFile() noexcept;

    TStream *FStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    std::string FIDString;
    std::string FQVBVersion;
    std::string FCryptKey;
    std::unique_ptr<TQVBDirectory> FRoot; ///< destroyed before an owned stream
    TQVBDirectory *FActiveDirectory = nullptr;
    TQVBObjectOptions FOptions = 0;
    std::int64_t FDirectoryPos = 0; ///< read mode: where the entry data ends
    std::int64_t FNodesRead = 0;    ///< while the directory block is read: nodes so far
    std::mutex FReadLock;
    bool FOpenWrite = false;
    bool FFinished = false;
    // CreateNew(destFile): where the archive goes, the temporary file it is written to
    // meanwhile (empty once renamed or removed), the exceptions in flight when it began
    // (more at destruction: it is being unwound) and whether an entry write failed.
    std::string FDestination;
    std::string FTemporaryFile;
    int FUncaughtAtStart = 0;
    bool FWriteFailed = false;
};

} // namespace qvb
