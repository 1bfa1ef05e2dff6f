// The start-up and exit order of the services, each test in its own process (the
// settings path and the executable path are fixed once per process).
#include "base/UExceptions.h"
#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/UFileUtils.h"
#include "services/USettings.h"
#include "services/UStartup.h"
#include "services/UVersion.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// A fake home whose settings send the log to a folder of the test's own.
class Startup : public ::testing::Test
{
protected:
    // Builds a fake home under FDir: a config folder whose ini sends the error log to FDir/logs, a
    // TMPDIR of its own, a machine ini path, and a file standing in for the executable.
    Startup()
    {
        fs::create_directories(FDir / "xdg/Velmora");
        fs::create_directories(FDir / "logs");
        fs::create_directories(FDir / "tmp");
        ::setenv("XDG_CONFIG_HOME", (FDir / "xdg").c_str(), 1);
        ::setenv("TMPDIR", (FDir / "tmp").c_str(), 1);
        ::setenv("QVB_MACHINE_INI", (FDir / "machine.ini").c_str(), 1);
        // The ini uses CRLF line ends, with the section [Error.log] and its Path key.
        std::ofstream(FDir / "xdg/Velmora/QVBExplorer.ini")
            << "[Error.log]\r\nPath=" << (FDir / "logs").string() << "\r\n";
        FExe = (FDir / "bin/qvbexplorer").string();
        fs::create_directories(FDir / "bin");
        // The executable must exist on disk, because the ".skipstartstoplog" marker is looked for
        // right beside it.
        std::ofstream(FExe) << "exe";
    }
    // Stops first, so the recording hooks, which capture this fixture, are dropped while it still
    // exists. Only then is the folder removed.
    ~Startup() override
    {
        StopApplicationServices();
        fs::remove_all(FDir);
    }

    // Splits error.log at each CRLF and keeps the part after the " - " that follows the executable
    // path. Text after the last CRLF is not returned, and a missing file gives an empty list.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        const fs::path log = FDir / "logs/error.log";
        if (!fs::exists(log))
            return lines;
        const std::string text = ReadFileBytes(log.string());
        std::size_t start = 0;
        for (std::size_t end = text.find("\r\n"); end != std::string::npos;
             end = text.find("\r\n", start)) {
            // the part after the time stamp and the program
            const std::string line = text.substr(start, end - start);
            // When the path is not in the line, npos + 1 wraps to 0, so the search runs from the
            // start of the line.
            const std::size_t kind = line.find(" - ", line.find(ExecutablePath()) + 1);
            lines.push_back(kind == std::string::npos ? line : line.substr(kind + 3));
            start = end + 2;
        }
        return lines;
    }

    // Each hook appends to calls. The two stop hooks also record how many log lines exist at that
    // moment, which pins their place relative to the shutdown line.
    TApplicationServicesHooks RecordingHooks()
    {
        TApplicationServicesHooks hooks;
        hooks.fixTextRules = [this] { calls.push_back("text rules"); };
        hooks.startWorkerPool = [this] { calls.push_back("pool start"); };
        hooks.stopUpdateService = [this] {
            calls.push_back("update stop, log lines " + std::to_string(LogLines().size()));
        };
        hooks.stopWorkerPool = [this] {
            calls.push_back("pool stop, log lines " + std::to_string(LogLines().size()));
        };
        return hooks;
    }

    // Named by process id, because each test runs in its own process.
    fs::path FDir = fs::temp_directory_path() / ("qvb-startup-" + std::to_string(::getpid()));
    std::string FExe;
    std::vector<std::string> calls;
};

