// The archive object: opening, creating and finishing an archive, and path lookups in its
// tree. Layout: docs/format.md, "Container layout".
#include "archive/QVBArchive.h"

#include "archive/UHelpFile.h"
#include "base/UBytes.h"
#include "base/UMessageText.h"
#include "base/UTemporaryFile.h"
#include "base/UText.h"
#include "codecs/UBlockStream.h"
#include "codecs/UBufferedStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

namespace {

constexpr char16_t kPathDelimiter = u'\\';

template <class T> std::unique_ptr<TVirtualConstructedObject> Construct()
{
    return std::make_unique<T>();
}

} // namespace

// Registered by an explicit call, not by a static initialiser, which a linker may drop
// from a static library without a word.
void RegisterArchiveClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterClass("TQVBDirectory", []() -> std::unique_ptr<TVirtualConstructedObject> {
            return std::make_unique<TQVBDirectory>(TQVBNodeKey());
        });
        RegisterClass("TQVBFile", []() -> std::unique_ptr<TVirtualConstructedObject> {
            return std::make_unique<TQVBFile>(TQVBNodeKey());
        });
        RegisterClass("THelpToc", &Construct<THelpToc>);
        RegisterClass("THelpKeyWords", &Construct<THelpKeyWords>);
        RegisterClass("THelpTocItem", &Construct<THelpTocItem>);
        RegisterClass("THelpHTMLFile", &Construct<THelpHTMLFile>);
        RegisterClass("THelpFormIndex", &Construct<THelpFormIndex>);
        RegisterClass("THelpGlossary", &Construct<THelpGlossary>);
    });
}

void TQVBObject::WriteNodeName(TVirtualWriter &writer, const TQVBObject *owner,
                               const std::u16string &name)
{
    if (owner != nullptr && (owner->Options() & qvbooNonUnicode) != 0)
        writer.WriteDataString("Name", Utf16ToAnsi(name));
    else
        writer.WriteString("Name", name);
}

// ---- TQVBObject: opening

std::unique_ptr<TQVBObject> TQVBObject::Create(TStream &srcStream)
{
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FStream = &srcStream;
    archive->Open();
    return archive;
}

std::unique_ptr<TQVBObject> TQVBObject::Create(const std::string &srcFile)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(srcFile, error))
        throw EQVBFileDoesNotExist(srcFile);
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FOwnedStream = std::make_unique<TFileStream>(srcFile, TFileMode::fmOpenRead);
    archive->FStream = archive->FOwnedStream.get();
    archive->Open();
    return archive;
}

std::unique_ptr<TQVBObject> TQVBObject::CreateFromString(std::string data)
{
    if (data.size() > static_cast<std::size_t>(kQVBMaxDirectoryPos))
        throw EQVBInvalidFormat("TQVBObject.CreateFromString : data larger than 2 GiB");
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FOwnedStream = std::make_unique<TReadOnlyStream>(std::move(data));
    archive->FStream = archive->FOwnedStream.get();
    archive->Open();
    return archive;
}

std::unique_ptr<TQVBObject> TQVBObject::CreateFromMemory(const void *data, std::int32_t size)
{
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FOwnedStream = std::make_unique<TReadOnlyStream>(data, size);
    archive->FStream = archive->FOwnedStream.get();
    archive->Open();
    return archive;
}

