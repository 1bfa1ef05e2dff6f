// The log dispatcher and the log file writer.
#include "services/UErrorLog.h"

#include "base/UText.h"
#include "services/UDateTimeText.h"
#include "services/UExceptionInfo.h"
#include "services/UFileUtils.h"
#include "services/USettings.h"
#include "services/UVersion.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvb {

namespace {

// WriteLine divides the file size by this value so it can compare the result with the rotate size
// given in mebibytes.
constexpr long long kMebibyte = 1048576;
// This size is used when no setting is found or the setting is not a whole number.
constexpr int kDefaultRotateSizeMB = 512;
constexpr std::u16string_view kSettingsSection = u"Error.log";
// When the ini file has no value, ReadMachineString looks under this key for the folder and for
// the rotate size.
constexpr std::u16string_view kMachineKey = u"Software\\Velmora";
constexpr std::u16string_view kIncorrectFolder =
    u"Incorrect \"HKLM\\Software\\Velmora\\ErrorLogPath\"";

// gProceduresLock guards gProcedures. Entries are shared pointers, so LogEvent can copy the list
// and call the procedures outside the lock.
std::mutex gProceduresLock;
std::vector<std::shared_ptr<const TLogRequestProcedure>> gProcedures;

// gLogFileLock guards gLogFile and gWriterRegistered. A writer holding its own shared pointer can
// finish a line on the old file while InitErrorLog installs a new one.
std::mutex gLogFileLock;
std::shared_ptr<TErrorLogFile> gLogFile;
bool gWriterRegistered = false;

// Copies the pointer under the lock, and the caller's copy keeps the file object alive for the
// whole write.
std::shared_ptr<TErrorLogFile> CurrentLogFile()
{
    const std::lock_guard<std::mutex> lock(gLogFileLock);
    return gLogFile;
}

/// A new file can be made in `folder` (the file is removed again at once).
bool CanCreateFileIn(const std::string &folder)
{
    // `folder` must already end with '/'. With O_EXCL the probe fails instead of opening or later
    // unlinking a file that already exists.
    const std::string probe = folder + RandomToken(120).substr(0, 20);
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Strips every character up to and including the blank, control characters among them, from both
// ends.
std::u16string_view TrimBlanks(std::u16string_view text)
{
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

// Parses the trimmed text as a decimal int, with an optional leading '+'. Empty text, trailing
// characters or an out-of-range value give 512, and zero or negative values give 1. For example, "
// 64 " gives 64, "64MB" gives 512, "-5" gives 1 and "+0" gives 1.
int ReadRotateSize(std::u16string_view text)
{
    const std::string ascii = Utf16ToUtf8(TrimBlanks(text));
    const char *first = ascii.data();
    const char *last = first + ascii.size();
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return kDefaultRotateSizeMB;
    return value <= 0 ? 1 : value;
}

} // namespace

// LogEvent calls procedures in registration order, and one registered twice is called twice per
// event.
void RegisterLogRequestProcedure(TLogRequestProcedure procedure)
{
    const std::lock_guard<std::mutex> lock(gProceduresLock);
    gProcedures.push_back(std::make_shared<const TLogRequestProcedure>(std::move(procedure)));
}

// The list is copied under the lock and called without it, so a procedure may log or register
// without blocking on gProceduresLock. A procedure registered during this call does not see this
// event.
void LogEvent(std::u16string_view kind, std::u16string_view message, std::u16string_view detail)
{
    std::vector<std::shared_ptr<const TLogRequestProcedure>> procedures;
    {
        const std::lock_guard<std::mutex> lock(gProceduresLock);
        procedures = gProcedures;
    }
    for (const auto &procedure : procedures) {
        try {
            (*procedure)(kind, message, detail);
        } catch (...) {
            // a broken log procedure must not stop the others nor reach the caller
        }
    }
}

// The message is the outer exception's class name. The detail is its message, followed by CRLF and
// `extra` when `extra` is given.
void LogException(const std::exception_ptr &error, std::u16string_view extra)
{
    const TExceptionDescription description = DescribeException(error);
    std::u16string detail = description.outer.message;
    if (!extra.empty())
        detail += u"\r\n" + std::u16string(extra);
    LogEvent(u"EXC", description.outer.className, detail);
}

void LogMessage(std::u16string_view message, std::u16string_view detail)
{
    LogEvent(u"MSG", message, detail);
}

// If FormatString throws, the raw format together with the exception's text is logged instead, so
// a bad format still leaves a record.
void LogMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    std::u16string text;
    try {
        text = FormatString(format, args);
    } catch (const std::exception &e) {
        text = std::u16string(format) + u" (" + Utf8ToUtf16(e.what()) + u")";
    }
    LogEvent(u"MSG", text, u"");
}

// The folder comes from the ini Path, else from the machine ErrorLogPath. It is kept only if it
// exists and a file can be created in it; otherwise the temporary folder is used and folderProblem
// is set for InitErrorLog to log. The name comes from the ini Name, else "error.log".
TErrorLogSettings ResolveErrorLogSettings(const std::string &iniFileName,
                                          const std::string &temporaryFolder)
{
    TErrorLogSettings settings;
    std::u16string folder = ReadSettingFrom(iniFileName, kSettingsSection, u"Path", u"");
    if (folder.empty())
        folder = ReadMachineString(kMachineKey, u"ErrorLogPath", u"");
    std::string folderPath;
    if (!folder.empty()) {
        folderPath = Utf16ToUtf8(folder);
        if (folderPath.back() != '/')
            folderPath += '/';
        if (!FolderExists(folderPath) || !CanCreateFileIn(folderPath)) {
            folderPath.clear();
            settings.folderProblem = std::u16string(kIncorrectFolder);
        }
    }
    if (folderPath.empty()) {
        folderPath = temporaryFolder;
        // An empty temporary folder becomes "/", so the log then goes to the root folder.
        if (folderPath.empty() || folderPath.back() != '/')
            folderPath += '/';
    }
    std::u16string name(TrimBlanks(ReadSettingFrom(iniFileName, kSettingsSection, u"Name", u"")));
    if (name.empty())
        name = u"error.log";
    std::u16string size = ReadSettingFrom(iniFileName, kSettingsSection, u"RotateSizeMB", u"");
    if (size.empty())
        size = ReadMachineString(kMachineKey, u"ErrorLogRotateSizeMB", u"");
    settings.fileName = folderPath + Utf16ToUtf8(name);
    settings.rotateSizeMB = ReadRotateSize(size);
    return settings;
}

// Each call replaces the log file. WriteErrorLogLine is registered only on the first call, decided
// under gLogFileLock, so repeated initialisation does not write every line twice. The folder
// problem is logged after the swap, so it lands in the fallback file.
void InitErrorLog(const TErrorLogSettings &settings)
{
    bool registerWriter = false;
    {
        const std::lock_guard<std::mutex> lock(gLogFileLock);
        gLogFile = std::make_shared<TErrorLogFile>(settings.fileName, settings.rotateSizeMB,
                                                   ExecutablePath());
        registerWriter = !gWriterRegistered;
        gWriterRegistered = true;
    }
    if (registerWriter)
        RegisterLogRequestProcedure(WriteErrorLogLine);
    if (!settings.folderProblem.empty())
        LogMessage(settings.folderProblem);
}

void InitErrorLog()
{
    InitErrorLog(ResolveErrorLogSettings(ApplicationIniFileName(), TemporaryFolder()));
}

std::string ErrorLogFileName()
{
    const std::shared_ptr<TErrorLogFile> file = CurrentLogFile();
    return file ? file->FileName() : std::string();
}

void WriteErrorLogLine(std::u16string_view kind, std::u16string_view message,
                       std::u16string_view detail)
{
    // Before InitErrorLog there is no file, and the line is dropped.
    if (const std::shared_ptr<TErrorLogFile> file = CurrentLogFile())
        file->WriteLine(kind, message, detail);
}

// The rotate size is clamped to at least 1 MiB.
TErrorLogFile::TErrorLogFile(std::string fileName, int rotateSizeMB, std::string programPath)
    : FFileName(std::move(fileName))
    , FRotateSize(rotateSizeMB < 1 ? 1 : rotateSizeMB)
    , FProgramPath(std::move(programPath))
{}

// Builds "dd/mm/yy - hh:nn:ss - program - kind - message", adds " - detail" only when detail is
// not empty, and ends with CRLF. The "/" and ":" in the pattern become the process's date and time
// separators.
std::string TErrorLogFile::FormatLine(std::u16string_view kind, std::u16string_view message,
                                      std::u16string_view detail) const
{
    std::string line = Utf16ToUtf8(FormatDateTime(u"dd/mm/yy - hh:nn:ss - ", LocalNow()));
    line += FProgramPath;
    line += " - ";
    line += Utf16ToUtf8(kind);
    line += " - ";
    line += Utf16ToUtf8(message);
    if (!detail.empty()) {
        line += " - ";
        line += Utf16ToUtf8(detail);
    }
    line += "\r\n";
    return line;
}

// The line is formatted before the lock. Under FLock the file is opened for appending, written,
// sized and closed, so lines from threads sharing this object do not interleave. After a rotation,
// the next write creates a fresh file through O_CREAT.
void TErrorLogFile::WriteLine(std::u16string_view kind, std::u16string_view message,
                              std::u16string_view detail)
{
    try {
        const std::string line = FormatLine(kind, message, detail);
        const std::lock_guard<std::mutex> lock(FLock);
        // a link planted where the log goes is not followed
        const int fd =
            ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        struct stat info
        {
        };
        const bool written = WriteAll(fd, line) && ::fstat(fd, &info) == 0;
        ::close(fd);
        // The division is an integer one, so a 512 MiB limit rotates only once the file reaches
        // 513 MiB; at 512.9 MiB the quotient is still 512.
        if (written && info.st_size / kMebibyte > FRotateSize)
            Rotate();
    } catch (...) {
        // the record is lost; nothing is reported
    }
}

// The backup name is the file name plus ".yyyymmdd-hhnnss", then "-N" from the second attempt on,
// then ".bak". Attempts 1 to 999 are tried, and any error other than an existing backup ends the
// rotation.
void TErrorLogFile::Rotate()
{
    const std::string stamp = Utf16ToUtf8(FormatDateTime(u".yyyymmdd-hhnnss", LocalNow()));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string backup = FFileName + stamp;
        if (attempt > 1)
            backup.append("-").append(std::to_string(attempt));
        backup += ".bak";
        // never over an earlier backup of the same second
        if (::renameat2(AT_FDCWD, FFileName.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) ==
            0)
            return;
        if (errno == EINVAL) {
            // a file system without the no-replace rename
            struct stat info
            {
            };
            // The fallback first looks for an existing backup with lstat, and if one is found it
            // moves on to the next number.
            if (::lstat(backup.c_str(), &info) == 0)
                continue;
            ::rename(FFileName.c_str(), backup.c_str());
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

// The file name is lowercased in ASCII only and compared with the three listed tool names, with or
// without ".exe". Failing that, a file with the extension ".skipstartstoplog" next to the
// executable also skips the log.
bool SkipStartStopLog(const std::string &executablePath)
{
    std::string name = ExtractFileName(executablePath);
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char *tool : {"docindexer", "stackwatch", "kelpapdfspooler"}) {
        if (name == tool || name == std::string(tool) + ".exe")
            return true;
    }
    return !executablePath.empty() &&
           FileExists(ChangeFileExt(executablePath, ".skipstartstoplog"));
}

bool SkipStartStopLog()
{
    return SkipStartStopLog(ExecutablePath());
}

void LogApplicationStartup()
{
    // The detail is the executable path, then " v", then the version text.
    LogEvent(u"APP", u"Application Startup",
             Utf8ToUtf16(ExecutablePath()) + u" v" + ApplicationVersionText());
}

void LogApplicationShutdown()
{
    // The detail ends with CRLF, and FormatLine adds another CRLF, so the shutdown record is
    // followed by an empty line.
    LogEvent(u"APP", u"Application Shutdown", Utf8ToUtf16(ExecutablePath()) + u"\r\n");
}

} // namespace qvb
