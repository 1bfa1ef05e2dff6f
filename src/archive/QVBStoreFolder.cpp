// Storing a disk folder into an archive directory: TQVBDirectory::StoreSystemDirectory.
//
// Several threads share the work without changing a byte of the result: a walker lists
// the folders, decides what is stored, and reads small files ahead (with their digests);
// the process's worker pool packs the files read ahead, several at once; the calling
// thread takes the events in listing order and does everything that touches the archive,
// adding each packed file when its turn comes. Read-ahead and packing ahead are bounded
// (kReadAheadBudget twice: queued and taken, kPackAheadBudget), so memory does not grow
// with the files' sizes: a file larger than kReadAheadLimit is only opened ahead and then
// streamed by the calling thread (its blocks still packed on the pool).
#include "archive/QVBArchive.h"
#include "archive/QVBFileDisk.h"
#include "archive/USystemFolders.h"
#include "base/UText.h"
#include "base/UThreadPool.h"
#include "codecs/UBlockStream.h"
#include "codecs/ULzmaStreams.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace qvb {

namespace {

constexpr std::int64_t kReadAheadLimit = 1 << 20;   // larger files are streamed
constexpr std::int64_t kReadAheadBudget = 8 << 20;  // bytes held by queued events
constexpr std::int64_t kEventCost = 4096;           // what an event costs at least
constexpr std::int64_t kPackAheadBudget = 16 << 20; // source bytes of the files being packed
constexpr std::size_t kMaxPendingEvents = 4096;     // events taken from the walker, not stored
constexpr std::int64_t kPackBatchBytes = 128 << 10; // source bytes one packing task takes
constexpr std::size_t kPackBatchFiles = 64;         // files one packing task takes

struct TStoreJob
{
    std::u16string mask;
    TQVBStoreDirectoryOptions options = 0;
    TQVBCompressionStyle style = csAutomatic;
    const TMaskArray *exclusions = nullptr;
    bool nonUnicode = false;       ///< names are stored as Windows-1252 (version 1.00)
    bool knowsArchiveFile = false; ///< the archive is a disk file: never store it into itself
    dev_t archiveDevice = 0;
    ino_t archiveInode = 0;
};

struct TStoreEvent
{
    enum TKind { sekEnterFolder, sekLeaveFolder, sekFile, sekWarning, sekError };
    TKind kind = sekError;
    std::u16string name;
    std::string path;
    std::string text;                    ///< a file's bytes when read ahead, or the warning
    std::unique_ptr<TFileStream> stream; ///< a large file, open
    bool hasDigest = false;
    TSHA3_256_Hash digest{};
    TQVBCompressionStyle style = csAutomatic; ///< the style the entry gets
    std::exception_ptr error;
    std::int64_t cost = kEventCost;
};

// Raised in the walker when the calling thread has given up.
struct TWalkStopped
{
};

class TStoreQueue
{
public:
    void Push(TStoreEvent event)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FNotFull.wait(lock, [&] {
            return FStopped || FEvents.empty() || FCost + event.cost <= kReadAheadBudget;
        });
        if (FStopped)
            throw TWalkStopped();
        FCost += event.cost;
        FEvents.push_back(std::move(event));
        FNotEmpty.notify_one();
    }
    enum TPopResult { prEvent, prNone, prFinished };
    // prFinished once the walker has finished and every event was taken; prNone when
    // `wait` is false and no event is there yet. Called by one thread: it takes every
    // event there at once, so the two threads meet once a batch, not once an event.
    TPopResult Pop(TStoreEvent &event, bool wait)
    {
        if (FTaken.empty()) {
            std::unique_lock<std::mutex> lock(FMutex);
            if (wait)
                FNotEmpty.wait(lock, [&] { return FFinished || !FEvents.empty(); });
            if (FEvents.empty())
                return FFinished ? prFinished : prNone;
            FTaken.swap(FEvents);
            FCost = 0;
            lock.unlock();
            FNotFull.notify_one();
        }
        event = std::move(FTaken.front());
        FTaken.pop_front();
        return prEvent;
    }
    void Finish()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FFinished = true;
        FNotEmpty.notify_one();
    }
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopped = true;
        FEvents.clear();
        FTaken.clear(); // Stop is called by the thread that pops
        FNotFull.notify_one();
    }

