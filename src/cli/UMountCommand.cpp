// qvb mount and qvb unmount: an archive as a read-only folder over FUSE (libfuse3).
#define FUSE_USE_VERSION 31

#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UArchiveMount.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <ostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvb {

namespace {

constexpr const char *kMountUsage = R"(Usage: qvb mount ARCHIVE DIR [--key KEY] [--foreground]

Shows the archive as a read-only folder at DIR (an existing, empty folder), for every
program: its folders and files with their sizes, and the archive's modification time on
each. Files are decoded as they are read. A file that cannot be read (enciphered without
the key, or damaged) gives an error to the program that reads it and a line on stderr.
qvb unmount DIR (or fusermount3 -u DIR) ends the view.

Options:
  --key KEY      the key of enciphered entries (as Windows-1252 bytes)
  --foreground   stay in the foreground until the view ends (Ctrl+C ends it)
)";

constexpr const char *kUnmountUsage = R"(Usage: qvb unmount DIR

Ends the view of an archive that qvb mount shows at DIR.
)";

// The FUSE options: read-only, permissions checked by the kernel from the modes given.
constexpr const char *kFuseOptions = "ro,default_permissions,fsname=qvb,subtype=qvb";

TArchiveMount &View()
{
    return *static_cast<TArchiveMount *>(fuse_get_context()->private_data);
}

int OnGetAttr(const char *path, struct stat *info, fuse_file_info * /*file*/)
{
    return View().GetAttr(path, *info);
}

// With the attributes of each name when the kernel asks for them, which saves it a lookup
// per name.
int OnReadDir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t /*offset*/,
              fuse_file_info * /*file*/, fuse_readdir_flags flags)
{
    const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
    return View().ReadDirectory(path, [&](const std::string &name, const struct stat *info) {
        fill(buffer, name.c_str(), plus ? info : nullptr, 0,
             plus && info != nullptr ? FUSE_FILL_DIR_PLUS : static_cast<fuse_fill_dir_flags>(0));
    });
}

int OnOpen(const char *path, fuse_file_info *file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0)
        return -EROFS;
    std::uint64_t handle = 0;
    const int result = View().Open(path, handle);
    if (result == 0) {
        file->fh = handle;
        file->keep_cache = 1; // the archive does not change under the view
    }
    return result;
}

int OnRead(const char * /*path*/, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    return static_cast<int>(View().Read(file->fh, buffer, size, offset));
}

int OnRelease(const char * /*path*/, fuse_file_info *file)
{
    View().Release(file->fh);
    return 0;
}

// Everything that would change the tree.
int RefusePath(const char * /*path*/, mode_t /*mode*/)
{
    return -EROFS;
}
int RefuseCreate(const char * /*path*/, mode_t /*mode*/, fuse_file_info * /*file*/)
{
    return -EROFS;
}
int RefuseRemove(const char * /*path*/)
{
    return -EROFS;
}
int RefuseLink(const char * /*from*/, const char * /*to*/)
{
    return -EROFS;
}
int RefuseRename(const char * /*from*/, const char * /*to*/, unsigned int /*flags*/)
{
    return -EROFS;
}
int RefuseChmod(const char * /*path*/, mode_t /*mode*/, fuse_file_info * /*file*/)
{
    return -EROFS;
}
int RefuseChown(const char * /*path*/, uid_t /*uid*/, gid_t /*gid*/, fuse_file_info * /*file*/)
{
    return -EROFS;
}
int RefuseTruncate(const char * /*path*/, off_t /*size*/, fuse_file_info * /*file*/)
{
    return -EROFS;
}
int RefuseWrite(const char * /*path*/, const char * /*buffer*/, size_t /*size*/, off_t /*offset*/,
                fuse_file_info * /*file*/)
{
    return -EROFS;
}
int RefuseTimes(const char * /*path*/, const struct timespec * /*times*/, fuse_file_info * /*file*/)
{
    return -EROFS;
}

// The archive never changes under the view: the kernel may keep names, attributes and
// file contents for as long as it likes, which saves a request per lookup and per read.
void *OnInit(fuse_conn_info * /*connection*/, fuse_config *config)
{
    constexpr double kForever = 86400;
    config->entry_timeout = kForever;
    config->negative_timeout = kForever;
    config->attr_timeout = kForever;
    config->kernel_cache = 1;
    return fuse_get_context()->private_data;
}

fuse_operations MountOperations()
{
    fuse_operations operations{};
    operations.init = OnInit;
    operations.getattr = OnGetAttr;
    operations.readdir = OnReadDir;
    operations.open = OnOpen;
    operations.read = OnRead;
    operations.release = OnRelease;
    operations.mkdir = RefusePath;
    operations.create = RefuseCreate;
    operations.unlink = RefuseRemove;
    operations.rmdir = RefuseRemove;
    operations.symlink = RefuseLink;
    operations.link = RefuseLink;
    operations.rename = RefuseRename;
    operations.chmod = RefuseChmod;
    operations.chown = RefuseChown;
    operations.truncate = RefuseTruncate;
    operations.write = RefuseWrite;
    operations.utimens = RefuseTimes;
    return operations;
}

