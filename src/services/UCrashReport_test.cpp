/*
 * Tests the crash report service: the report document, the application and worker exception
 * handlers, the report file and its fallback name, the standard reporters, operating system facts
 * and the description of any thrown object. The CrashReport fixture replaces each process-wide
 * hook for every test (clock, tick count, reporters, terminator, window, error log, TMPDIR), so
 * dates, ticks and paths are fixed and the handler returns instead of ending the process; its
 * destructor puts each hook back.
 */
#include "base/UExceptions.h"
#include "base/UText.h"
#include "services/UCrashReport.h"
#include "services/UCrashTools.h"
#include "services/UErrorLog.h"
#include "services/UExceptionInfo.h"
#include "services/UFileUtils.h"
#include "services/UXMLHierarchicalWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Fields run version, CSD version, version number, product type and build; the empty product type
// becomes an empty ProductType element.
TOSFacts FixedOS()
{
    return {u"Linux Debian GNU/Linux 12 (bookworm)", u"#1 SMP", u"6.1", u"", u"6.1.0-18-amd64"};
}

/// An exception with one nested inside it, as a failing open inside a conversion gives.
std::exception_ptr NestedError()
{
    try {
        try {
            throw EFOpenError("Cannot open file \"x.qvb\". No such file");
        } catch (...) {
            // The outer message holds characters the XML must escape, and a tab.
            std::throw_with_nested(EConvertError("Value <b> & \"q\"\tend"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Process-wide state of the crash tools, fixed for each test and restored after it.
class CrashReport : public ::testing::Test
{
protected:
    CrashReport()
    {
        fs::create_directories(FDir);
        FOldTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", FDir.c_str(), 1);
        // The fixed clock and tick count give the "2024-03-07 09:15:12.345" and "123456789" in the
        // expected documents and log lines.
        SetLocalClock([] { return TLocalDateTime{2024, 3, 7, 9, 15, 12, 345}; });
        SetTickCountSource([] { return std::int64_t{123456789}; });
        // Only the fixed OS reporter is registered, so documents hold Version, OperatingSystem
        // and, once added, Exception.
        ClearCrashReporters();
        RegisterCrashReporter(std::make_unique<TOSCrashReporter>(FixedOS()));
        // The recording terminator returns, so code after Terminate still runs and every exit code
        // can be checked.
        SetProcessTerminator([this](int code) { exitCodes.push_back(code); });
        // Each request is recorded before onWindow runs, which lets a test raise another exception
        // from inside the shown window.
        SetCrashReportWindow([this](const TCrashReportRequest &request) {
            requests.push_back(request);
            if (onWindow)
                onWindow();
        });
        TErrorLogSettings log;
        log.fileName = (FDir / "error.log").string();
        InitErrorLog(log);
    }
    ~CrashReport() override
    {
        RemoveApplicationExceptionHandler();
        SetCrashReportWindow(nullptr);
        SetInterfaceThreadDispatcher(nullptr);
        SetProcessTerminator(nullptr);
        ClearCrashReporters();
        SetLocalClock(nullptr);
        SetTickCountSource(nullptr);
        TErrorLogSettings nowhere;
        nowhere.fileName = (FDir / "gone" / "error.log").string();
        // The log is pointed at a path under a folder that does not exist, away from FDir, which
        // is deleted below.
        InitErrorLog(nowhere);
        if (FOldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", FOldTmp.c_str(), 1);
        fs::remove_all(FDir);
    }
    std::string Log() const
    {
        // Empty when no log file exists.
        return fs::exists(FDir / "error.log") ? ReadFileBytes((FDir / "error.log").string()) : "";
    }

    // The process id keeps parallel runs apart.
    fs::path FDir = fs::temp_directory_path() / ("qvb-crash-" + std::to_string(::getpid()));
    std::string FOldTmp;
    std::vector<int> exitCodes;
    std::vector<TCrashReportRequest> requests;
    std::function<void()> onWindow;
};

TEST_F(CrashReport, IndentedDocumentWithAnInnerException)
{
    // The indented document puts the registered OS reporter before the temporary exception
    // reporter; the message loses its tab, and Ticks sits in the innermost InnerException node.
    EXPECT_EQ(Utf16ToUtf8(CrashReportAsXML(NestedError())),
              "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
              "<root>\r\n"
              "\t<Root>\r\n"
              "\t\t<Version>1.00</Version>\r\n"
              "\t\t<OperatingSystem>\r\n"
              "\t\t\t<Version>Linux Debian GNU/Linux 12 (bookworm)</Version>\r\n"
              "\t\t\t<CSDVersion>#1 SMP</CSDVersion>\r\n"
              "\t\t\t<VersionNumber>6.1</VersionNumber>\r\n"
              "\t\t\t<ProductType/>\r\n"
              "\t\t\t<Build>6.1.0-18-amd64</Build>\r\n"
              "\t\t</OperatingSystem>\r\n"
              "\t\t<Exception>\r\n"
              "\t\t\t<DateTime>2024-03-07 09:15:12.345</DateTime>\r\n"
              "\t\t\t<Class>EConvertError</Class>\r\n"
              "\t\t\t<Message>Value &lt;b&gt; &amp; &quot;q&quot;end</Message>\r\n"
              "\t\t\t<ExceptAddr>00000000</ExceptAddr>\r\n"
              "\t\t\t<InnerException>\r\n"
              "\t\t\t\t<Class>EFOpenError</Class>\r\n"
              "\t\t\t\t<Message>Cannot open file &quot;x.qvb&quot;. No such file</Message>\r\n"
              "\t\t\t\t<Ticks>123456789</Ticks>\r\n"
              "\t\t\t</InnerException>\r\n"
              "\t\t</Exception>\r\n"
              "\t</Root>\r\n"
              "</root>");
    // nothing was written, nothing registered
    EXPECT_FALSE(fs::exists(FDir / "report.xml"));
    // Two more calls still give exactly one Exception node, so the temporary reporter never joins
    // the registered ones.
    EXPECT_EQ(Utf16ToUtf8(CrashReportAsXML(NestedError())).find("<Exception>"),
              Utf16ToUtf8(CrashReportAsXML(NestedError())).rfind("<Exception>"));
}

TEST_F(CrashReport, HandlerLogsWritesTheReportShowsItAndEnds)
{
    InstallApplicationExceptionHandler();
    HandleApplicationException(NestedError());

    const std::string report = (FDir / "report.xml").string();
    // The file is UTF-8 and not indented; Exception comes before OperatingSystem because
    // ShowCrashReport inserts its reporter at the front, while Version stays first.
    EXPECT_EQ(ReadFileBytes(report),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root><Root><Version>1.00</Version><Exception><DateTime>2024-03-07 "
              "09:15:12.345</DateTime><Class>EConvertError</Class><Message>Value &lt;b&gt; &amp; "
              "&quot;q&quot;end</Message><ExceptAddr>00000000</ExceptAddr><InnerException><Class>"
              "EFOpenError</Class><Message>Cannot open file &quot;x.qvb&quot;. No such "
              "file</Message><Ticks>123456789</Ticks></InnerException></Exception>"
              "<OperatingSystem><Version>Linux Debian GNU/Linux 12 (bookworm)</Version>"
              "<CSDVersion>#1 SMP</CSDVersion><VersionNumber>6.1</VersionNumber><ProductType/>"
              "<Build>6.1.0-18-amd64</Build></OperatingSystem></Root></root>");
    ASSERT_EQ(requests.size(), 1u);
    // The request carries the raw message, tab and markup characters included.
    EXPECT_EQ(requests[0].message, u"Value <b> & \"q\"\tend");
    EXPECT_EQ(requests[0].className, u"EConvertError");
    EXPECT_EQ(requests[0].reportFileName, report);
    EXPECT_EQ(exitCodes, std::vector<int>{kCrashExitCode});
    // A log line holds day/month/two-digit year, time, executable path, EXC, class and message,
    // ending in CR LF.
    EXPECT_EQ(Log(), "07/03/24 - 09:15:12 - " + ExecutablePath() +
                         " - EXC - EConvertError - Value <b> & \"q\"\tend\r\n");
}

TEST_F(CrashReport, AFailureWhileShowingNeverReentersTheHandler)
{
    InstallApplicationExceptionHandler();
    // an exception from an event handler while the window is up (its own, or any other)
    onWindow = [] {
        try {
            throw std::logic_error("painting failed");
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    };
    // The inner call finds a report in progress, logs with the note and records the failed code;
    // as the terminator returns, the outer call then finishes and records kCrashExitCode too, so
    // only the first code is checked.
    HandleApplicationException(NestedError());
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(exitCodes.front(), kCrashReportFailedExitCode);
    EXPECT_NE(Log().find(" - EXC - std::logic_error - painting failed\r\nRaised while a crash "
                         "report was being shown\r\n"),
              std::string::npos);

    // a window that cannot be shown: logged, and the process ends
    exitCodes.clear();
    // The throwing window is caught inside ShowCrashReport, logged with its own note and ends with
    // the failed code; the outer call above had reset the handling flag, so this is not taken for
    // a re-entry.
    onWindow = [] { throw std::runtime_error("no display"); };
    HandleApplicationException(NestedError());
    EXPECT_EQ(exitCodes, std::vector<int>{kCrashReportFailedExitCode});
    EXPECT_NE(Log().find(" - EXC - std::runtime_error - no display\r\nThe crash report could not "
                         "be written or shown\r\n"),
              std::string::npos);
}

TEST_F(CrashReport, AReportNameTakenByAnotherFileGetsAFreshName)
{
    // A directory named report.xml makes the replacing write fail, so the report goes to a random
    // "report-" name in the same folder.
    fs::create_directories(FDir / "report.xml"); // cannot be replaced by a file
    InstallApplicationExceptionHandler();
    HandleApplicationException(NestedError());
    ASSERT_EQ(requests.size(), 1u);
    const std::string fileName = requests[0].reportFileName;
    EXPECT_EQ(ExtractFilePath(fileName), FDir.string() + "/");
    EXPECT_TRUE(ExtractFileName(fileName).starts_with("report-"));
    EXPECT_TRUE(ReadFileBytes(fileName).starts_with("<?xml"));
    EXPECT_EQ(exitCodes, std::vector<int>{kCrashExitCode});
}

TEST_F(CrashReport, WithoutTheHandlerNothingEnds)
{
    // Without InstallApplicationExceptionHandler, the handler only prints class and message to
    // stderr: no window, exit or log.
    testing::internal::CaptureStderr();
    HandleApplicationException(NestedError());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EConvertError: Value <b> & \"q\"\tend\n");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(CrashReport, WorkerExceptionsReachTheInterfaceThread)
{
    InstallApplicationExceptionHandler();
    std::vector<std::function<void()>> queued;
    // The dispatcher only queues, so handling waits until the queued work runs, as on the
    // interface thread.
    SetInterfaceThreadDispatcher(
        [&](std::function<void()> work) { queued.push_back(std::move(work)); });
    HandleWorkerException(NestedError());
    EXPECT_TRUE(requests.empty()); // nothing before the interface thread runs the work
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(exitCodes, std::vector<int>{kCrashExitCode});
}

TEST_F(CrashReport, StandardReporters)
{
    TApplicationFacts facts;
    // A path to no file gives an empty FileDate and a FileSize of -1.
    facts.executablePath = (FDir / "missing-exe").string();
    facts.version = u"0.1.0.0";
    facts.commandLine = u"qvbexplorer \"my file.qvb\"";
    facts.launchDateTime = {2024, 3, 7, 9, 0, 1, 2};
    facts.launchTicks = 42;
    TSessionFacts session;
    session.userName = u"alice";
    session.computerName = u"desk";
    session.remoteSession = true;
    session.remoteComputer = u"10.0.0.5";
    session.systemRoot = u"/";
    session.systemFolder = u"/usr/bin/";
    session.tempFolder = u"/tmp/";
    session.programsFolder = u"/usr/";

    TXMLHierarchicalWriter top;
    TApplicationCrashReporter(facts).Report(top);
    TSessionCrashReporter(session).Report(top);
    // The unset domain name becomes an empty element, remoteSession true becomes "Y", and the four
    // folders appear under Paths as Windows, System, Temp and ProgramFiles.
    EXPECT_EQ(Utf16ToUtf8(top.AsXML(xmlgoXMLify)),
              "<Application><ExeName>" + facts.executablePath +
                  "</ExeName><Version>0.1.0.0</Version><FileDate/><FileSize>-1</FileSize>"
                  "<CommandLine>qvbexplorer &quot;my file.qvb&quot;</CommandLine>"
                  "<LaunchDateTime>2024-03-07 09:00:01.002</LaunchDateTime>"
                  "<LaunchTicks>42</LaunchTicks></Application>"
                  "<UserSession><UserName>alice</UserName><ComputerName>desk</ComputerName>"
                  "<DomainName/><TSESession>Y</TSESession><TSEComputerName>10.0.0.5"
                  "</TSEComputerName><Paths><Windows>/</Windows><System>/usr/bin/</System>"
                  "<Temp>/tmp/</Temp><ProgramFiles>/usr/</ProgramFiles></Paths></UserSession>");

    // the running program: its own file has a date and a size
    TXMLHierarchicalWriter own;
    // The default reporter describes the running executable, whose file exists, so date and size
    // are filled.
    TApplicationCrashReporter().Report(own);
    const std::string text = Utf16ToUtf8(own.AsXML(xmlgoXMLify));
    EXPECT_EQ(text.find("<FileSize>-1</FileSize>"), std::string::npos);
    EXPECT_EQ(text.find("<FileDate/>"), std::string::npos);
}

TEST(OSFacts, DistributionFileAndKernel)
{
    const fs::path path =
        fs::temp_directory_path() / ("qvb-os-release-" + std::to_string(::getpid()));
    // PRETTY_NAME wins over NAME and VERSION, quotes of either kind are stripped, and VARIANT
    // becomes the product type.
    std::ofstream(path)
        << "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
           "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVARIANT='Workstation'\n";
    TOSFacts facts = ReadOSFacts(path.string());
    EXPECT_EQ(facts.version, u"Linux Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.productType, u"Workstation");
    EXPECT_FALSE(facts.build.empty());
    // The version number holds at most one dot (find and rfind both give npos when it has none)
    // and begins the build string.
    EXPECT_EQ(facts.versionNumber.find(u'.'), facts.versionNumber.rfind(u'.'));
    EXPECT_TRUE(facts.build.starts_with(facts.versionNumber));

    std::ofstream(path) << "NAME=Fedora\nVERSION=40\n";
    // Without PRETTY_NAME the version joins NAME and VERSION; with no file at all only "Linux"
    // remains.
    EXPECT_EQ(ReadOSFacts(path.string()).version, u"Linux Fedora 40");
    fs::remove(path);
    EXPECT_EQ(ReadOSFacts(path.string()).version, u"Linux");
}

TEST(ExceptionInfo, AnyThrownObject)
{
    auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return DescribeException(std::current_exception());
        }
        return TExceptionDescription();
    };
    // An int gives its type name as class and no message; a thrown C string becomes the message.
    TExceptionDescription d = describe([] { throw 42; });
    EXPECT_EQ(d.outer.className, u"int");
    EXPECT_EQ(d.outer.message, u"");
    d = describe([] { throw "plain text"; });
    EXPECT_EQ(d.outer.message, u"plain text");
    d = describe([] { throw EAssertionFailed(); });
    EXPECT_EQ(d.outer.className, u"EAssertionFailed");
    EXPECT_EQ(d.outer.message, u"Assertion failure");
    d = describe([] {
        try {
            try {
                throw std::bad_alloc();
            } catch (...) {
                std::throw_with_nested(EReadError());
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    });
    // Nested exceptions follow the outer one from outermost to innermost: EReadError, then
    // std::bad_alloc.
    EXPECT_EQ(d.outer.className, u"std::runtime_error");
    ASSERT_EQ(d.inner.size(), 2u);
    EXPECT_EQ(d.inner[0].className, u"EReadError");
    EXPECT_EQ(d.inner[0].message, u"Stream read error");
    EXPECT_EQ(d.inner[1].className, u"std::bad_alloc");
    // A null pointer gives an empty description.
    EXPECT_TRUE(DescribeException(nullptr).outer.className.empty());
}

} // namespace
} // namespace qvb
