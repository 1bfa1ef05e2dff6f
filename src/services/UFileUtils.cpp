// System facts and file helpers of the application services.
#include "services/UFileUtils.h"

#include "base/UExceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvb {

namespace {

// The alphabet has 64 characters, so the low six bits of a byte index it with each character
// equally likely.
constexpr std::string_view kTokenAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Owns one descriptor and closes it on destruction. Close returns whether close succeeded and
// leaves -1 behind, so the destructor does not close the descriptor a second time.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int fd)
        : FFd(fd)
    {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return FFd; }
    /// Closes now and reports whether the close succeeded.
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

} // namespace

const std::string &ExecutablePath()
{
    // The static is set on the first call and reused. A failed link read caches the empty string.
    static const std::string path = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : self.string();
    }();
    return path;
}

std::string TemporaryFolder()
{
    const char *tmpdir = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path naming an existing folder.
    std::string folder = tmpdir != nullptr && tmpdir[0] == '/' && FolderExists(tmpdir)
                             ? std::string(tmpdir)
                             : std::string("/tmp");
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string CurrentUserName()
{
    // The re-entrant lookup of the effective user stores its strings in this buffer. On any
    // failure the USER variable is used instead.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    const char *user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::string ComputerName()
{
    char name[256] = {};
    // The array is zeroed and one byte is held back, so the name stays terminated even when it is
    // cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string RandomToken(int bits)
{
    if (bits < 1)
        bits = 120;
    // Rounds up to whole six-bit characters: 72 bits give (72 + 5) / 6 = 12, and 7 bits give 2.
    const std::size_t count = (static_cast<std::size_t>(bits) + 5) / 6;
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1)
        throw Exception("The system's random source failed");
    for (char &c : bytes)
        c = kTokenAlphabet[static_cast<unsigned char>(c) & 63];
    return bytes;
}

std::string CreateTempFile()
{
    const std::string folder = TemporaryFolder();
    std::string path;
    int lastError = 0;
    // a clash of 72 random bits is all but impossible; a few tries cover a hostile folder
    for (int attempt = 0; attempt < 8; ++attempt) {
        path = folder + "TMP" + RandomToken(72) + ".tmp";
        // O_EXCL makes creation fail rather than open an existing file. Only a name clash (EEXIST)
        // is retried; any other error ends the loop, and after eight clashes the last error is
        // reported.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    throw EFCreateError(
        FormatText("Cannot create file \"%s\". %s", path.c_str(), std::strerror(lastError)));
}

bool IsDevelopmentEnvironment(std::string_view executablePath)
{
    std::string lower(executablePath);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Matches anywhere in the path, folder names included.
    return lower.find("bds") != std::string::npos;
}

std::string ExtractFileName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // A dot counts only inside the file name. "/opt/qvb.d/qvbexplorer" has its only dot in a
    // folder, so the extension is appended. A name starting with a dot loses everything from that
    // dot.
    const std::size_t dot = path.rfind('.');
    const std::size_t end = dot != std::string_view::npos && dot >= nameStart ? dot : path.size();
    return std::string(path.substr(0, end)) + std::string(extension);
}

bool FileExists(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ReadFileBytes(const std::string &path)
{
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw EFOpenError(
            FormatText("Cannot open file \"%s\". %s", path.c_str(), std::strerror(errno)));
    std::string bytes;
    char buffer[65536];
    // Reads 64 KiB at a time until read returns 0, retrying reads that were interrupted.
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(
                FormatText("Cannot read file \"%s\". %s", path.c_str(), std::strerror(errno)));
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write advances past the bytes taken, and the loop writes the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void WriteFileReplacing(const std::string &path, std::string_view bytes, unsigned newFileMode)
{
    std::string target = path;
    std::error_code error;
    // A link is resolved so the rename below replaces its target. If resolving fails, the path
    // itself is used.
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (!error)
            target = resolved.string();
    }
    struct stat existing
    {
    };
    const bool exists = ::stat(target.c_str(), &existing) == 0;

    const std::string folder = ExtractFilePath(target);
    // The hidden temporary name sits in the target's own folder, so the rename stays within one
    // file system.
    const std::string temporary =
        folder + "." + ExtractFileName(target) + "." + RandomToken(48) + ".tmp";
    TFileDescriptor file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                                exists ? 0600 : newFileMode));
    if (file.Get() < 0)
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", temporary.c_str(), std::strerror(errno)));
    bool written = WriteAll(file.Get(), bytes);
    // errno is saved at once because later calls may change it. Each following step runs only
    // while nothing has failed, so the first error is the one reported.
    int writeError = written ? 0 : errno;
    if (written && exists && ::fchmod(file.Get(), existing.st_mode & 07777) != 0) {
        written = false;
        writeError = errno;
    }
    if (written && ::fsync(file.Get()) != 0) {
        written = false;
        writeError = errno;
    }
    // Close always runs; its failure counts only when no earlier error was kept.
    if (!file.Close() && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        throw EWriteError(
            FormatText("Cannot write file \"%s\". %s", target.c_str(), std::strerror(writeError)));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved before unlink, which may change errno.
        const int renameError = errno;
        ::unlink(temporary.c_str());
        throw EFCreateError(FormatText("Cannot create file \"%s\". %s", target.c_str(),
                                       std::strerror(renameError)));
    }
    // the rename itself reaches the disk with the folder
    TFileDescriptor folderFd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the folder makes the rename durable. A failure to open or sync the folder is
    // ignored.
    if (folderFd.Get() >= 0)
        ::fsync(folderFd.Get());
}

} // namespace qvb
