// Entry data to and from disk files: TQVBFile::ReadToFile and WriteFromFile, and the
// pieces that storing and restoring folders share with them.
#include "archive/QVBFileDisk.h"

#include "base/UTemporaryFile.h"
#include "base/UText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace qvb {

namespace {

// A read-only view of a disk file that ends where the file ended when the view was made,
// and that hashes every byte the first time it is read (an entry write may rewind, as the
// automatic style does after its sample).
class TDigestingStream final : public TStream
{
public:
    TDigestingStream(TStream &source, bool digest)
        : FSource(source)
        , FSize(source.Size())
        , FDigest(digest)
    {
        if (FDigest)
            Sha3Init(FContext, saSha3_256);
        FSource.Seek(0, soBeginning);
    }

    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        count = std::min(count, FSize - FPosition);
        if (count <= 0)
            return 0;
        const std::int64_t got = FSource.Read(buffer, count);
        if (FDigest && got > 0 && FPosition <= FHashed && FPosition + got > FHashed) {
            const std::int64_t skip = FHashed - FPosition;
            Sha3Update(FContext, static_cast<const char *>(buffer) + skip,
                       static_cast<std::size_t>(got - skip));
            FHashed = FPosition + got;
        }
        FPosition += got;
        return got;
    }
    std::int64_t Write(const void * /*buffer*/, std::int64_t /*count*/) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        const std::int64_t target = SeekTarget(offset, origin, FPosition, FSize);
        if (target < 0)
            throw EStreamError("Seek error: before the start of the file");
        if (target != FPosition)
            FSource.Seek(target, soBeginning);
        FPosition = target;
        return FPosition;
    }
    std::int64_t Size() override { return FSize; }

    // The digest of all FSize bytes; whatever the entry write did not read is read now.
    TSHA3_256_Hash Finish()
    {
        if (FHashed < FSize) {
            Seek(FHashed, soBeginning);
            const auto buffer = std::make_unique_for_overwrite<char[]>(1 << 16);
            while (FHashed < FSize) {
                const std::int64_t got = Read(buffer.get(), 1 << 16);
                if (got <= 0)
                    throw EReadError();
            }
        }
        const std::string bytes = Sha3Final(FContext);
        TSHA3_256_Hash digest{};
        std::memcpy(digest.data(), bytes.data(), digest.size());
        return digest;
    }

private:
    TStream &FSource;
    const std::int64_t FSize;
    std::int64_t FPosition = 0;
    std::int64_t FHashed = 0;
    bool FDigest;
    TSha3Context FContext;
};

// A name for a temporary file that no entry is likely to have; O_EXCL settles the rest.
std::string TemporaryName()
{
    static std::atomic<std::uint64_t> counter{0};
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t value = (seed * 0x9E3779B97F4A7C15ULL) ^
                                (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                counter.fetch_add(1);
    return FormatText(".qvb-%012llx.tmp",
                      static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFULL));
}

} // namespace

std::unique_ptr<TFileStream> OpenDiskFileForReading(const std::string &path, struct stat &info)
{
    int error = 0;
    std::unique_ptr<TFileStream> stream = OpenDiskFileForReading(path, info, error);
    if (!stream)
        throw EFOpenError(
            FormatText("Cannot open file \"%s\". %s", path.c_str(), std::strerror(error)));
    return stream;
}

