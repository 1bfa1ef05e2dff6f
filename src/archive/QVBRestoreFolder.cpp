// Restoring an archive directory to a disk folder: TQVBDirectory::RestoreSystemDirectory.
//
// A second thread decodes the entries ahead, in the order they are written, while the
// calling thread creates the folders and files and writes what was decoded: decoding and
// the file system's work overlap. Decoding ahead is bounded (kDecodeAheadBudget); an
// entry larger than kDecodeAheadLimit is decoded by the calling thread as it is written.
#include "archive/QVBArchive.h"
#include "archive/QVBFileDisk.h"
#include "archive/USystemFolders.h"
#include "base/UMessageText.h"
#include "base/UText.h"
#include "base/UThreadPool.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qvb {

namespace {

constexpr std::int64_t kDecodeAheadLimit = 1 << 20;   // larger entries are decoded in turn
constexpr std::int64_t kDecodeAheadBudget = 16 << 20; // decoded bytes waiting to be written

// Appends what is written to a byte string.
class TByteStringWriter final : public TStream
{
public:
    explicit TByteStringWriter(std::string &bytes)
        : FBytes(bytes)
    {}
    std::int64_t Read(void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        FBytes.append(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        if (offset != 0 || origin != soCurrent)
            throw EStreamError("Seek not supported by this stream");
        return static_cast<std::int64_t>(FBytes.size());
    }

private:
    std::string &FBytes;
};

// The files of `directory` in the order RestoreInto writes them: its own files, then
// those of each subfolder in turn.
void ListInWriteOrder(const TQVBDirectory &directory, std::vector<TQVBFile *> &files)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i)
        files.push_back(directory.GetFiles(i));
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        ListInWriteOrder(*directory.GetDirectories(i), files);
}

// Decodes the entries of a list ahead on its own thread; the calling thread takes them in
// list order. An entry's decoding error is handed over with it, to be raised in its turn.
// Each side wakes the other only after a batch (kWakeBatch entries, or half the budget),
// not for every entry: a wake-up costs about as much as decoding a small file.
class TDecodeAhead
{
public:
    struct TDecoded
    {
        bool ahead = false; ///< false: too large, decoded by whoever writes it
        std::string bytes;
        std::exception_ptr error;
    };

    explicit TDecodeAhead(std::vector<TQVBFile *> files)
        : FFiles(std::move(files))
        , FThread([this] { Run(); })
    {}
    TDecodeAhead(const TDecodeAhead &) = delete;
    TDecodeAhead &operator=(const TDecodeAhead &) = delete;
    ~TDecodeAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FStopped = true;
        }
        FRoom.notify_one();
        FThread.join();
    }

    /// The next entry of the list, once decoded.
    TDecoded Take()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        if (FDecoded.empty()) {
            FTakerWaits = true;
            FReady.wait(lock, [this] { return !FDecoded.empty(); });
            FTakerWaits = false;
        }
        TDecoded next = std::move(FDecoded.front());
        FDecoded.pop_front();
        FBytes -= static_cast<std::int64_t>(next.bytes.size());
        const bool wake =
            FDecoderWaits && FDecoded.size() <= kMaxAhead / 2 && FBytes <= kDecodeAheadBudget / 2;
        lock.unlock();
        if (wake)
            FRoom.notify_one();
        return next;
    }

private:
    static constexpr std::size_t kMaxAhead = 512; // entries decoded and not taken
    static constexpr std::size_t kWakeBatch = 32;

    void Run()
    {
        std::size_t sinceWake = 0;
        for (TQVBFile *file : FFiles) {
            TDecoded decoded;
            const std::int64_t size = file->ActualSize();
            decoded.ahead = size >= 0 && size <= kDecodeAheadLimit;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                const auto hasRoom = [&] {
                    return FStopped || FDecoded.empty() ||
                           (FDecoded.size() < kMaxAhead &&
                            FBytes + (decoded.ahead ? size : 0) <= kDecodeAheadBudget);
                };
                if (!hasRoom()) {
                    if (FTakerWaits)
                        FReady.notify_one(); // what is there is all it gets for now
                    sinceWake = 0;
                    FDecoderWaits = true;
                    FRoom.wait(lock, hasRoom);
                    FDecoderWaits = false;
                }
                if (FStopped)
                    return;
            }
            if (decoded.ahead) {
                try {
                    decoded.bytes.reserve(static_cast<std::size_t>(size));
                    TByteStringWriter writer(decoded.bytes);
                    file->ReadToStream(writer);
                } catch (...) {
                    decoded.error = std::current_exception();
                }
            }
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FBytes += static_cast<std::int64_t>(decoded.bytes.size());
                // the taker waits for this one entry when it is to be decoded there
                wake = FTakerWaits &&
                       (++sinceWake >= kWakeBatch || !decoded.ahead || file == FFiles.back());
                FDecoded.push_back(std::move(decoded));
            }
            if (wake) {
                sinceWake = 0;
                FReady.notify_one();
            }
        }
    }

    const std::vector<TQVBFile *> FFiles;
    std::mutex FMutex;
    std::condition_variable FReady;
    std::condition_variable FRoom;
    std::deque<TDecoded> FDecoded;
    std::int64_t FBytes = 0;
    bool FStopped = false;
    bool FTakerWaits = false;
    bool FDecoderWaits = false;
    std::thread FThread; // last: it starts once everything it uses is made
};