private:
    std::mutex FMutex;
    std::condition_variable FNotEmpty;
    std::condition_variable FNotFull;
    std::deque<TStoreEvent> FEvents;
    std::deque<TStoreEvent> FTaken; ///< taken by Pop's thread, not yet handed out
    std::int64_t FCost = 0;
    bool FFinished = false;
    bool FStopped = false;
};

bool Excluded(const TMaskArray &exclusions, std::u16string_view text)
{
    for (const std::u16string &mask : exclusions)
        if (MatchesMask(mask, text))
            return true;
    return false;
}

// csLZMAexe is for programs and libraries only: any other file gets plain csLZMA.
TQVBCompressionStyle StyleForFile(TQVBCompressionStyle style, std::u16string_view name)
{
    if (style != csLZMAexe)
        return style;
    const std::size_t dot = name.rfind(u'.');
    const std::u16string_view extension =
        dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
    return extension == u".exe" || extension == u".dll" ? csLZMAexe : csLZMA;
}

// ---- the walker's side

// Every warning is about something left out of the archive: its reason ends so.
void PushWarning(TStoreQueue &queue, const std::string &path, const std::string &reason)
{
    TStoreEvent event;
    event.kind = TStoreEvent::sekWarning;
    event.path = path;
    event.text = reason + ": skipped";
    queue.Push(std::move(event));
}

// Opens `name` in the open folder `folderFd` for reading (a link to a file is followed)
// without blocking on a FIFO; null with errno in `error` when it cannot be opened.
std::unique_ptr<TFileStream> OpenFileAt(int folderFd, const std::string &name,
                                        const std::string &path, struct stat &info, int &error)
{
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto stream = std::make_unique<TFileStream>(fd, path);
    if (::fstat(fd, &info) != 0) {
        error = errno;
        return nullptr;
    }
    return stream;
}

void WalkFile(TStoreQueue &queue, const TStoreJob &job, int folderFd, const std::string &diskName,
              const std::string &path, std::u16string name)
{
    struct stat info
    {
    };
    int openError = 0;
    std::unique_ptr<TFileStream> stream = OpenFileAt(folderFd, diskName, path, info, openError);
    if (!stream) {
        PushWarning(queue, path, std::string("cannot read it: ") + std::strerror(openError));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        PushWarning(queue, path, "not a regular file");
        return;
    }
    if (job.knowsArchiveFile && info.st_dev == job.archiveDevice && info.st_ino == job.archiveInode)
        return;
    TStoreEvent event;
    event.kind = TStoreEvent::sekFile;
    event.name = std::move(name);
    event.path = path;
    event.hasDigest = (job.options & sdoHashSha3) != 0;
    event.style = StyleForFile(job.style, event.name);
    if (info.st_size > kReadAheadLimit) {
        event.stream = std::move(stream);
        event.cost = kReadAheadLimit;
    } else {
        // Exactly the bytes the file had when it was opened, as a streamed file gives.
        event.text.resize(static_cast<std::size_t>(info.st_size));
        try {
            stream->ReadBuffer(event.text.data(), info.st_size);
        } catch (const std::exception &e) {
            // nothing of it is in the archive yet: skipped like a file that cannot be opened
            PushWarning(queue, path, "cannot read it: " + ErrorText(e));
            return;
        }
        if (event.hasDigest)
            event.digest = Sha3_256(event.text);
        event.cost = std::max<std::int64_t>(info.st_size, kEventCost);
    }
    queue.Push(std::move(event));
}