void TQVBObject::Open()
{
    RegisterArchiveClasses(); // the directory block recreates its nodes by class name
    TStream &stream = *FStream;
    stream.Seek(0, soBeginning);
    char magic[kQVBMagicSize] = {};
    const std::int64_t got = stream.Read(magic, sizeof magic);
    const std::string_view magicView(magic, sizeof magic);
    if (got != sizeof magic || (magicView != kQVBMagic100 && magicView != kQVBMagic101))
        throw EQVBInvalidFormat("Unsupported version");
    FQVBVersion.assign(magicView);

    const std::int64_t size = stream.Size();
    std::uint8_t position[kQVBDirectoryPosSize];
    if (stream.Read(position, kQVBDirectoryPosSize) != kQVBDirectoryPosSize)
        throw EQVBInvalidFormat("Invalid archive header: the directory position is missing");
    const auto directoryPos = static_cast<std::int32_t>(LoadLE32(position));
    if (directoryPos < kQVBHeaderSize || directoryPos > size - kQVBLabelSize)
        throw EQVBInvalidFormat(FormatText("Invalid directory position %d (archive size %lld)",
                                           directoryPos, static_cast<long long>(size)));
    FDirectoryPos = directoryPos;
    stream.Seek(directoryPos, soBeginning);

    std::string label(kQVBLabelSize, '\0');
    stream.ReadBuffer(label.data(), kQVBLabelSize);
    while (!label.empty() && static_cast<std::uint8_t>(label.back()) <= 0x20)
        label.pop_back();
    FIDString = std::move(label);

    FRoot = std::make_unique<TQVBDirectory>(TQVBNodeKey());
    TQVBDirectory *root = FRoot.get();
    root->FOwner = this;

    // Every node costs far more memory than its record's few bytes: a directory block
    // larger than any real archive needs is refused before it is unpacked.
    std::uint8_t total[kBlockStreamTotalSize];
    if (stream.Read(total, kBlockStreamTotalSize) == kBlockStreamTotalSize &&
        static_cast<std::int32_t>(LoadLE32(total)) > kQVBMaxDirectorySize)
        throw EQVBInvalidFormat(
            FormatText("The directory block is too large (%d bytes, at most %d)",
                       static_cast<std::int32_t>(LoadLE32(total)), kQVBMaxDirectorySize));
    stream.Seek(directoryPos + kQVBLabelSize, soBeginning);
    try {
        ReadDirectoryBlock(stream);
    } catch (const std::bad_alloc &) {
        throw EQVBException(FormatText("out of memory while reading the archive's directory "
                                       "(%lld entries read)",
                                       static_cast<long long>(FNodesRead)));
    }
    FActiveDirectory = root;
}

namespace {

// Reads a block-buffered stream once, front to back, giving back each block as soon as
// the reader has passed it: the unpacked directory and the tree made from it are never
// both whole in memory.
class TConsumingReadStream : public TStream
{
public:
    explicit TConsumingReadStream(TBlockBufferedStream &source)
        : FSource(source)
    {}
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        const std::int64_t got = FSource.Read(buffer, count);
        // The reader looks at the next value's kind and steps back over it: one byte
        // behind the position stays readable.
        FSource.ReleaseBefore(FSource.Position() - 1);
        return got;
    }
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override
    {
        throw EWriteError("The directory stream is read-only");
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        return FSource.Seek(offset, origin);
    }
    std::int64_t Size() override { return FSource.Size(); }
    void SetSize(std::int64_t /*newSize*/) override
    {
        throw EWriteError("The directory stream is read-only");
    }

private:
    TBlockBufferedStream &FSource;
};

} // namespace

void TQVBObject::ReadDirectoryBlock(TStream &stream)
{
    TBlockStringStream tree;
    DeCompressStream(stream, tree);
    tree.Seek(0, soBeginning);
    TConsumingReadStream consuming(tree);
    FNodesRead = 0;
    FRoot->LoadFromStream(consuming);
}

// ---- TQVBObject: creating and finishing

namespace {

// The file an archive written to `target` replaces: `target` itself or, for a symbolic
// link, where its links lead (written there and the link kept). Refuses anything but a
// regular file or a free name.
std::string ArchiveDestination(const std::string &target)
{
    constexpr int kMaxLinks = 40; // as the kernel follows at most
    std::string path = target;
    for (int links = 0;; ++links) {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
            return path; // a new file (or a missing folder, said when creating the file)
        if (!S_ISLNK(info.st_mode)) {
            const std::string where =
                path == target ? std::string()
                               : FormatText(" (where %s leads)", MessagePath(target).c_str());
            throw EFCreateError(FormatText("%s%s: is %s: an archive is written only to a new or "
                                           "a regular file",
                                           MessagePath(path).c_str(), where.c_str(),
                                           FileKindText(info.st_mode).c_str()));
        }
        if (links == kMaxLinks)
            throw EFCreateError(MessagePath(target) + ": a loop of symbolic links");
        // links of /proc state no size
        std::string link(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 4096) + 1,
                         '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            throw EFCreateError(FormatText("%s: cannot read the symbolic link: %s",
                                           MessagePath(path).c_str(), std::strerror(errno)));
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (link.front() == '/' || slash == std::string::npos) {
            path = std::move(link);
        } else {
            path.resize(slash + 1);
            path += link;
        }
    }
}