// Opens the archive, mounts it at the folder and calls `mounted` once the folder shows
// it; then serves requests until the view is unmounted or a signal arrives.
void ServeMount(const TCommandArgs &parsed, std::ostream &err, const std::function<void()> &mounted)
{
    const TOpenArchive archive = OpenArchiveForReading(parsed, "mount", kMountUsage);
    TArchiveMount::TOptions options;
    struct stat archiveInfo
    {
    };
    if (::stat(parsed.positional[0].c_str(), &archiveInfo) == 0)
        options.modified = archiveInfo.st_mtime;
    options.uid = ::getuid();
    options.gid = ::getgid();
    options.keyGiven = !archive->CryptKey().empty();
    TArchiveMount view(*archive.archive, options, err);

    const std::string &folder = parsed.positional[1];
    fuse_args fuseArgs = FUSE_ARGS_INIT(0, nullptr);
    struct TArgs
    {
        fuse_args &args;
        ~TArgs() { fuse_opt_free_args(&args); }
    } freeArgs{fuseArgs};
    if (fuse_opt_add_arg(&fuseArgs, "qvb") != 0 || fuse_opt_add_arg(&fuseArgs, "-o") != 0 ||
        fuse_opt_add_arg(&fuseArgs, kFuseOptions) != 0)
        throw std::bad_alloc();
    const fuse_operations operations = MountOperations();
    fuse *session = fuse_new(&fuseArgs, &operations, sizeof operations, &view);
    if (session == nullptr)
        throw Exception("cannot set up the FUSE file system");
    struct TSession
    {
        fuse *session;
        bool mounted = false;
        ~TSession()
        {
            if (mounted)
                fuse_unmount(session);
            fuse_destroy(session);
        }
    } owner{session};
    if (fuse_mount(session, folder.c_str()) != 0)
        throw Exception(
            FormatText("%s: cannot mount the archive there (FUSE refused: is /dev/fuse there, "
                       "and fusermount3 installed?)",
                       MessagePath(folder).c_str()));
    owner.mounted = true;
    if (fuse_set_signal_handlers(fuse_get_session(session)) != 0)
        throw Exception("cannot set up the signal handlers of the FUSE file system");
    mounted();
    fuse_loop_mt(session, 0);
    fuse_remove_signal_handlers(fuse_get_session(session));
}

} // namespace

int RunMountCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    const TCommandArgs parsed =
        ParseCommandArgs(args, {"--key"}, {"--foreground"}, 2, 2, kMountUsage);
    if (parsed.help) {
        out << kMountUsage;
        return 0;
    }
    const std::string &folder = parsed.positional[1];
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0)
        throw Exception(FormatText("%s: %s", MessagePath(folder).c_str(), std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        throw Exception(FormatText("%s: is %s, not a folder to show the archive in",
                                   MessagePath(folder).c_str(),
                                   FileKindText(info.st_mode).c_str()));
    if (parsed.Has("--foreground")) {
        ServeMount(parsed, err, [] {});
        return 0;
    }

    // In the background: a child serves the view and tells through a pipe that the
    // folder shows the archive (an empty message) or why it does not.
    out.flush();
    err.flush();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw Exception(FormatText("cannot start the view: %s", std::strerror(errno)));
    const pid_t child = ::fork();
    if (child < 0)
        throw Exception(FormatText("cannot start the view: %s", std::strerror(errno)));
    if (child > 0) {
        ::close(pipe[1]);
        std::string message;
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
            if (n > 0)
                message.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(pipe[0]);
        if (message == "ok")
            return 0;
        int status = 0;
        ::waitpid(child, &status, 0);
        throw Exception(message.empty() ? "the view ended before the folder showed the archive"
                                        : message);
    }
    ::close(pipe[0]);
    ::setsid();
    std::signal(SIGPIPE, SIG_IGN); // a closed stderr must not end the view
    try {
        ServeMount(parsed, err, [&] {
            // the folder shows the archive: the command's caller may go on
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::close(null);
            }
            (void)::chdir("/");
            (void)!::write(pipe[1], "ok", 2);
            ::close(pipe[1]);
        });
    } catch (const std::exception &e) {
        const std::string text = ErrorText(e);
        (void)!::write(pipe[1], text.data(), text.size());
        ::_exit(1);
    }
    ::_exit(0);
}

int RunUnmountCommand(const std::vector<std::string> &args, std::ostream &out,
                      std::ostream & /*err*/)
{
    const TCommandArgs parsed = ParseCommandArgs(args, {}, {}, 1, 1, kUnmountUsage);
    if (parsed.help) {
        out << kUnmountUsage;
        return 0;
    }
    const std::string &folder = parsed.positional[0];
    const char *const argv[] = {"fusermount3", "-u", "--", folder.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "fusermount3", nullptr, nullptr,
                                       const_cast<char *const *>(argv), environ);
    if (spawned != 0)
        throw Exception(FormatText("cannot run fusermount3 (%s): is the fuse3 package installed?",
                                   std::strerror(spawned)));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Exception(
            FormatText("%s: fusermount3 could not unmount it", MessagePath(folder).c_str()));
    return 0;
}

} // namespace qvb
