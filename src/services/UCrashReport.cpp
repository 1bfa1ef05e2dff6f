// The standard crash reporters and the process-wide list.
#include "services/UCrashReport.h"

#include "base/UText.h"
#include "services/UFileUtils.h"
#include "services/UVersion.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace qvb {

namespace {

// Guards gReporters and is held for the whole of BuildCrashReport, so a reporter's Report must not
// call the register or clear functions, which take the same non-recursive mutex.
std::mutex gReportersLock;
// Owns the reporters, in report order; a deque so InsertCrashReporter can add at the front as
// cheaply as RegisterCrashReporter appends.
std::deque<std::unique_ptr<TCrashReporter>> gReporters;

struct TLaunch
{
    TLocalDateTime dateTime;
    std::int64_t ticks = 0;
};

// The function-local static is set once, on the first call from any thread, so whichever of
// RegisterStandardCrashReporters, LaunchDateTime or LaunchTicks runs first fixes both values.
TLaunch &Launch()
{
    static TLaunch launch{LocalNow(), TickCount64()};
    return launch;
}

// /proc/self/cmdline ends each argument with a NUL; arguments are joined with blanks, and empty
// ones or those holding a blank or tab are put in quotes. Example: "prog\0a b\0\0" gives prog "a
// b" "". An unreadable file gives empty text.
std::u16string CommandLineText()
{
    std::string bytes;
    try {
        bytes = ReadFileBytes("/proc/self/cmdline");
    } catch (const std::exception &) {
        return {};
    }
    std::string text;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string argument = bytes.substr(start, end - start);
        if (!text.empty())
            text += ' ';
        if (argument.empty() || argument.find_first_of(" \t") != std::string::npos)
            text += "\"" + argument + "\"";
        else
            text += argument;
        start = end + 1;
    }
    return Utf8ToUtf16(text);
}

/// Value of `key` in an os-release file: the text after "=", without its quotes.
std::string OSReleaseValue(const std::string &content, std::string_view key)
{
    // Scans line by line and returns the first line where the key is followed directly by '=', so
    // key NAME does not match a PRETTY_NAME line. Quotes are removed only when the same quote
    // opens and closes the value, as NAME="abc" gives abc. A missing key or empty content gives
    // the empty string.
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string_view line = std::string_view(content).substr(start, end - start);
        // The size check keeps line[key.size()] inside the line; a line of just the key is
        // skipped.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            std::string value(line.substr(key.size() + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        start = end + 1;
    }
    return {};
}

std::u16string Text(const std::string &bytes)
{
    return Utf8ToUtf16(bytes);
}

} // namespace

// The defaults are gathered at construction; LaunchDateTime and LaunchTicks fix the launch time
// now if nothing has yet.
TApplicationCrashReporter::TApplicationCrashReporter()
    : FFacts{ExecutablePath(), ApplicationVersionText(), CommandLineText(), LaunchDateTime(),
             LaunchTicks()}
{}

TApplicationCrashReporter::TApplicationCrashReporter(TApplicationFacts facts)
    : FFacts(std::move(facts))
{}

void TApplicationCrashReporter::Report(THierarchicalWriter &writer)
{
    THierarchicalWriter &node = writer.AddChild(u"Application");
    node.AddChild(u"ExeName", Text(FFacts.executablePath));
    node.AddChild(u"Version", FFacts.version);
    struct stat info
    {
    };
    // info is zero-initialised and read only when stat succeeds; on failure FileDate is empty and
    // FileSize is -1.
    const bool found = ::stat(FFacts.executablePath.c_str(), &info) == 0;
    node.AddChild(u"FileDate", found ? LocaleDateTimeText(LocalDateTimeOf(info.st_mtim.tv_sec))
                                     : std::u16string());
    node.AddChild(u"FileSize", static_cast<std::int64_t>(found ? info.st_size : -1));
    node.AddChild(u"CommandLine", FFacts.commandLine);
    node.AddChild(u"LaunchDateTime", FormatDateTime(kReportDateTimeFormat, FFacts.launchDateTime));
    node.AddChild(u"LaunchTicks", FFacts.launchTicks);
}

// When the file can't be read, content stays empty, every key lookup gives the empty string, and
// the version is just "Linux". If uname fails, csdVersion, build and versionNumber stay empty.
TOSFacts ReadOSFacts(const std::string &osReleasePath)
{
    TOSFacts facts;
    std::string content;
    try {
        content = ReadFileBytes(osReleasePath);
    } catch (const std::exception &) {
        // no distribution file: the kernel alone describes the system
    }
    // PRETTY_NAME wins; otherwise NAME and VERSION are joined with one blank, or either is used
    // alone when the other is empty.
    std::string name = OSReleaseValue(content, "PRETTY_NAME");
    if (name.empty()) {
        name = OSReleaseValue(content, "NAME");
        const std::string version = OSReleaseValue(content, "VERSION");
        if (!version.empty())
            name += (name.empty() ? "" : " ") + version;
    }
    facts.version = Text(name.empty() ? "Linux" : "Linux " + name);
    facts.productType = Text(OSReleaseValue(content, "VARIANT"));
    utsname system{};
    if (::uname(&system) == 0) {
        facts.csdVersion = Text(system.version);
        facts.build = Text(system.release);
        const std::string release = system.release;
        // Keeps the release up to the first non-digit after the first dot: "6.1.0-13" gives "6.1";
        // a release with no dot, or with only digits after it, is kept whole.
        const std::size_t firstDot = release.find('.');
        const std::size_t secondDot = firstDot == std::string::npos
                                          ? std::string::npos
                                          : release.find_first_not_of("0123456789", firstDot + 1);
        facts.versionNumber = Text(release.substr(0, secondDot));
    }
    return facts;
}