// A new empty file beside `destination` (".NAME.XXXXXX"), open, recorded for the signal
// handlers in the same step, with the permissions of the file it replaces (a private
// archive stays private) or those of a new file. The handle is kept: reopening the name
// would let a link put there meanwhile redirect the writes.
int CreateTemporaryBeside(const std::string &destination, std::string &path)
{
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    path = folder + "." + base + ".XXXXXX";
    int handle = -1;
    {
        const TSignalsHeld held; // no signal, in any thread, between creating and recording
        handle = ::mkstemp(path.data());
        if (handle < 0)
            throw EFCreateError(FormatText("Cannot create file \"%s\". %s",
                                           MessagePath(destination).c_str(), std::strerror(errno)));
        SetPendingTemporaryFile(AT_FDCWD, path.c_str());
    }
    struct stat existing
    {
    };
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(handle, existing.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(handle, 0666 & ~mask);
    }
    return handle;
}

} // namespace

std::unique_ptr<TQVBObject> TQVBObject::CreateNew(const std::string &destFile,
                                                  TQVBObjectOptions options)
{
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FDestination = ArchiveDestination(destFile);
    const int handle = CreateTemporaryBeside(archive->FDestination, archive->FTemporaryFile);
    archive->FUncaughtAtStart = std::uncaught_exceptions();
    try {
        archive->FOwnedStream =
            std::make_unique<TBufferedFileStream>(handle, archive->FTemporaryFile);
    } catch (...) {
        ::close(handle);
        archive->DiscardFile();
        throw;
    }
    archive->FStream = archive->FOwnedStream.get();
    archive->StartNew(options); // a failure here abandons the file: the object unwinds
    return archive;
}

std::unique_ptr<TQVBObject> TQVBObject::CreateNew(TStream &destStream, TQVBObjectOptions options)
{
    auto archive = std::make_unique<TQVBObject>(TCreateKey());
    archive->FStream = &destStream;
    archive->StartNew(options);
    return archive;
}

void TQVBObject::StartNew(TQVBObjectOptions options)
{
    FOptions = options;
    FQVBVersion.assign((options & qvbooNonUnicode) != 0 ? kQVBMagic100 : kQVBMagic101);
    // Offsets are absolute: the archive always starts at position 0 of its stream.
    FStream->Seek(0, soBeginning);
    FStream->WriteBuffer(FQVBVersion);
    const std::uint8_t unfinished[kQVBDirectoryPosSize] = {};
    FStream->WriteBuffer(unfinished, kQVBDirectoryPosSize);

    FRoot = std::make_unique<TQVBDirectory>(TQVBNodeKey());
    TQVBDirectory *root = FRoot.get();
    root->FOwner = this;
    root->FName = u"\\";
    FActiveDirectory = root;
    FOpenWrite = true;
}

void TQVBObject::WriteDirectoryBlock()
{
    std::string label = FIDString.substr(0, kQVBLabelSize);
    label.resize(kQVBLabelSize, ' ');
    FStream->WriteBuffer(label);

    TBlockStringStream tree;
    FRoot->SaveToStream(tree);
    tree.Seek(0, soBeginning);
    CompressStream(tree, *FStream);
}

void TQVBObject::Finish()
{
    if (!FOpenWrite || FFinished)
        return;
    FFinished = true;
    try {
        const std::int64_t directoryPos = FStream->Position();
        if (directoryPos > kQVBMaxDirectoryPos)
            throw EQVBException(
                FormatText("TQVBObject.Finish : the entry data ends at byte %lld, past the 2 GiB "
                           "limit of the directory position",
                           static_cast<long long>(directoryPos)));
        // The directory block goes first and the position last, so that a failure on the
        // way leaves the position field 0 rather than pointing at an incomplete block.
        WriteDirectoryBlock();
        const std::int64_t end = FStream->Position();
        if (FStream->Size() > end)
            FStream->SetSize(end);
        std::uint8_t position[kQVBDirectoryPosSize];
        StoreLE32(position, static_cast<std::uint32_t>(directoryPos));
        FStream->Seek(kQVBDirectoryPosOffset, soBeginning);
        FStream->WriteBuffer(position, kQVBDirectoryPosSize);
        FStream->Seek(end, soBeginning);
        if (!FTemporaryFile.empty())
            CommitFile();
        else if (auto *file = dynamic_cast<TFileStream *>(FStream))
            file->Flush();
    } catch (...) {
        DiscardFile();
        throw;
    }
}

