// The error log: one line per event ("dd/mm/yy - hh:nn:ss - <program> - <kind> -
// <message>[ - <detail>]"), appended to one UTF-8 file that is moved aside under a dated
// name when it passes its size limit. Parts log through LogEvent and its shorthands; the
// dispatcher hands each record to every registered procedure, the file writer being the
// one this program registers.
#pragma once

#include "services/UFormatString.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace qvb {

/// Receives kind ("APP", "EXC", "MSG"), message and detail (may be empty).
using TLogRequestProcedure = std::function<void(
    std::u16string_view kind, std::u16string_view message, std::u16string_view detail)>;

/// Appends a procedure; the list only grows. Registration happens during start-up.
void RegisterLogRequestProcedure(TLogRequestProcedure procedure);

/// Hands the record to every registered procedure in registration order. A procedure
/// that throws is skipped: logging never raises.
void LogEvent(std::u16string_view kind, std::u16string_view message, std::u16string_view detail);

/// "EXC" record: the class name, and the message (plus CR LF and `extra` when given).
void LogException(const std::exception_ptr &error, std::u16string_view extra = {});
/// "MSG" record.
void LogMessage(std::u16string_view message, std::u16string_view detail = {});
/// "MSG" record of FormatString(format, args) with an empty detail; a bad format logs
/// the format itself with the reason.
void LogMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);

/// Where the log goes, as InitErrorLog resolves it.
struct TErrorLogSettings
{
    std::string fileName;
    int rotateSizeMB = 512;
    /// The "Incorrect ..." text when a configured folder was unusable, else empty.
    std::u16string folderProblem;
};

/// Resolves the log settings from a settings file (section "Error.log": "Path", "Name",
/// "RotateSizeMB"), then the machine-wide values ("ErrorLogPath",
/// "ErrorLogRotateSizeMB"), then the defaults: `temporaryFolder`, "error.log", 512. A
/// configured folder that does not exist or where no file can be created is dropped, with
/// the text "Incorrect \"HKLM\\Software\\Velmora\\ErrorLogPath\"". A size that is not a
/// number gives 512, one of 0 or less 1.
TErrorLogSettings ResolveErrorLogSettings(const std::string &iniFileName,
                                          const std::string &temporaryFolder);

/// Sets up the log once at start: the settings of ApplicationIniFileName(), the file
/// writer registered, and the "Incorrect" line logged first when the folder was dropped.
void InitErrorLog();
/// The same with given settings (a second call points the writer at the new file).
void InitErrorLog(const TErrorLogSettings &settings);

/// Full path of the log file; empty before InitErrorLog.
std::string ErrorLogFileName();

/// The registered file writer: writes one line to the file set by InitErrorLog (nothing
/// before it).
void WriteErrorLogLine(std::u16string_view kind, std::u16string_view message,
                       std::u16string_view detail);

/// One log file. Every line opens the file, appends, notes the size and closes it, under
/// the writer's lock, so that lines of different threads never interleave and a rotation
/// never races a write. Once the size in whole MiB exceeds the rotation size the file is
/// renamed to its path + ".yyyymmdd-hhnnss.bak" (a "-2", "-3"... before ".bak" when that
/// name is taken). Failures are swallowed: the line is lost.
class TErrorLogFile
{
public:
    TErrorLogFile(std::string fileName, int rotateSizeMB, std::string programPath);

    void WriteLine(std::u16string_view kind, std::u16string_view message,
                   std::u16string_view detail);

    /// The text of a line, CR LF included, at the local time LocalNow().
    std::string FormatLine(std::u16string_view kind, std::u16string_view message,
                           std::u16string_view detail) const;

    const std::string &FileName() const { return FFileName; }

private:
    void Rotate();

    std::mutex FLock;
    std::string FFileName;
    long long FRotateSize;
    std::string FProgramPath;
};

/// True when the start and shutdown lines are skipped for this executable: its file
/// name, lower-cased, is one of the maker's tools ("docindexer", "stackwatch",
/// "kelpapdfspooler", with or without ".exe"), or a file named like it with the extension
/// ".skipstartstoplog" lies beside it.
bool SkipStartStopLog(const std::string &executablePath);
bool SkipStartStopLog();

/// "APP" "Application Startup" with the detail executable + " v" + version.
void LogApplicationStartup();
/// "APP" "Application Shutdown" with the detail executable + CR LF.
void LogApplicationShutdown();

} // namespace qvb