TEST_F(Startup, StartAndExitInOrder)
{
    StartApplicationServices(RecordingHooks(), FExe);
    // The text rules come before the pool start, and the other services add no entries.
    EXPECT_EQ(calls, (std::vector<std::string>{"text rules", "pool start"}));
    EXPECT_EQ(ApplicationIniFileName(), (FDir / "xdg/Velmora/QVBExplorer.ini").string());
    EXPECT_EQ(ErrorLogFileName(), (FDir / "logs/error.log").string());
    EXPECT_TRUE(ApplicationExceptionHandlerInstalled());
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"APP - Application Startup - " + ExecutablePath() + " v" +
                                        Utf16ToUtf8(ApplicationVersionText())}));

    // the report holds the registered reporters in their order, then the exception
    const std::string report =
        Utf16ToUtf8(CrashReportAsXML(std::make_exception_ptr(EAssertionFailed())));
    const std::size_t application = report.find("<Application>");
    const std::size_t system = report.find("<OperatingSystem>");
    const std::size_t session = report.find("<UserSession>");
    const std::size_t exception = report.find("<Exception>");
    // Each find gives npos when a section is missing, so a missing section fails the order check.
    EXPECT_TRUE(application < system && system < session && session < exception) << report;

    StartApplicationServices(RecordingHooks(), FExe); // a second start does nothing
    // Still two entries: the second start called no hook.
    EXPECT_EQ(calls.size(), 2u);

    StopApplicationServices();
    // The update stop saw 1 line (only the startup line), so it ran before the shutdown line. The
    // pool stop saw 3 lines, so it ran after it.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"text rules", "pool start", "update stop, log lines 1",
                                        "pool stop, log lines 3"}));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"APP - Application Startup - " + ExecutablePath() + " v" +
                                            Utf16ToUtf8(ApplicationVersionText()),
                                        "APP - Application Shutdown - " + ExecutablePath(), ""}));
    EXPECT_FALSE(ApplicationExceptionHandlerInstalled());
    // ClearCrashReporters has emptied the reporters, so the report no longer has an application
    // section.
    EXPECT_EQ(Utf16ToUtf8(CrashReportAsXML(nullptr)).find("<Application>"), std::string::npos);
}

TEST_F(Startup, SkipFileSuppressesOnlyStartAndShutdownLines)
{
    // An empty marker named after the executable plus ".skipstartstoplog".
    std::ofstream(FExe + ".skipstartstoplog") << "";
    StartApplicationServices(RecordingHooks(), FExe);
    LogMessage(u"still logged");
    StopApplicationServices();
    // Other messages are still logged, while the startup and shutdown lines are gone.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"MSG - still logged"});
}

TEST_F(Startup, DevelopmentEnvironmentLogsNothing)
{
    // The path contains "bds", so the start treats it as the development environment.
    const std::string exe = (FDir / "bds/bin/qvbexplorer").string();
    StartApplicationServices(RecordingHooks(), exe);
    LogMessage(u"nowhere");
    EXPECT_FALSE(ApplicationExceptionHandlerInstalled());
    StopApplicationServices();
    EXPECT_TRUE(LogLines().empty());
    // No error log was made in the temporary folder either.
    EXPECT_FALSE(fs::exists(FDir / "tmp/error.log"));
    // the text rules are the environment's own there; the pool still runs
    EXPECT_EQ(calls, (std::vector<std::string>{"pool start", "update stop, log lines 0",
                                               "pool stop, log lines 0"}));
}

TEST_F(Startup, UnhandledExceptionEndsTheProcessWithoutAShutdownLine)
{
    // forked after the fixture is set up, so the child logs into this test's folder
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in a child process. The child must exit with kCrashExitCode and print the
    // report path to stderr.
    EXPECT_EXIT(
        {
            StartApplicationServices({}, FExe);
            try {
                throw EConvertError("Invalid floating point value: \"1,2,3\"");
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
            std::exit(3); // not reached: the handler ends the process
        },
        ::testing::ExitedWithCode(kCrashExitCode), "Crash report: .*report\\.xml");
    const std::vector<std::string> lines = LogLines();
    // Only two lines: the startup line and the exception line. The child never reached
    // StopApplicationServices, so there is no shutdown line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "EXC - EConvertError - Invalid floating point value: \"1,2,3\"");
    // The report was written into the TMPDIR that the fixture set.
    EXPECT_TRUE(fs::exists(FDir / "tmp/report.xml"));
}

} // namespace
} // namespace qvb
