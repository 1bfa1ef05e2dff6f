/*
 * Tests for the error log: line layout, size rotation, the order in which settings are resolved,
 * the fallback for an unusable folder, the dispatcher shorthands, the start/stop skip rule and
 * whole lines under concurrent writers. The fixture gives each process its own scratch folder,
 * freezes the local clock so every line and backup name carries the same stamp, and points the
 * machine-wide settings at a file in that folder. Its destructor undoes all three. Tests that
 * count lines read the file back and split it on CR LF.
 */
#include "base/UText.h"
#include "services/UDateTimeText.h"
#include "services/UErrorLog.h"
#include "services/UFileUtils.h"
#include "services/USettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

constexpr long long kMebibyte = 1048576;

class ErrorLog : public ::testing::Test
{
protected:
    // QVB_MACHINE_INI sends the machine-wide values to machine.ini in the scratch folder, which
    // stays absent until a test writes it.
    ErrorLog()
    {
        fs::create_directories(FDir / "tmp");
        SetLocalClock([] { return TLocalDateTime{2024, 3, 7, 9, 15, 12, 345}; });
        ::setenv("QVB_MACHINE_INI", (FDir / "machine.ini").c_str(), 1);
    }
    ~ErrorLog() override
    {
        // Passing nullptr drops the fixed clock, and removing the variable keeps later tests away
        // from this folder's settings.
        SetLocalClock(nullptr);
        ::unsetenv("QVB_MACHINE_INI");
        fs::remove_all(FDir);
    }
    std::string Path(const std::string &name) const { return (FDir / name).string(); }
    // Splits the file into lines without their CR LF. Text after the last CR LF is not returned,
    // so the check below fails the test when the file does not end with one.
    static std::vector<std::string> Lines(const std::string &path)
    {
        std::vector<std::string> lines;
        const std::string text = ReadFileBytes(path);
        std::size_t start = 0;
        for (std::size_t end = text.find("\r\n"); end != std::string::npos;
             end = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(start, text.size()) << "the log ends without CR LF";
        return lines;
    }

    fs::path FDir = fs::temp_directory_path() / ("qvb-log-" + std::to_string(::getpid()));
};

// An empty detail drops the trailing " - " part. A detail ending in CR LF, as the shutdown line's
// does, leaves an empty line after it.
TEST_F(ErrorLog, LineFormatUnderAFixedClock)
{
    TErrorLogFile log(Path("error.log"), 512, "/opt/qvb/qvbexplorer");
    log.WriteLine(u"EXC", u"EQVBInvalidFormat", u"Bad magic in \"a.qvb\"");
    log.WriteLine(u"MSG", u"ERRMSG: Fichier introuvable", u"");
    log.WriteLine(u"APP", u"Application Shutdown", u"/opt/qvb/qvbexplorer\r\n");
    EXPECT_EQ(ReadFileBytes(Path("error.log")),
              "07/03/24 - 09:15:12 - /opt/qvb/qvbexplorer - EXC - EQVBInvalidFormat - Bad magic "
              "in \"a.qvb\"\r\n"
              "07/03/24 - 09:15:12 - /opt/qvb/qvbexplorer - MSG - ERRMSG: Fichier introuvable\r\n"
              "07/03/24 - 09:15:12 - /opt/qvb/qvbexplorer - APP - Application Shutdown - "
              "/opt/qvb/qvbexplorer\r\n\r\n");

    // the date and time separators are the process's
    TFormatSettings settings;
    // The separators are read from the process format settings each time a line is formatted, and
    // the text is written as UTF-8.
    settings.dateSeparator = u'.';
    settings.timeSeparator = u'h';
    SetProcessFormatSettings(settings);
    EXPECT_EQ(log.FormatLine(u"MSG", u"été", u""),
              "07.03.24 - 09h15h12 - /opt/qvb/qvbexplorer - MSG - \xC3\xA9t\xC3\xA9\r\n");
    // Restores the defaults so later tests get "/" and ":" again.
    SetProcessFormatSettings(TFormatSettings());
}

// The size is checked after the line is appended. 2 MiB - 10 bytes plus the line reaches 2 MiB,
// and 2 whole MiB exceed the limit of 1. The file is therefore renamed under the frozen stamp, and
// nothing remains at the path until the next write.
TEST_F(ErrorLog, RotatesOnceTheFileExceedsTheLimit)
{
    const std::string path = Path("error.log");
    TErrorLogFile log(path, 1, "/p");
    // 2 MiB minus a little: the next line brings the file to 2 MiB, past "1 MiB"
    std::ofstream(path).close();
    fs::resize_file(path, 2 * kMebibyte - 10);
    log.WriteLine(u"MSG", u"one line too many", u"");
    const std::string backup = path + ".20240307-091512.bak";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_GE(fs::file_size(backup), 2 * kMebibyte);

    // The next write creates a fresh file holding only its own line.
    log.WriteLine(u"MSG", u"first of a new file", u"");
    EXPECT_EQ(Lines(path).size(), 1u);

    // a second rotation in the same second keeps the first backup
    fs::resize_file(path, 3 * kMebibyte);
    log.WriteLine(u"MSG", u"again", u"");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(path + ".20240307-091512-2.bak"));
    EXPECT_FALSE(fs::exists(path));
}