// Why a link's target cannot be reached, as a warning says it.
std::string BrokenLinkReason(int linkError)
{
    if (linkError == ELOOP)
        return "a loop of symbolic links";
    if (linkError == ENOENT || linkError == ENOTDIR || linkError == 0)
        return "a symbolic link that leads nowhere";
    return std::string("a symbolic link whose target cannot be reached: ") +
           std::strerror(linkError);
}

// The name as the archive will store it, or false (with the warning pushed) when it
// cannot be stored: not UTF-8, or, in a version 1.00 archive, not Windows-1252.
bool StorableName(TStoreQueue &queue, const TStoreJob &job, const std::string &folder,
                  const TFolderEntry &entry, std::u16string &name)
{
    if (!TryUtf8ToUtf16(entry.name, name)) {
        PushWarning(queue, EscapeFileName(JoinDiskPath(folder, entry.name)),
                    "the name is not valid UTF-8");
        return false;
    }
    if (job.nonUnicode && AnsiToUtf16(Utf16ToAnsi(name)) != name) {
        PushWarning(queue, EscapeFileName(JoinDiskPath(folder, entry.name)),
                    "the name holds characters that Windows-1252 (version 1.00 names) lacks");
        return false;
    }
    return true;
}

// Walks the entries of the folder open as `folderFd` (`folder` is its path, for names
// and messages): everything is opened relative to open folders, so a tree deeper than
// PATH_MAX is walked whole.
void WalkFolder(TStoreQueue &queue, const TStoreJob &job, int folderFd, const std::string &folder,
                const std::vector<TFolderEntry> &entries)
{
    const bool recurse = (job.options & sdoRecurse) != 0;
    for (const TFolderEntry &entry : entries) {
        const bool isFolder = entry.kind == TFolderEntryKind::fekFolder ||
                              entry.kind == TFolderEntryKind::fekFolderLink;
        if (isFolder && (!recurse || entry.name[0] == '.'))
            continue;
        // a name that fails the mask or is hidden is left out without a word, stored or not
        std::u16string name = Utf8ToUtf16(entry.name);
        if (!MatchesMask(job.mask, name) || entry.hidden)
            continue;
        const std::string path = JoinDiskPath(folder, entry.name);
        const bool excluded =
            Excluded(*job.exclusions, isFolder ? Utf8ToUtf16(path) : std::u16string(name));
        if (excluded || !StorableName(queue, job, folder, entry, name))
            continue;
        switch (entry.kind) {
        case TFolderEntryKind::fekFolder: {
            int error = 0;
            // never through a link: the listing said it is a folder, not a link to one
            const TFolderHandle child(OpenSystemFolderAt(folderFd, entry.name, false, error));
            std::vector<TFolderEntry> inside;
            if (child.IsOpen())
                inside = ListSystemFolderAt(child.Get(), error);
            if (error != 0) {
                PushWarning(queue, path,
                            std::string("cannot list the folder: ") + std::strerror(error));
                break;
            }
            TStoreEvent enter;
            enter.kind = TStoreEvent::sekEnterFolder;
            enter.name = std::move(name);
            queue.Push(std::move(enter));
            WalkFolder(queue, job, child.Get(), path, inside);
            TStoreEvent leave;
            leave.kind = TStoreEvent::sekLeaveFolder;
            queue.Push(std::move(leave));
            break;
        }
        case TFolderEntryKind::fekFolderLink:
            PushWarning(queue, path,
                        "a symbolic link to a folder (links to folders are not "
                        "followed)");
            break;
        case TFolderEntryKind::fekFile:
            WalkFile(queue, job, folderFd, entry.name, path, std::move(name));
            break;
        case TFolderEntryKind::fekBrokenLink:
            PushWarning(queue, path, BrokenLinkReason(entry.linkError));
            break;
        case TFolderEntryKind::fekSpecial:
            PushWarning(queue, path, "not a regular file or folder");
            break;
        }
    }
}

