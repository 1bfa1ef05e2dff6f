// The archive's tree as a read-only file system.
#include "cli/UArchiveMount.h"

#include "archive/QVBEntryStream.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>

namespace qvb {

// One open handle: the entry, its decoder and, for an entry decoded whole, its bytes and the
// budget share they hold. Its own mutex makes reads of this handle take turns without holding
// FMutex while decoding.
struct TArchiveMount::TOpenFile
{
    std::mutex mutex; ///< one read at a time on the entry's decoder
    TQVBFile *file = nullptr;
    std::unique_ptr<TQVBEntryStream> stream;
    bool mayHoldWhole = false; ///< decoded whole on the first read, if the budget allows
    bool holdsWhole = false;
    std::string whole;
    std::int64_t held = 0; ///< bytes of the budget this file holds
    bool failed = false;   ///< its data is damaged: every read fails
};

namespace {

// A name a folder listing can show: the system's own names and separators cannot be.
bool IsShowable(const std::string &name)
{
    // Rejects empty names, "." and "..", and names holding "/" or NUL; the string_view of length 2
    // is what puts the NUL in the searched set.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Builds the entry's path from its name upward, stopping below the directory with no parent so the
// root's own name is left out.
std::vector<std::u16string> EntryPath(const TQVBFile &file)
{
    std::vector<std::u16string> path{file.Name()};
    for (const TQVBDirectory *d = file.Parent(); d != nullptr && d->Parent() != nullptr;
         d = d->Parent())
        path.insert(path.begin(), d->Name());
    return path;
}

} // namespace

TArchiveMount::TArchiveMount(TQVBObject &archive, TOptions options, std::ostream &err)
    : FArchive(archive)
    , FOptions(options)
    , FErr(err)
{}

TArchiveMount::~TArchiveMount() = default;

// Builds a folder's listing once and keeps it in FListings for the mount's life. Names are
// converted to UTF-8, unshowable ones are dropped, and the first entry of each name wins, so a
// folder hides a file of the same name.
const TArchiveMount::TListing &TArchiveMount::ListingOf(TQVBDirectory *directory)
{
    // the caller holds FMutex
    std::unique_ptr<TListing> &listing = FListings[directory];
    if (listing)
        return *listing;
    listing = std::make_unique<TListing>();
    // folders, then files, as the archive lists them; the first of each exact name
    const auto add = [&](const std::u16string &name16, TNode node) {
        std::string name = Utf16ToUtf8(name16);
        if (!IsShowable(name) || listing->byName.count(name) != 0)
            return;
        listing->byName.emplace(name, node);
        listing->names.push_back(std::move(name));
    };
    for (std::int32_t i = 0; i < directory->DirectoryCount(); ++i)
        add(directory->GetDirectories(i)->Name(), {directory->GetDirectories(i), nullptr});
    for (std::int32_t i = 0; i < directory->FileCount(); ++i)
        add(directory->GetFiles(i)->Name(), {nullptr, directory->GetFiles(i)});
    return *listing;
}

// Walks the path one "/"-separated name at a time from the root; empty pieces from leading,
// doubled or trailing slashes are skipped, so "/" and "" give the root. A name below a file gives
// -ENOTDIR, an unknown name -ENOENT, each with an empty node.
TArchiveMount::TNode TArchiveMount::Find(std::string_view path, int &error)
{
    TNode node{FArchive.Root(), nullptr};
    error = 0;
    // Held for the whole walk because ListingOf fills the shared cache.
    const std::lock_guard<std::mutex> lock(FMutex);
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string_view name =
            path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (name.empty())
            continue;
        if (node.directory == nullptr) {
            error = -ENOTDIR;
            return {};
        }
        const TListing &listing = ListingOf(node.directory);
        const auto found = listing.byName.find(std::string(name));
        if (found == listing.byName.end()) {
            error = -ENOENT;
            return {};
        }
        node = found->second;
    }
    return node;
}

// Attributes come from the node and options alone: folders get 0555 and 2 links plus one per
// subfolder, files get 0444, their size with negatives shown as 0, and 512-byte blocks rounded up
// (1000 bytes give 2).
void TArchiveMount::Fill(struct stat &info, const TNode &node) const
{
    info = {};
    info.st_uid = FOptions.uid;
    info.st_gid = FOptions.gid;
    info.st_atime = info.st_mtime = info.st_ctime = FOptions.modified;
    if (node.directory != nullptr) {
        info.st_mode = S_IFDIR | 0555;
        info.st_nlink = 2 + static_cast<nlink_t>(node.directory->DirectoryCount());
    } else {
        info.st_mode = S_IFREG | 0444;
        info.st_nlink = 1;
        info.st_size = std::max<std::int64_t>(node.file->ActualSize(), 0);
        info.st_blocks = (info.st_size + 511) / 512;
    }
}

int TArchiveMount::GetAttr(std::string_view path, struct stat &info)
{
    int error = 0;
    const TNode node = Find(path, error);
    if (error != 0)
        return error;
    Fill(info, node);
    return 0;
}

int TArchiveMount::ReadDirectory(
    std::string_view path, const std::function<void(const std::string &, const struct stat *)> &add)
{
    int error = 0;
    const TNode node = Find(path, error);
    if (error != 0)
        return error;
    if (node.directory == nullptr)
        return -ENOTDIR;
    // Names and nodes are copied under the lock, so FMutex is not held while `add` runs.
    std::vector<std::pair<std::string, TNode>> entries;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const TListing &listing = ListingOf(node.directory);
        entries.reserve(listing.names.size());
        for (const std::string &name : listing.names)
            entries.emplace_back(name, listing.byName.at(name));
    }
    add(".", nullptr);
    add("..", nullptr);
    struct stat info
    {
    };
    for (const auto &[name, child] : entries) {
        Fill(info, child);
        add(name, &info);
    }
    return 0;
}