// A line of a few dozen bytes keeps 2 MiB - 100 plus the line below 2 MiB. The size therefore
// reaches the limit of 1 whole MiB but does not exceed it.
TEST_F(ErrorLog, StaysBelowTheLimitUntilAWholeMebibyteMore)
{
    const std::string path = Path("error.log");
    TErrorLogFile log(path, 1, "/p");
    std::ofstream(path).close();
    fs::resize_file(path, 2 * kMebibyte - 100);
    log.WriteLine(u"MSG", u"x", u""); // under 2 MiB: whole MiB = 1, not above 1
    EXPECT_TRUE(fs::exists(path));
    EXPECT_LT(fs::file_size(path), 2 * kMebibyte);
}

// With neither file present, the temporary folder, "error.log" and 512 apply. The machine file
// then supplies folder and size. The settings file overrides folder and name, while the size still
// comes from the machine file because the settings file has none.
TEST_F(ErrorLog, SettingsComeFromTheSettingsFileThenTheMachineThenDefaults)
{
    const std::string ini = Path("QVBExplorer.ini");
    const std::string tmp = Path("tmp") + "/";
    TErrorLogSettings settings = ResolveErrorLogSettings(ini, tmp);
    EXPECT_EQ(settings.fileName, tmp + "error.log");
    EXPECT_EQ(settings.rotateSizeMB, 512);
    EXPECT_TRUE(settings.folderProblem.empty());

    fs::create_directories(FDir / "machine-logs");
    std::ofstream(Path("machine.ini"))
        << "[Software\\Velmora]\r\nErrorLogPath=" << Path("machine-logs")
        << "\r\nErrorLogRotateSizeMB=64\r\n";
    settings = ResolveErrorLogSettings(ini, tmp);
    EXPECT_EQ(settings.fileName, Path("machine-logs") + "/error.log");
    EXPECT_EQ(settings.rotateSizeMB, 64);

    fs::create_directories(FDir / "user-logs");
    WriteSettingTo(ini, u"Error.log", u"Path", Utf8ToUtf16(Path("user-logs")));
    WriteSettingTo(ini, u"Error.log", u"Name", u"  explorer.log  ");
    settings = ResolveErrorLogSettings(ini, tmp);
    EXPECT_EQ(settings.fileName, Path("user-logs") + "/explorer.log");
    EXPECT_EQ(settings.rotateSizeMB, 64);

    // Zero or below gives 1. Text that is not a whole number in int range gives 512. Surrounding
    // spaces are ignored.
    const struct
    {
        const char16_t *text;
        int size;
    } sizes[] = {{u"0", 1},   {u"-5", 1},    {u"abc", 512},        {u"12", 12},
                 {u" 7 ", 7}, {u"3.5", 512}, {u"99999999999", 512}};
    for (const auto &c : sizes) {
        WriteSettingTo(ini, u"Error.log", u"RotateSizeMB", c.text);
        EXPECT_EQ(ResolveErrorLogSettings(ini, tmp).rotateSizeMB, c.size);
    }
}

// The missing folder is replaced by the temporary folder and the problem text is set. InitErrorLog
// writes that text as a MSG line with no detail ahead of every later line.
TEST_F(ErrorLog, UnusableFolderFallsBackAndSaysSoFirst)
{
    const std::string ini = Path("QVBExplorer.ini");
    WriteSettingTo(ini, u"Error.log", u"Path", Utf8ToUtf16(Path("no-such-folder")));
    const TErrorLogSettings settings = ResolveErrorLogSettings(ini, Path("tmp") + "/");
    EXPECT_EQ(settings.fileName, Path("tmp") + "/error.log");
    EXPECT_EQ(settings.folderProblem, u"Incorrect \"HKLM\\Software\\Velmora\\ErrorLogPath\"");

    InitErrorLog(settings);
    EXPECT_EQ(ErrorLogFileName(), settings.fileName);
    LogMessage(u"after", u"detail");
    const std::vector<std::string> lines = Lines(settings.fileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "07/03/24 - 09:15:12 - " + ExecutablePath() +
                            " - MSG - Incorrect \"HKLM\\Software\\Velmora\\ErrorLogPath\"");
    EXPECT_EQ(lines[1], "07/03/24 - 09:15:12 - " + ExecutablePath() + " - MSG - after - detail");
}

