// The application exception handler: every exception that escapes an event handler of
// the interface thread (or that a worker job hands back to it) is logged, written to a
// crash report "report.xml" in the temporary folder, shown in the crash report window,
// and the process ends when that window closes.
//
// The Qt application calls HandleApplicationException from its QApplication::notify
// override; the window itself is registered by the ui layer (SetCrashReportWindow).
#pragma once

#include "services/UCrashReport.h"

#include <exception>
#include <functional>
#include <string>

namespace qvb {

/// "Exception": "DateTime", "Class", "Message", "ExceptAddr", an "InnerException" node
/// ("Class", "Message") nested in the previous one for each nested exception, and last
/// "Ticks", which lands in the innermost node.
///
/// "ExceptAddr": C++ keeps no address where an exception was raised, so the node always
/// holds "00000000"; it stays for readers that expect the node.
class TExceptionCrashReporter : public TCrashReporter
{
public:
    explicit TExceptionCrashReporter(std::exception_ptr error);
    void Report(THierarchicalWriter &writer) override;

private:
    std::exception_ptr FError;
};

/// What the crash report window shows.
struct TCrashReportRequest
{
    std::u16string message; ///< the exception's message as raised
    std::u16string className;
    std::string reportFileName;
};

/// Shows the crash report window modally and returns when it closes; raises an exception
/// when it cannot be shown.
using TCrashReportWindow = std::function<void(const TCrashReportRequest &request)>;
/// Set by the ui layer at start; without one, the report is announced on stderr.
void SetCrashReportWindow(TCrashReportWindow window);

/// Ends the process at once (std::_Exit: no exit handlers, no shutdown line). Tests
/// install a terminator that records the code and returns; empty restores the default.
void SetProcessTerminator(std::function<void(int exitCode)> terminator);

/// Exit code after the crash report window closes, and when the report could not be
/// written or shown.
inline constexpr int kCrashExitCode = 0;
inline constexpr int kCrashReportFailedExitCode = 1;

void InstallApplicationExceptionHandler();
void RemoveApplicationExceptionHandler();
bool ApplicationExceptionHandlerInstalled();

/// The application's exception handler. Installed: logs the exception ("EXC") and calls
/// ShowCrashReport(error, true), which does not return. Not installed (development
/// environment, or before start-up): writes the class and message to stderr and returns.
/// An exception that arrives while a report is being written or shown is logged and ends
/// the process with kCrashReportFailedExitCode, so the handler never re-enters itself.
void HandleApplicationException(const std::exception_ptr &error);

/// Hands the exception of a worker job to the interface thread, where it reaches
/// HandleApplicationException. Callable from any thread.
void HandleWorkerException(const std::exception_ptr &error);

/// Runs a function on the interface thread (queued); set by the ui layer at start.
/// Without one, HandleWorkerException handles the exception on the calling thread.
using TInterfaceThreadDispatcher = std::function<void(std::function<void()> work)>;
void SetInterfaceThreadDispatcher(TInterfaceThreadDispatcher dispatcher);

/// Puts an exception reporter for `error` at the front of the reporters (it stays there),
/// writes the report, shows the window and, with `terminate`, ends the process with
/// kCrashExitCode when the window closes. When the report cannot be written or the window
/// cannot be shown, the failure is logged and, with `terminate`, the process ends with
/// kCrashReportFailedExitCode.
void ShowCrashReport(const std::exception_ptr &error, bool terminate);

/// Writes the report document (UTF-8, escaped, not indented) for `error` with the
/// registered reporters to `folder` + "report.xml", replacing an earlier one; when that
/// name cannot be replaced (another user's file), to a fresh "report-<token>.xml" beside
/// it. Returns the file's path; raises an exception when neither can be written.
std::string WriteCrashReport(const std::string &folder);

/// The report for `error` (registered reporters first, then a temporary exception
/// reporter) as an indented UTF-16 document; writes and registers nothing.
std::u16string CrashReportAsXML(const std::exception_ptr &error);

} // namespace qvb