// Takes FMutex so messages from concurrent reads do not interleave on FErr, and flushes so each
// failure shows as it happens.
void TArchiveMount::Report(const TQVBFile &file, const std::string &reason)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FErr << "qvb: "
         << MessageLine(EntryFailureText(EntryPath(file), reason, file.CompressionStyle(),
                                         FOptions.keyGiven))
         << "\n"
         << std::flush;
}

int TArchiveMount::Open(std::string_view path, std::uint64_t &handle)
{
    int error = 0;
    const TNode node = Find(path, error);
    if (error != 0)
        return error;
    if (node.file == nullptr)
        return -EISDIR;
    TQVBFile &file = *node.file;
    // An enciphered entry without a key is refused before any decoder is built.
    if (file.CompressionStyle() == csCryptRC5 && !FOptions.keyGiven) {
        Report(file, "cannot be read without the archive's key");
        return -EACCES;
    }
    auto open = std::make_unique<TOpenFile>();
    open->file = &file;
    // Building the decoder can fail: lack of memory gives -ENOMEM without a message; any other
    // error is reported and gives -EIO.
    try {
        open->stream = std::make_unique<TQVBEntryStream>(file);
    } catch (const std::bad_alloc &) {
        return -ENOMEM;
    } catch (const std::exception &e) {
        Report(file, ErrorText(e));
        return -EIO;
    }
    const TQVBEntryStream::TAccess access = open->stream->Access();
    // Only entries read sequentially or whole, and no larger than wholeEntryLimit, may be held
    // decoded; whether the budget allows it is settled at the first read.
    open->mayHoldWhole =
        (access == TQVBEntryStream::eaSequential || access == TQVBEntryStream::eaWhole) &&
        open->stream->Size() <= FOptions.wholeEntryLimit;
    // Handles count up from 1 and are not reused.
    const std::lock_guard<std::mutex> lock(FMutex);
    handle = FNextHandle++;
    FOpenFiles.emplace(handle, std::move(open));
    return 0;
}

std::int64_t TArchiveMount::Read(std::uint64_t handle, char *buffer, std::size_t size,
                                 std::int64_t offset)
{
    TOpenFile *found = OpenFile(handle);
    if (found == nullptr)
        return -EBADF;
    TOpenFile &open = *found;
    // Reads of one handle take turns; FMutex is taken only briefly inside, for the budget.
    const std::lock_guard<std::mutex> lock(open.mutex);
    if (open.failed)
        return -EIO;
    TQVBEntryStream &stream = *open.stream;
    const std::int64_t length = stream.Size();
    // At or past the end, or for a size of 0, the read gives 0 bytes.
    if (offset >= length || size == 0)
        return 0;
    // The count is capped by what is left: length 100, offset 90 and size 4096 give 10.
    const std::int64_t count =
        std::min<std::int64_t>(static_cast<std::int64_t>(size), length - offset);
    try {
        // First read of a holdable entry: its whole length is reserved only if it still fits the
        // shared budget; with a 256 MiB budget and 200 MiB held, a 64 MiB entry streams instead.
        if (open.mayHoldWhole && !open.holdsWhole) {
            {
                const std::lock_guard<std::mutex> budget(FMutex);
                if (FHeld + length <= FOptions.wholeEntryBudget) {
                    FHeld += length;
                    open.held = length;
                }
            }
            // The attempt is made once per handle, so a refused reservation is not retried on
            // later reads.
            open.mayHoldWhole = false;
            if (open.held > 0) {
                try {
                    open.whole.resize(static_cast<std::size_t>(length));
                    stream.Seek(0, soBeginning);
                    stream.ReadBuffer(open.whole.data(), length);
                    open.holdsWhole = true;
                } catch (...) {
                    // On a failed decode the buffer's memory is released and the reservation
                    // returned before the error reaches the handlers below.
                    std::string().swap(open.whole);
                    const std::lock_guard<std::mutex> budget(FMutex);
                    FHeld -= open.held;
                    open.held = 0;
                    throw;
                }
            }
        }
        // A held entry answers from memory at any offset without touching the decoder.
        if (open.holdsWhole) {
            std::memcpy(buffer, open.whole.data() + offset, static_cast<std::size_t>(count));
            return count;
        }
        // Otherwise the decoder seeks to the offset and reads until count bytes arrive or a read
        // gives 0, which ends the result short.
        stream.Seek(offset, soBeginning);
        std::int64_t done = 0;
        while (done < count) {
            const std::int64_t n = stream.Read(buffer + done, count - done);
            if (n == 0)
                break;
            done += n;
        }
        return done;
    } catch (const std::bad_alloc &) {
        return -ENOMEM;
    } catch (const std::exception &e) {
        open.failed = true;
        Report(*open.file, ErrorText(e));
        return -EIO;
    }
}

// Looks the handle up under FMutex; null for an unknown or released handle.
TArchiveMount::TOpenFile *TArchiveMount::OpenFile(std::uint64_t handle) const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FOpenFiles.find(handle);
    return found == FOpenFiles.end() ? nullptr : found->second.get();
}

void TArchiveMount::Release(std::uint64_t handle)
{
    // Declared before the lock, so the open file is destroyed after FMutex is released; its held
    // bytes go back to the budget.
    std::unique_ptr<TOpenFile> open;
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FOpenFiles.find(handle);
    if (found == FOpenFiles.end())
        return;
    open = std::move(found->second);
    FOpenFiles.erase(found);
    FHeld -= open->held;
}

std::int64_t TArchiveMount::HeldBytes() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FHeld;
}

} // namespace qvb