TOSFacts ReadOSFacts()
{
    // Only existence is checked; an /etc/os-release that exists but can't be read leads to the
    // kernel-only description, not to the second file.
    return ReadOSFacts(FileExists("/etc/os-release") ? "/etc/os-release" : "/usr/lib/os-release");
}

TOSCrashReporter::TOSCrashReporter()
    : FFacts(ReadOSFacts())
{}

TOSCrashReporter::TOSCrashReporter(TOSFacts facts)
    : FFacts(std::move(facts))
{}

void TOSCrashReporter::Report(THierarchicalWriter &writer)
{
    THierarchicalWriter &node = writer.AddChild(u"OperatingSystem");
    node.AddChild(u"Version", FFacts.version);
    node.AddChild(u"CSDVersion", FFacts.csdVersion);
    node.AddChild(u"VersionNumber", FFacts.versionNumber);
    node.AddChild(u"ProductType", FFacts.productType);
    node.AddChild(u"Build", FFacts.build);
}

// Passing one byte less than the buffer keeps its last byte 0, so the domain text is always
// terminated; "(none)" counts as no domain.
TSessionFacts ReadSessionFacts()
{
    TSessionFacts facts;
    facts.userName = Text(CurrentUserName());
    facts.computerName = Text(ComputerName());
    char domain[256] = {};
    if (::getdomainname(domain, sizeof domain - 1) == 0 && std::string_view(domain) != "(none)")
        facts.domainName = Text(domain);
    const char *connection = std::getenv("SSH_CONNECTION");
    const char *client = std::getenv("SSH_CLIENT");
    // SSH_CONNECTION is preferred when set; if it is set but empty, SSH_CLIENT is not consulted
    // and the session counts as local.
    const char *remote = connection != nullptr ? connection : client;
    facts.remoteSession = remote != nullptr && remote[0] != '\0';
    if (facts.remoteSession) {
        const std::string_view text = remote;
        // The address is the text before the first blank of the variable, or all of it when there
        // is no blank.
        facts.remoteComputer = Text(std::string(text.substr(0, text.find(' '))));
    }
    // These nodes keep their report names, but on this platform they are filled with fixed paths,
    // except Temp.
    facts.systemRoot = u"/";
    facts.systemFolder = u"/usr/bin/";
    facts.tempFolder = Text(TemporaryFolder());
    facts.programsFolder = u"/usr/";
    return facts;
}

TSessionCrashReporter::TSessionCrashReporter()
    : FFacts(ReadSessionFacts())
{}

TSessionCrashReporter::TSessionCrashReporter(TSessionFacts facts)
    : FFacts(std::move(facts))
{}

void TSessionCrashReporter::Report(THierarchicalWriter &writer)
{
    THierarchicalWriter &node = writer.AddChild(u"UserSession");
    node.AddChild(u"UserName", FFacts.userName);
    node.AddChild(u"ComputerName", FFacts.computerName);
    node.AddChild(u"DomainName", FFacts.domainName);
    node.AddChild(u"TSESession", FFacts.remoteSession ? u"Y" : u"N");
    node.AddChild(u"TSEComputerName", FFacts.remoteComputer);
    THierarchicalWriter &paths = node.AddChild(u"Paths");
    paths.AddChild(u"Windows", FFacts.systemRoot);
    paths.AddChild(u"System", FFacts.systemFolder);
    paths.AddChild(u"Temp", FFacts.tempFolder);
    paths.AddChild(u"ProgramFiles", FFacts.programsFolder);
}

void RegisterCrashReporter(std::unique_ptr<TCrashReporter> reporter)
{
    const std::lock_guard<std::mutex> lock(gReportersLock);
    gReporters.push_back(std::move(reporter));
}

// A reporter added here is reported before all those already registered.
void InsertCrashReporter(std::unique_ptr<TCrashReporter> reporter)
{
    const std::lock_guard<std::mutex> lock(gReportersLock);
    gReporters.push_front(std::move(reporter));
}

void ClearCrashReporters()
{
    const std::lock_guard<std::mutex> lock(gReportersLock);
    gReporters.clear();
}

// Launch is called first so the launch time is fixed before the application reporter copies it;
// the push order is the report order.
void RegisterStandardCrashReporters()
{
    Launch();
    RegisterCrashReporter(std::make_unique<TApplicationCrashReporter>());
    RegisterCrashReporter(std::make_unique<TOSCrashReporter>());
    RegisterCrashReporter(std::make_unique<TSessionCrashReporter>());
}

TLocalDateTime LaunchDateTime()
{
    return Launch().dateTime;
}

std::int64_t LaunchTicks()
{
    return Launch().ticks;
}

// Version comes first, then each registered reporter in list order under the lock, and `extra`,
// when given, last; `extra` is only used here and is neither stored nor owned.
void BuildCrashReport(THierarchicalWriter &writer, TCrashReporter *extra)
{
    writer.AddChild(u"Version", u"1.00");
    const std::lock_guard<std::mutex> lock(gReportersLock);
    for (const auto &reporter : gReporters)
        reporter->Report(writer);
    if (extra != nullptr)
        extra->Report(writer);
}

void BuildCrashReport(THierarchicalWriter &writer)
{
    BuildCrashReport(writer, nullptr);
}

} // namespace qvb
