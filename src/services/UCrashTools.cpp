// The exception reporter, the application exception handler and the report file.
#include "services/UCrashTools.h"

#include "base/UExceptions.h"
#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/UExceptionInfo.h"
#include "services/UFileUtils.h"
#include "services/UXMLHierarchicalWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace qvb {

namespace {

constexpr std::u16string_view kExceptAddr = u"00000000";

// Guards the three hooks below; readers copy a hook under the lock and call the copy after
// releasing it, so a hook that sets hooks or re-enters the handler does not block on this
// non-recursive mutex.
std::mutex gHooksLock;
TCrashReportWindow gWindow;
TInterfaceThreadDispatcher gDispatcher;
std::function<void(int)> gTerminator;

std::atomic<bool> gHandlerInstalled{false};
// Set while a report is written and shown; HandleApplicationException claims it with exchange, so
// the test and the set happen in one atomic step.
std::atomic<bool> gHandling{false};

void Terminate(int exitCode)
{
    std::function<void(int)> terminator;
    {
        const std::lock_guard<std::mutex> lock(gHooksLock);
        terminator = gTerminator;
    }
    // With no terminator the process ends at once; a set terminator may return, and the caller
    // then continues.
    if (!terminator)
        std::_Exit(exitCode);
    terminator(exitCode);
}

void WriteNewFile(const std::string &path, std::string_view bytes)
{
    // O_EXCL makes open fail when any entry already has this name, so no existing file is
    // overwritten; 0600 leaves the file to its owner.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError(
            FormatText("Cannot create file \"%s\". %s", path.c_str(), std::strerror(errno)));
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried, a short write loops on the remaining bytes, and an
        // error or a zero count stops the loop.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // Close runs even after a failed write; either failure deletes the partial file before
    // raising.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        throw EWriteError(FormatText("Cannot write file \"%s\"", path.c_str()));
    }
}

} // namespace

TExceptionCrashReporter::TExceptionCrashReporter(std::exception_ptr error)
    : FError(std::move(error)) // NOLINT(bugprone-throw-keyword-missing): kept, not raised
{}

void TExceptionCrashReporter::Report(THierarchicalWriter &writer)
{
    const TExceptionDescription description = DescribeException(FError);
    // node moves down with each InnerException, so each one nests in the previous, and Ticks,
    // added after the loop, lands in the deepest: one nested exception gives
    // Exception/InnerException/Ticks.
    THierarchicalWriter *node = &writer.AddChild(u"Exception");
    node->AddChild(u"DateTime", FormatDateTime(kReportDateTimeFormat, LocalNow()));
    node->AddChild(u"Class", description.outer.className);
    node->AddChild(u"Message", description.outer.message);
    node->AddChild(u"ExceptAddr", kExceptAddr);
    for (const TExceptionText &inner : description.inner) {
        node = &node->AddChild(u"InnerException");
        node->AddChild(u"Class", inner.className);
        node->AddChild(u"Message", inner.message);
    }
    node->AddChild(u"Ticks", TickCount64());
}

void SetCrashReportWindow(TCrashReportWindow window)
{
    const std::lock_guard<std::mutex> lock(gHooksLock);
    gWindow = std::move(window);
}

void SetProcessTerminator(std::function<void(int exitCode)> terminator)
{
    const std::lock_guard<std::mutex> lock(gHooksLock);
    gTerminator = std::move(terminator);
}

void SetInterfaceThreadDispatcher(TInterfaceThreadDispatcher dispatcher)
{
    const std::lock_guard<std::mutex> lock(gHooksLock);
    gDispatcher = std::move(dispatcher);
}

void InstallApplicationExceptionHandler()
{
    gHandlerInstalled = true;
}

void RemoveApplicationExceptionHandler()
{
    gHandlerInstalled = false;
}

bool ApplicationExceptionHandlerInstalled()
{
    return gHandlerInstalled;
}

std::string WriteCrashReport(const std::string &folder)
{
    TXMLHierarchicalWriter top;
    BuildCrashReport(top.AddChild(u"Root"));
    const std::string document = top.AsXMLDocumentUTF8(u"", xmlgoXMLify);
    // The folder is joined as given, so it must end with a path separator.
    std::string fileName = folder + "report.xml";
    try {
        WriteFileReplacing(fileName, document, 0600);
        return fileName;
    } catch (const std::exception &) {
        // someone else's report.xml in a shared temporary folder cannot be replaced
    }
    // WriteNewFile refuses an existing name; its failure goes to the caller.
    std::string fresh = folder + "report-" + RandomToken(48) + ".xml";
    WriteNewFile(fresh, document);
    return fresh;
}

void ShowCrashReport(const std::exception_ptr &error, bool terminate)
{
    try {
        // Inserted before writing so the report contains the exception; it stays registered
        // afterwards.
        InsertCrashReporter(std::make_unique<TExceptionCrashReporter>(error));
        const std::string reportFileName = WriteCrashReport(TemporaryFolder());
        const TExceptionDescription description = DescribeException(error);
        const TCrashReportRequest request{description.outer.message, description.outer.className,
                                          reportFileName};
        TCrashReportWindow window;
        {
            const std::lock_guard<std::mutex> lock(gHooksLock);
            window = gWindow;
        }
        if (window) {
            // Called outside the lock; any exception from it, or from the writing above, is caught
            // below.
            window(request);
        } else {
            std::cerr << Utf16ToUtf8(request.className) << ": " << Utf16ToUtf8(request.message)
                      << "\nCrash report: " << reportFileName << std::endl;
        }
    } catch (...) {
        LogException(std::current_exception(), u"The crash report could not be written or shown");
        if (terminate)
            Terminate(kCrashReportFailedExitCode);
        return;
    }
    if (terminate)
        Terminate(kCrashExitCode);
}

void HandleApplicationException(const std::exception_ptr &error)
{
    if (!gHandlerInstalled) {
        const TExceptionDescription description = DescribeException(error);
        std::cerr << Utf16ToUtf8(description.outer.className) << ": "
                  << Utf16ToUtf8(description.outer.message) << std::endl;
        return;
    }
    // A second arrival, even one raised from inside the window, finds the flag set, logs and ends
    // instead of opening another report; this path leaves the flag set.
    if (gHandling.exchange(true)) {
        LogException(error, u"Raised while a crash report was being shown");
        Terminate(kCrashReportFailedExitCode);
        return;
    }
    LogException(error);
    ShowCrashReport(error, true);
    // reached only when a test's terminator returned
    gHandling = false;
}

void HandleWorkerException(const std::exception_ptr &error)
{
    TInterfaceThreadDispatcher dispatcher;
    {
        const std::lock_guard<std::mutex> lock(gHooksLock);
        dispatcher = gDispatcher;
    }
    if (dispatcher)
        dispatcher([error] { HandleApplicationException(error); });
    else
        HandleApplicationException(error);
}

std::u16string CrashReportAsXML(const std::exception_ptr &error)
{
    TXMLHierarchicalWriter top;
    TExceptionCrashReporter reporter(error);
    // The reporter is passed for this call only, leaving the registered list unchanged;
    // xmlgoBeautify adds the indentation the written file lacks.
    BuildCrashReport(top.AddChild(u"Root"), &reporter);
    return top.AsXMLDocumentUTF16(u"", xmlgoXMLify | xmlgoBeautify);
}

} // namespace qvb