std::unique_ptr<TFileStream> OpenDiskFileForReading(const std::string &path, struct stat &info,
                                                    int &error)
{
    error = 0;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

void WriteEntryFromDisk(TQVBFile &file, TStream &source,
                        const TQVBCompressionProgressEvent &onCompressionProgress,
                        TSHA3_256_Hash *digest)
{
    TDigestingStream view(source, digest != nullptr);
    file.WriteFromStream(view, onCompressionProgress);
    if (digest != nullptr)
        *digest = view.Finish();
}

void ReadEntryToFileAt(TQVBFile &file, int dirFd, const std::string &name,
                       const std::string &displayPath)
{
    WriteDiskFileAt(dirFd, name, displayPath,
                    [&file](TStream &destination) { file.ReadToStream(destination); });
}

void WriteDiskFileAt(int dirFd, const std::string &name, const std::string &displayPath,
                     const TFileContentWriter &writeContent)
{
    struct stat existing
    {
    };
    bool exists = true;
    if (::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode))
            throw EFCreateError(FormatText("Cannot create file \"%s\". It is a symbolic link, "
                                           "which is never written through",
                                           displayPath.c_str()));
        if (S_ISDIR(existing.st_mode))
            throw EFCreateError(FormatText("Cannot create file \"%s\". A folder of that name "
                                           "exists",
                                           displayPath.c_str()));
    } else if (errno == ENOENT) {
        exists = false;
    }
    // A file that does not exist yet is written in place: until it is complete it is
    // recorded as the pending file, so a failure, a cancel or a signal removes it and only
    // complete files remain. A file that replaces another goes through a temporary file
    // beside it, flushed to the disk before the rename: a power cut leaves the old file or
    // the whole new one.
    std::string written;
    int fd = -1;
    auto held = std::make_optional<TSignalsHeld>(); // a Ctrl+C now comes once it is recorded
    if (!exists) {
        written = name;
        do {
            fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            throw EFCreateError(FormatText("Cannot create file \"%s\". %s", displayPath.c_str(),
                                           std::strerror(errno)));
        // made meanwhile by someone else: replaced like any existing file
        if (fd < 0 && ::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISLNK(existing.st_mode) || S_ISDIR(existing.st_mode)))
            throw EFCreateError(FormatText("Cannot create file \"%s\". It appeared as a link or "
                                           "a folder while being written",
                                           displayPath.c_str()));
    }
    const bool direct = fd >= 0;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        written = TemporaryName();
        fd = ::openat(dirFd, written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0)
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", displayPath.c_str(), std::strerror(errno)));
    const TPendingTemporaryFile pending(dirFd, written.c_str()); // removed on Ctrl+C too
    held.reset();
    // a file that replaces another keeps its permissions
    if (!direct && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    try {
        {
            TFileStream stream(fd, displayPath);
            writeContent(stream);
            if (!direct)
                stream.Flush();
        }
        if (!direct && ::renameat(dirFd, written.c_str(), dirFd, name.c_str()) != 0)
            throw EFCreateError(FormatText("Cannot create file \"%s\". %s", displayPath.c_str(),
                                           std::strerror(errno)));
    } catch (...) {
        ::unlinkat(dirFd, written.c_str(), 0);
        throw;
    }
}

void TQVBFile::ReadToFile(const std::string &aFile)
{
    if (Owner()->FOpenWrite)
        throw Exception(ClassName() + ".ReadToFile : write only !");
    const std::size_t slash = aFile.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : aFile.substr(0, slash));
    const std::string name = slash == std::string::npos ? aFile : aFile.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", aFile.c_str(), std::strerror(EISDIR)));
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", aFile.c_str(), std::strerror(errno)));
    try {
        ReadEntryToFileAt(*this, dirFd, name, aFile);
    } catch (...) {
        ::close(dirFd);
        throw;
    }
    ::close(dirFd);
}

void TQVBFile::WriteFromFile(const std::string &aFile,
                             const TQVBCompressionProgressEvent &onCompressionProgress,
                             TSHA3_256_Hash *digest)
{
    if (!Owner()->FOpenWrite)
        throw Exception(ClassName() + ".WriteFromFile : read only !");
    struct stat info
    {
    };
    const std::unique_ptr<TFileStream> source = OpenDiskFileForReading(aFile, info);
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(
            FormatText("Cannot open file \"%s\". It is not a regular file", aFile.c_str()));
    WriteEntryFromDisk(*this, *source, onCompressionProgress, digest);
}

} // namespace qvb