void Walk(TStoreQueue &queue, const TStoreJob &job, const std::string &folder)
{
    try {
        int error = 0;
        const TFolderHandle root(OpenSystemFolderAt(AT_FDCWD, folder, true, error));
        std::vector<TFolderEntry> entries;
        if (root.IsOpen())
            entries = ListSystemFolderAt(root.Get(), error);
        if (error != 0)
            throw EFOpenError(
                FormatText("Cannot list folder \"%s\". %s", folder.c_str(), std::strerror(error)));
        WalkFolder(queue, job, root.Get(), folder, entries);
    } catch (const TWalkStopped &) {
        // the calling thread has given up: nobody waits for more
    } catch (...) {
        TStoreEvent failure;
        failure.kind = TStoreEvent::sekError;
        failure.error = std::current_exception();
        try {
            queue.Push(std::move(failure));
        } catch (const TWalkStopped &) {
        }
    }
    queue.Finish();
}

// ---- the calling thread's side

// An event taken from the walker, waiting for its turn; a file read ahead is packed on
// the pool meanwhile (`packing`), and `done` hands the result over.
struct TPendingEvent
{
    TStoreEvent event;
    bool packing = false;
    std::int64_t bytes = 0; ///< source bytes being packed
    TQVBPackedEntry packed;
    std::exception_ptr packError;
    std::atomic<bool> done{false};
};

void Pack(TPendingEvent &pending, const std::string &cryptKey)
{
    try {
        TReadOnlyStream source(std::move(pending.event.text));
        pending.packed = PackEntryData(source, pending.event.style, cryptKey);
    } catch (...) {
        pending.packError = std::current_exception();
    }
    pending.done.store(true, std::memory_order_release);
}

// Files read ahead, packed one after another by one task: a task per small file would
// cost more in hand-offs and wake-ups than the packing itself.
class TPackBatch
{
public:
    void Add(TPendingEvent &pending)
    {
        FItems.push_back(&pending);
        FBytes += pending.bytes;
    }
    bool IsEmpty() const { return FItems.empty(); }
    bool IsFull() const { return FBytes >= kPackBatchBytes || FItems.size() >= kPackBatchFiles; }
    void Start(TTaskGroup &group, const std::string &cryptKey)
    {
        if (FItems.empty())
            return;
        group.Run([items = std::move(FItems), &cryptKey] {
            for (TPendingEvent *item : items)
                Pack(*item, cryptKey);
        });
        FItems.clear();
        FBytes = 0;
    }

private:
    std::vector<TPendingEvent *> FItems;
    std::int64_t FBytes = 0;
};

void StoreFileEvent(TQVBDirectory &target, TPendingEvent &pending,
                    const TQVBCompressionProgressEvent &progress)
{
    TStoreEvent &event = pending.event;
    if (!target.Owner()->IsWriteMode())
        throw Exception("TQVBFile.WriteFromFile : read only !");
    TQVBFile *entry = target.CreateFile(event.name);
    entry->SetCompressionStyle(event.style);
    try {
        if (event.stream) { // hashed as it streams
            WriteEntryFromDisk(*entry, *event.stream, progress,
                               event.hasDigest ? &event.digest : nullptr);
        } else {
            if (pending.packError)
                std::rethrow_exception(pending.packError);
            entry->WritePacked(pending.packed, progress);
        }
    } catch (const std::exception &e) {
        throw EQVBException(event.path + ": " + ErrorText(e));
    }
    if (event.hasDigest) {
        TQVBFile *sidecar = target.CreateFile(event.name + u".sha3");
        sidecar->SetCompressionStyle(csNoCompression);
        sidecar->SetData(
            std::string(reinterpret_cast<const char *>(event.digest.data()), event.digest.size()));
    }
}

