// Crash reporters: each adds its part of the crash report (the application, the
// operating system, the user's session; the exception's reporter is in UCrashTools) to a
// tree writer. The process-wide list of reporters decides what a report holds.
#pragma once

#include "services/UDateTimeText.h"
#include "services/UHierarchical.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvb {

class TCrashReporter
{
public:
    virtual ~TCrashReporter() = default;
    /// Adds this reporter's node below `writer`.
    virtual void Report(THierarchicalWriter &writer) = 0;
};

/// Facts about the running program for its reporter.
struct TApplicationFacts
{
    std::string executablePath;
    std::u16string version;
    std::u16string commandLine;
    TLocalDateTime launchDateTime;
    std::int64_t launchTicks = 0;
};

/// "Application": "ExeName" (full path), "Version", "FileDate" (the executable's file time
/// in the locale's format), "FileSize" (-1 when the file is missing), "CommandLine",
/// "LaunchDateTime", "LaunchTicks".
class TApplicationCrashReporter : public TCrashReporter
{
public:
    /// The running program.
    TApplicationCrashReporter();
    explicit TApplicationCrashReporter(TApplicationFacts facts);
    void Report(THierarchicalWriter &writer) override;

private:
    TApplicationFacts FFacts;
};

/// Facts about the operating system, in the shape of the report's node.
struct TOSFacts
{
    std::u16string version;       ///< "Linux " + the distribution's name
    std::u16string csdVersion;    ///< the kernel's build text (uname -v)
    std::u16string versionNumber; ///< kernel major "." minor
    std::u16string productType;   ///< the distribution's variant, when it names one
    std::u16string build;         ///< the kernel release (uname -r)
};

/// Reads uname() and an os-release file ("PRETTY_NAME", else "NAME" and "VERSION";
/// "VARIANT").
TOSFacts ReadOSFacts(const std::string &osReleasePath);
/// ReadOSFacts of /etc/os-release, else /usr/lib/os-release.
TOSFacts ReadOSFacts();

/// "OperatingSystem": "Version", "CSDVersion", "VersionNumber", "ProductType", "Build".
class TOSCrashReporter : public TCrashReporter
{
public:
    TOSCrashReporter();
    explicit TOSCrashReporter(TOSFacts facts);
    void Report(THierarchicalWriter &writer) override;

private:
    TOSFacts FFacts;
};

/// Facts about the user's session.
struct TSessionFacts
{
    std::u16string userName;
    std::u16string computerName;
    std::u16string domainName;     ///< the NIS/YP domain, empty when none
    bool remoteSession = false;    ///< an SSH session ($SSH_CONNECTION or $SSH_CLIENT)
    std::u16string remoteComputer; ///< the SSH client's address
    std::u16string systemRoot;     ///< "Paths/Windows": "/"
    std::u16string systemFolder;   ///< "Paths/System": "/usr/bin/"
    std::u16string tempFolder;     ///< "Paths/Temp": TemporaryFolder()
    std::u16string programsFolder; ///< "Paths/ProgramFiles": "/usr/"
};
TSessionFacts ReadSessionFacts();

/// "UserSession": "UserName", "ComputerName", "DomainName", "TSESession" ("Y"/"N"),
/// "TSEComputerName", "Paths" ("Windows", "System", "Temp", "ProgramFiles").
class TSessionCrashReporter : public TCrashReporter
{
public:
    TSessionCrashReporter();
    explicit TSessionCrashReporter(TSessionFacts facts);
    void Report(THierarchicalWriter &writer) override;

private:
    TSessionFacts FFacts;
};

/// Appends to the process-wide list.
void RegisterCrashReporter(std::unique_ptr<TCrashReporter> reporter);
/// Puts a reporter at the front of the list (the exception of a report).
void InsertCrashReporter(std::unique_ptr<TCrashReporter> reporter);
/// Empties the list (at exit).
void ClearCrashReporters();
/// Records the launch time and registers the application, operating-system and session
/// reporters, in that order.
void RegisterStandardCrashReporters();

/// The local time and the tick count at launch (first recorded by
/// RegisterStandardCrashReporters).
TLocalDateTime LaunchDateTime();
std::int64_t LaunchTicks();

/// Adds "Version" ("1.00") and every registered reporter's node below `writer`; the
/// reporters in `extra` follow the registered ones.
void BuildCrashReport(THierarchicalWriter &writer);
void BuildCrashReport(THierarchicalWriter &writer, TCrashReporter *extra);

/// The report's time stamp format.
inline constexpr std::u16string_view kReportDateTimeFormat = u"yyyy-mm-dd hh:nn:ss.zzz";

} // namespace qvb
