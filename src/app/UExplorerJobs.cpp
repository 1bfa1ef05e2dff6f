// Creating and exporting for the explorer's background work.
#include "app/UExplorerJobs.h"

#include "base/UText.h"
#include "codecs/UStreams.h"

namespace qvb {

bool TProgressThrottle::Due()
{
    const auto now = std::chrono::steady_clock::now();
    if (FStarted && now - FLast < FInterval)
        return false;
    FStarted = true;
    FLast = now;
    return true;
}

void CreateArchiveFromFolder(const std::string &target, const std::string &folder,
                             const TQVBCompressionProgressEvent &onProgress,
                             const TQVBStoreWarningEvent &onWarning)
{
    CreateArchiveFromFolders(target, {folder}, onProgress, onWarning);
}

void CreateArchiveFromFolders(const std::string &target, const std::vector<std::string> &folders,
                              const TQVBCompressionProgressEvent &onProgress,
                              const TQVBStoreWarningEvent &onWarning)
{
    // Written beside `target` and renamed over it by Finish; a cancel (EWorkCancelled
    // raised by `onProgress`) or an error unwinds the archive, which removes its file.
    auto archive = TQVBObject::CreateNew(target);
    for (const std::string &folder : folders) {
        TQVBDirectory *into = archive->Root();
        if (folders.size() > 1) { // each folder under its own name
            std::string name = folder;
            while (name.size() > 1 && name.back() == '/')
                name.pop_back();
            const std::size_t slash = name.rfind('/');
            into = into->CreateDirectory(
                Utf8ToUtf16(slash == std::string::npos ? name : name.substr(slash + 1)));
        }
        into->StoreSystemDirectory(folder, u"*.*", sdoRecurse, onProgress, csAutomatic, {},
                                   onWarning);
    }
    archive->Finish();
}

namespace {

/// The decoded bytes, gathered in blocks; each write first checks the cancel request.
class TCancellableStringStream final : public TBlockStringStream
{
public:
    explicit TCancellableStringStream(const std::atomic<bool> &cancel)
        : FCancel(cancel)
    {}
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        if (FCancel)
            throw EWorkCancelled();
        return TBlockStringStream::Write(buffer, count);
    }

private:
    const std::atomic<bool> &FCancel;
};

} // namespace

std::string ReadEntryData(TQVBFile &file, const std::atomic<bool> &cancel)
{
    if (cancel)
        throw EWorkCancelled();
    TCancellableStringStream buffer(cancel);
    file.ReadToStream(buffer);
    return buffer.ToByteString();
}

void ExportDirectory(TQVBDirectory &directory, const std::string &folder,
                     const TQVBRestoreFileEvent &onFile)
{
    directory.RestoreSystemDirectory(folder, onFile);
}

} // namespace qvb
