// An archive seen as a read-only file system, without the file system's own calls: paths
// to entries, their attributes, folder listings and reads at any offset, each answering
// with an errno value as a file system must. qvb mount puts FUSE in front of it.
#pragma once

#include "archive/QVBArchive.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace qvb {

class TQVBEntryStream;

/// A read-only view of an archive's tree. Thread-safe: any thread may call any operation.
class TArchiveMount
{
public:
    struct TOptions
    {
        std::time_t modified = 0; ///< every node's times (the archive file's modification)
        unsigned uid = 0;         ///< the owner of every node
        unsigned gid = 0;
        /// Entries unpacked whole (LZMA, Deflate, UCL, fast LZ) up to this size are
        /// decoded once, on the first read, and held while open; larger ones stream.
        std::int64_t wholeEntryLimit = 64 << 20;
        /// What all held entries may take together; past it, more entries stream.
        std::int64_t wholeEntryBudget = 256 << 20;
        bool keyGiven = false; ///< whether the archive's key was given (for messages)
    };

    /// `archive` must outlive the view; `err` hears of every entry that cannot be read.
    TArchiveMount(TQVBObject &archive, TOptions options, std::ostream &err);
    ~TArchiveMount();
    TArchiveMount(const TArchiveMount &) = delete;
    TArchiveMount &operator=(const TArchiveMount &) = delete;

    /// The attributes of `path` ("/" or "/a/b"): 0, or -ENOENT / -ENOTDIR.
    int GetAttr(std::string_view path, struct stat &info);
    /// Calls `add` with each name of the folder `path` ("." and ".." first, without
    /// attributes; the others with theirs): 0, or -ENOENT / -ENOTDIR.
    int ReadDirectory(std::string_view path,
                      const std::function<void(const std::string &, const struct stat *)> &add);
    /// Opens the file `path` for reading: 0 with `handle` set, -EISDIR for a folder, -EACCES
    /// for an enciphered entry when no key was given (said on `err`), -EIO when its data
    /// cannot be read at all.
    int Open(std::string_view path, std::uint64_t &handle);
    /// Reads up to `size` bytes at `offset`: the count (short only at the end), -EIO for
    /// damaged data (said on `err`, nothing else given), -ENOMEM when memory runs out.
    std::int64_t Read(std::uint64_t handle, char *buffer, std::size_t size, std::int64_t offset);
    void Release(std::uint64_t handle);
    /// Bytes held by entries decoded whole, now.
    std::int64_t HeldBytes() const;

private:
    struct TNode
    {
        TQVBDirectory *directory = nullptr;
        TQVBFile *file = nullptr;
    };
    struct TListing
    {
        std::vector<std::string> names;
        std::unordered_map<std::string, TNode> byName;
    };
    struct TOpenFile;

    TNode Find(std::string_view path, int &error);
    TOpenFile *OpenFile(std::uint64_t handle) const;
    const TListing &ListingOf(TQVBDirectory *directory);
    void Fill(struct stat &info, const TNode &node) const;
    void Report(const TQVBFile &file, const std::string &reason);

    TQVBObject &FArchive;
    TOptions FOptions;
    std::ostream &FErr;
    mutable std::mutex FMutex; ///< the listings, the budget and the error output
    std::unordered_map<const TQVBDirectory *, std::unique_ptr<TListing>> FListings;
    std::int64_t FHeld = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<TOpenFile>> FOpenFiles;
    std::uint64_t FNextHandle = 1;
};

} // namespace qvb