void TQVBObject::CommitFile()
{
    auto &file = dynamic_cast<TBufferedFileStream &>(*FStream);
    file.FlushBuffer();
    file.Flush();            // on the disk before it takes the archive's name
    const TSignalsHeld held; // renamed and forgotten in one step for the signal handlers
    if (std::rename(FTemporaryFile.c_str(), FDestination.c_str()) != 0)
        throw EFCreateError(FormatText("Cannot create file \"%s\". %s",
                                       MessagePath(FDestination).c_str(), std::strerror(errno)));
    ClearPendingTemporaryFile();
    FTemporaryFile.clear();
}

void TQVBObject::DiscardFile() noexcept
{
    if (FTemporaryFile.empty())
        return;
    const TSignalsHeld held;
    ::unlink(FTemporaryFile.c_str());
    ClearPendingTemporaryFile();
    FTemporaryFile.clear();
}

void TQVBObject::Abandon()
{
    if (FTemporaryFile.empty())
        return;
    FFinished = true; // nothing more is written, and the destructor finishes nothing
    DiscardFile();
}

int TQVBObject::WriteErrorCode() const
{
    if (FTemporaryFile.empty() && FDestination.empty())
        return 0;
    const auto *file = dynamic_cast<const TFileStream *>(FStream);
    return file != nullptr ? file->WriteErrorCode() : 0;
}

TQVBObject::~TQVBObject()
{
    if (!FTemporaryFile.empty() &&
        (std::uncaught_exceptions() > FUncaughtAtStart || FWriteFailed || WriteErrorCode() != 0))
        Abandon(); // never a half-written archive renamed into place
    try {
        Finish();
    } catch (...) {
        // Best effort only: a destructor must not throw; Finish reports the error.
    }
    DiscardFile();
}

// ---- TQVBObject: paths and lookups

TQVBDirectory *TQVBObject::ResolvePath(std::u16string_view path) const
{
    if (path.empty())
        return FActiveDirectory;
    TQVBDirectory *directory = FActiveDirectory;
    if (path.front() == kPathDelimiter) {
        directory = FRoot.get();
        path.remove_prefix(1);
    }
    while (!path.empty() && directory != nullptr) {
        const std::size_t delimiter = path.find(kPathDelimiter);
        const std::u16string_view part = path.substr(0, delimiter);
        path = delimiter == std::u16string_view::npos ? std::u16string_view()
                                                      : path.substr(delimiter + 1);
        if (part.empty() || part == u".")
            continue;
        if (part == u"..")
            directory = directory->Parent();
        else
            directory = directory->DirectoryByName(part);
    }
    return directory;
}

TQVBFile *TQVBObject::GetFile(std::u16string_view fileName) const
{
    const std::size_t delimiter = fileName.rfind(kPathDelimiter);
    if (delimiter == std::u16string_view::npos)
        return FActiveDirectory != nullptr ? FActiveDirectory->FileByName(fileName) : nullptr;
    TQVBDirectory *directory = ResolvePath(fileName.substr(0, delimiter + 1));
    return directory != nullptr ? directory->FileByName(fileName.substr(delimiter + 1)) : nullptr;
}

void TQVBObject::SetActiveDirectory(TQVBDirectory *directory)
{
    const TQVBDirectory *top = directory;
    while (top != nullptr && top->Parent() != nullptr)
        top = top->Parent();
    if (top == nullptr || top != FRoot.get())
        throw Exception("TQVBObject.SetActiveDirectory : Bad param");
    FActiveDirectory = directory;
}

std::u16string TQVBObject::ActivePath() const
{
    return FActiveDirectory != nullptr ? FActiveDirectory->FullPath() : std::u16string();
}

void TQVBObject::SetActivePath(std::u16string_view path)
{
    std::u16string fromRoot(1, kPathDelimiter);
    fromRoot += path;
    TQVBDirectory *directory = ResolvePath(fromRoot);
    if (directory == nullptr)
        throw Exception("TQVBObject.SetActivePath : invalid path");
    FActiveDirectory = directory;
}

namespace {

bool AnyCrypted(const TQVBDirectory &directory)
{
    for (std::int32_t i = 0; i < directory.FileCount(); ++i)
        if (directory.GetFiles(i)->CompressionStyle() == csCryptRC5)
            return true;
    for (std::int32_t i = 0; i < directory.DirectoryCount(); ++i)
        if (AnyCrypted(*directory.GetDirectories(i)))
            return true;
    return false;
}

} // namespace

bool TQVBObject::HasCryptedFiles() const
{
    return FRoot != nullptr && AnyCrypted(*FRoot);
}

} // namespace qvb