// Takes the walker's events in listing order and stores them; the files read ahead are
// packed in batches on the pool (and by this thread while it waits) while the events
// before them are stored.
void StoreEvents(TQVBDirectory &root, TStoreQueue &queue, const std::string &cryptKey,
                 const TQVBCompressionProgressEvent &onCompressionProgress,
                 const TQVBStoreWarningEvent &onWarning)
{
    std::deque<std::unique_ptr<TPendingEvent>> pending;
    std::int64_t pendingBytes = 0;
    TTaskGroup group(PackingPool()); // after `pending`: its end waits for the tasks using it
    TPackBatch batch;
    std::vector<TQVBDirectory *> folders{&root};
    bool walking = true;
    for (;;) {
        // take what the walker has, waiting for it only when nothing else is to be done
        while (walking && pending.size() < kMaxPendingEvents && pendingBytes < kPackAheadBudget) {
            auto next = std::make_unique<TPendingEvent>();
            const TStoreQueue::TPopResult got = queue.Pop(next->event, pending.empty());
            if (got == TStoreQueue::prFinished)
                walking = false;
            if (got != TStoreQueue::prEvent)
                break;
            if (next->event.kind == TStoreEvent::sekFile && !next->event.stream) {
                next->packing = true;
                next->bytes = static_cast<std::int64_t>(next->event.text.size());
                pendingBytes += next->bytes;
                batch.Add(*next);
                if (batch.IsFull())
                    batch.Start(group, cryptKey);
            }
            pending.push_back(std::move(next));
        }
        if (pending.empty()) {
            if (!walking)
                return;
            continue;
        }
        TPendingEvent &head = *pending.front();
        if (head.packing) {
            if (!head.done.load(std::memory_order_acquire)) {
                // nothing may wait on files that no task packs yet
                batch.Start(group, cryptKey);
                group.WaitUntil([&head] { return head.done.load(std::memory_order_acquire); });
            }
            pendingBytes -= head.bytes;
        }
        TStoreEvent &event = head.event;
        if (event.stream)
            batch.Start(group, cryptKey); // packed meanwhile, while this file streams
        switch (event.kind) {
        case TStoreEvent::sekEnterFolder:
            folders.push_back(folders.back()->CreateDirectory(std::move(event.name)));
            break;
        case TStoreEvent::sekLeaveFolder:
            folders.pop_back();
            break;
        case TStoreEvent::sekFile:
            StoreFileEvent(*folders.back(), head, onCompressionProgress);
            break;
        case TStoreEvent::sekWarning:
            if (onWarning)
                onWarning(event.path, event.text);
            break;
        case TStoreEvent::sekError:
            std::rethrow_exception(event.error);
        }
        pending.pop_front();
    }
}

} // namespace

void TQVBDirectory::StoreSystemDirectory(const std::string &dirPathName,
                                         std::u16string_view fileMask,
                                         TQVBStoreDirectoryOptions options,
                                         const TQVBCompressionProgressEvent &onCompressionProgress,
                                         TQVBCompressionStyle compressionStyle,
                                         const TMaskArray &exclusions,
                                         const TQVBStoreWarningEvent &onWarning)
{
    TStoreJob job;
    job.mask = fileMask.empty() ? u"*.*" : std::u16string(fileMask);
    job.options = options;
    job.style = compressionStyle;
    job.exclusions = &exclusions;
    job.nonUnicode = (FOwner->Options() & qvbooNonUnicode) != 0;
    if (const auto *archiveFile = dynamic_cast<const TFileStream *>(FOwner->FStream)) {
        struct stat info
        {
        };
        if (::stat(archiveFile->FileName().c_str(), &info) == 0) {
            job.knowsArchiveFile = true;
            job.archiveDevice = info.st_dev;
            job.archiveInode = info.st_ino;
        }
    }

    RaiseOpenFileLimit(); // the walker holds one folder open for each level of the tree
    TStoreQueue queue;
    std::thread walker([&queue, &job, &dirPathName] { Walk(queue, job, dirPathName); });
    try {
        StoreEvents(*this, queue, FOwner->FCryptKey, onCompressionProgress, onWarning);
    } catch (...) {
        queue.Stop();
        walker.join();
        ReleaseKeptLzmaEncoders();
        throw;
    }
    walker.join();
    // the encoders kept for the next file hold much memory: a batch of files is done
    ReleaseKeptLzmaEncoders();
}

} // namespace qvb