// The procedure list is process-wide and only grows, so both procedures are registered once even
// when the test is repeated. The captureless lambda reaches the vector through a static pointer,
// which is cleared afterwards so later logging never touches the destroyed vector. The second
// procedure always throws, showing that dispatch goes on past it.
TEST_F(ErrorLog, DispatcherShorthands)
{
    std::vector<std::u16string> records;
    static std::vector<std::u16string> *sink = nullptr;
    sink = &records;
    static bool registered = false;
    if (!registered) {
        RegisterLogRequestProcedure(
            [](std::u16string_view kind, std::u16string_view message, std::u16string_view detail) {
                if (sink != nullptr)
                    sink->push_back(std::u16string(kind) + u"|" + std::u16string(message) + u"|" +
                                    std::u16string(detail));
            });
        RegisterLogRequestProcedure(
            [](std::u16string_view, std::u16string_view, std::u16string_view) {
                throw std::runtime_error("broken");
            });
        registered = true;
    }
    LogMessage(u"m", u"d");
    LogMessageFmt(u"%d files in %s", {3, u"/tmp"});
    // A string given for %d makes formatting fail. Only the start of the record is compared,
    // because the reason text comes from the formatter.
    LogMessageFmt(u"%d bad", {u"text"});
    try {
        throw std::range_error("Line index out of bound (7)");
    } catch (...) {
        LogException(std::current_exception(), u"while sorting");
    }
    try {
        // The nested wrapper is reported under the thrown type, and without extra text no CR LF is
        // added.
        std::throw_with_nested(std::logic_error("outer"));
    } catch (...) {
        LogException(std::current_exception());
    }
    sink = nullptr;
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0], u"MSG|m|d");
    EXPECT_EQ(records[1], u"MSG|3 files in /tmp|");
    EXPECT_EQ(records[2].substr(0, 14), u"MSG|%d bad (Fo");
    EXPECT_EQ(records[3], u"EXC|std::range_error|Line index out of bound (7)\r\nwhile sorting");
    EXPECT_EQ(records[4], u"EXC|std::logic_error|outer");
}

// The marker is the executable's path plus the extension, appended because the name has none. A
// sibling executable is unaffected, and tool names match in any letter case, with or without
// ".exe".
TEST(StartStopLog, SkippedForTheMakersToolsAndOnRequest)
{
    const fs::path dir = fs::temp_directory_path() / ("qvb-skip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string exe = (dir / "qvbexplorer").string();
    EXPECT_FALSE(SkipStartStopLog(exe));
    std::ofstream(exe + ".skipstartstoplog") << "";
    EXPECT_TRUE(SkipStartStopLog(exe));
    EXPECT_FALSE(SkipStartStopLog((dir / "other").string()));
    for (const char *tool : {"/x/DocIndexer.exe", "/x/stackwatch", "/x/KelpaPDFSpooler.EXE"})
        EXPECT_TRUE(SkipStartStopLog(tool)) << tool;
    fs::remove_all(dir);
}

// 8 threads write 1 000 lines each into one file: every line arrives whole.
TEST(ErrorLogThreads, LinesNeverInterleave)
{
    // Thread t writes its digit and 37 × (t + 1) copies of its own letter: 37 characters for
    // thread 0, 296 for thread 7. A cut or mixed line fails the prefix or padding check below.
    const fs::path dir = fs::temp_directory_path() / ("qvb-log-mt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "error.log").string();
    TErrorLogFile log(path, 512, "/opt/qvb/qvbexplorer");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&log, t] {
            const std::u16string padding(37 * (t + 1), static_cast<char16_t>(u'a' + t));
            for (int i = 0; i < 1000; ++i)
                log.WriteLine(u"MSG",
                              u"thread " + std::u16string(1, static_cast<char16_t>(u'0' + t)),
                              padding);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const std::string text = ReadFileBytes(path);
    const std::string prefix = " - /opt/qvb/qvbexplorer - MSG - thread ";
    int counts[8] = {};
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string lineText = text.substr(start, end - start);
        start = end + 2;
        // "dd/mm/yy - hh:nn:ss" is 19 characters
        ASSERT_GT(lineText.size(), 19 + prefix.size() + 4) << lineText;
        ASSERT_EQ(lineText.substr(19, prefix.size()), prefix) << lineText;
        // The digit names the writing thread and is range-checked before it indexes the counts.
        const int t = lineText[19 + prefix.size()] - '0';
        ASSERT_TRUE(t >= 0 && t < 8) << lineText;
        EXPECT_EQ(lineText.substr(19 + prefix.size() + 1),
                  " - " + std::string(37 * (t + 1), static_cast<char>('a' + t)));
        ++counts[t];
    }
    for (const int count : counts)
        EXPECT_EQ(count, 1000);
    fs::remove_all(dir);
}

} // namespace
} // namespace qvb