// The entry's path for a message (each name escaped and shortened).
std::string JoinedEntryPath(const std::vector<std::u16string> &path)
{
    std::string joined;
    for (const std::u16string &name : path)
        joined += '\\' + MessageName(name);
    return MessagePath(joined, 2 * kMessageNameLimit);
}

// Empty when `name` is safe as one file or folder name inside the destination, else why
// not.
std::string UnsafeNameReason(const std::u16string &name)
{
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string::npos)
        return "refused: an entry name may not be empty, \".\" or \"..\", or hold \"/\", \"\\\" "
               "or NUL";
    // valid Unicode, so that the UTF-8 name on disk reads back the same: no unpaired
    // surrogate (checked in place: a name may be huge)
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return "refused: the name is not valid Unicode";
    }
    return {};
}

void CheckNames(const TQVBDirectory &directory, std::vector<std::u16string> &path)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        const TQVBFile &file = *directory.GetFiles(i);
        const std::string reason = UnsafeNameReason(file.Name());
        if (!reason.empty()) {
            path.push_back(file.Name());
            throw EQVBEntryError(path, reason, file.CompressionStyle());
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        path.push_back(child.Name());
        const std::string reason = UnsafeNameReason(child.Name());
        if (!reason.empty())
            throw EQVBEntryError(path, reason, csNoCompression);
        CheckNames(child, path);
        path.pop_back();
    }
}

void RestoreInto(const TQVBDirectory &directory, int folderFd, const std::string &folder,
                 std::vector<std::u16string> &path, const TQVBRestoreFileEvent &onFile,
                 TDecodeAhead *decoder)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i) {
        TQVBFile &file = *directory.GetFiles(i);
        if (directory.Owner()->IsWriteMode())
            throw Exception("TQVBFile.ReadToFile : write only !");
        if (onFile)
            onFile(file);
        const std::string name = Utf16ToUtf8(file.Name());
        TDecodeAhead::TDecoded decoded;
        if (decoder != nullptr)
            decoded = decoder->Take();
        try {
            if (decoded.ahead)
                WriteDiskFileAt(folderFd, name, MessagePath(JoinDiskPath(folder, name)),
                                [&decoded](TStream &destination) {
                                    if (decoded.error)
                                        std::rethrow_exception(decoded.error);
                                    destination.WriteBuffer(
                                        decoded.bytes.data(),
                                        static_cast<std::int64_t>(decoded.bytes.size()));
                                });
            else
                ReadEntryToFileAt(file, folderFd, name, MessagePath(JoinDiskPath(folder, name)));
        } catch (const std::exception &e) {
            path.push_back(file.Name());
            throw EQVBEntryError(path, ErrorText(e), file.CompressionStyle());
        }
    }
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i) {
        const TQVBDirectory &child = *directory.GetDirectories(i);
        const std::string name = Utf16ToUtf8(child.Name());
        const std::string diskPath = JoinDiskPath(folder, name);
        path.push_back(child.Name());
        const auto fail = [&](const char *reason) {
            throw EQVBEntryError(path,
                                 FormatText("Cannot create folder \"%s\". %s",
                                            MessagePath(diskPath).c_str(), reason),
                                 csNoCompression);
        };
        if (::mkdirat(folderFd, name.c_str(), 0777) != 0 && errno != EEXIST)
            fail(std::strerror(errno));
        struct stat info
        {
        };
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail(std::strerror(errno));
        if (S_ISLNK(info.st_mode))
            fail("It is a symbolic link, which is never followed");
        if (!S_ISDIR(info.st_mode))
            fail("A file of that name exists");
        const TFolderHandle childFd(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (childFd.Get() < 0)
            fail(std::strerror(errno));
        RestoreInto(child, childFd.Get(), diskPath, path, onFile, decoder);
        path.pop_back();
    }
}

} // namespace

EQVBEntryError::EQVBEntryError(std::vector<std::u16string> path, const std::string &reason,
                               std::uint8_t style)
    : EQVBException(JoinedEntryPath(path) + ": " + reason)
    , FEntryPath(std::move(path))
    , FReason(reason)
    , FStyle(style)
{}

void TQVBDirectory::RestoreSystemDirectory(const std::string &dirPathName,
                                           const TQVBRestoreFileEvent &onFile)
{
    std::vector<std::u16string> path;
    for (const TQVBDirectory *d = this; d->FParent != nullptr; d = d->FParent)
        path.insert(path.begin(), d->FName);
    CheckNames(*this, path);

    RaiseOpenFileLimit(); // one folder open for each level of the tree
    std::error_code error;
    std::filesystem::create_directories(dirPathName, error);
    if (error)
        throw EFCreateError(FormatText("Cannot create folder \"%s\". %s", dirPathName.c_str(),
                                       error.message().c_str()));
    const TFolderHandle folderFd(::open(dirPathName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0)
        throw EFOpenError(
            FormatText("Cannot open folder \"%s\". %s", dirPathName.c_str(), std::strerror(errno)));
    // an archive open for writing has nothing to decode (its first file says so), and
    // QVB_THREADS=1 asks for one thread
    std::unique_ptr<TDecodeAhead> decoder;
    if (!FOwner->IsWriteMode() && PackingPool() != nullptr) {
        std::vector<TQVBFile *> files;
        ListInWriteOrder(*this, files);
        decoder = std::make_unique<TDecodeAhead>(std::move(files));
    }
    RestoreInto(*this, folderFd.Get(), dirPathName, path, onFile, decoder.get());
}

} // namespace qvb
