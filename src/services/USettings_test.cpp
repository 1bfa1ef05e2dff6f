#include "services/UFileUtils.h"
#include "services/USettings.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// A fake installation: an executable folder, a home folder and a configuration folder.
class SettingsFile : public ::testing::Test
{
protected:
    SettingsFile()
    {
        fs::create_directories(FRoot / "opt/qvb");
        fs::create_directories(FRoot / "home/.config");
        fs::create_directories(FRoot / "xdg");
        std::ofstream(FExe) << "exe";
    }
    ~SettingsFile() override { fs::remove_all(FRoot); }

    static void Touch(const fs::path &path, const std::string &content = "[S]\r\nk=v\r\n")
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path FRoot = fs::temp_directory_path() / ("qvb-settings-" + std::to_string(::getpid()));
    std::string FExe = (FRoot / "opt/qvb/qvbexplorer").string();
    std::string FHome = (FRoot / "home").string();
    std::string FXdg = (FRoot / "xdg").string();
};

TEST_F(SettingsFile, LocationOrder)
{
    // per-user: $XDG_CONFIG_HOME, else $HOME/.config; the folder is made on the way
    EXPECT_EQ(ResolveSettingsFileName(FExe, FXdg.c_str(), FHome.c_str()),
              FXdg + "/Velmora/QVBExplorer.ini");
    EXPECT_TRUE(fs::is_directory(FXdg + "/Velmora"));
    EXPECT_EQ(ResolveSettingsFileName(FExe, nullptr, FHome.c_str()),
              FHome + "/.config/Velmora/QVBExplorer.ini");
    EXPECT_EQ(ResolveSettingsFileName(FExe, "relative/xdg", FHome.c_str()),
              FHome + "/.config/Velmora/QVBExplorer.ini");

    // a file beside the executable wins (portable installation)
    Touch(FRoot / "opt/qvb/QVBExplorer.ini");
    EXPECT_EQ(ResolveSettingsFileName(FExe, FXdg.c_str(), FHome.c_str()),
              (FRoot / "opt/qvb/QVBExplorer.ini").string());
}

TEST_F(SettingsFile, OlderFileIsMovedIntoTheVelmoraFolder)
{
    Touch(FRoot / "home/.config/QVBExplorer.ini", "[Old]\r\nk=kept\r\n");
    const std::string fileName = ResolveSettingsFileName(FExe, nullptr, FHome.c_str());
    EXPECT_EQ(fileName, FHome + "/.config/Velmora/QVBExplorer.ini");
    EXPECT_FALSE(fs::exists(FRoot / "home/.config/QVBExplorer.ini"));
    EXPECT_EQ(ReadSettingFrom(fileName, u"Old", u"k", u""), u"kept");

    // once the new file exists, an older one is left where it is
    Touch(FRoot / "home/.config/QVBExplorer.ini", "[Old]\r\nk=stale\r\n");
    EXPECT_EQ(ResolveSettingsFileName(FExe, nullptr, FHome.c_str()), fileName);
    EXPECT_EQ(ReadSettingFrom(fileName, u"Old", u"k", u""), u"kept");
    EXPECT_TRUE(fs::exists(FRoot / "home/.config/QVBExplorer.ini"));
}

TEST_F(SettingsFile, NoConfigurationFolderGivesARelativePath)
{
    const fs::path previous = fs::current_path();
    fs::current_path(FRoot);
    EXPECT_EQ(ResolveSettingsFileName(FExe, nullptr, nullptr), "Velmora/QVBExplorer.ini");
    fs::current_path(previous);
}

TEST_F(SettingsFile, ReadAndWriteNeverFail)
{
    const std::string fileName = FXdg + "/QVBExplorer.ini";
    EXPECT_EQ(ReadSettingFrom(fileName, u"AutoUpdater", u"Disable", u"N"), u"N"); // no file
    WriteSettingTo(fileName, u"AutoUpdater", u"Disable", u"Y");
    WriteSettingTo(fileName, u"AutoUpdater", u"Key", u"abc");
    EXPECT_EQ(ReadSettingFrom(fileName, u"autoupdater", u"disable", u"N"), u"Y");
    WriteSettingTo(fileName, u"AutoUpdater", u"Disable", u"");
    EXPECT_EQ(ReadFileBytes(fileName), "[AutoUpdater]\r\nKey=abc\r\n\r\n");
    EXPECT_EQ(ReadSettingFrom(fileName, u"AutoUpdater", u"Disable", u"N"), u"N");

    // a folder where the file should be: defaults, and nothing written
    const std::string folder = FXdg + "/Folder.ini";
    fs::create_directories(folder);
    EXPECT_EQ(ReadSettingFrom(folder, u"S", u"k", u"dflt"), u"dflt");
    WriteSettingTo(folder, u"S", u"k", u"v");
    EXPECT_TRUE(fs::is_directory(folder));
    // a missing folder: nothing written, nothing raised
    WriteSettingTo(FXdg + "/missing/QVBExplorer.ini", u"S", u"k", u"v");
    EXPECT_FALSE(fs::exists(FXdg + "/missing"));
}

TEST_F(SettingsFile, RewriteKeepsPermissionsAndLinks)
{
    const std::string target = FXdg + "/real.ini";
    Touch(target);
    ::chmod(target.c_str(), 0640);
    const std::string link = FXdg + "/QVBExplorer.ini";
    fs::create_symlink(target, link);
    WriteSettingTo(link, u"S", u"k", u"new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk=new\r\n\r\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // no temporary file is left behind
    EXPECT_EQ(std::distance(fs::directory_iterator(FXdg), fs::directory_iterator()), 2);

    const std::string fresh = FXdg + "/fresh.ini";
    WriteSettingTo(fresh, u"S", u"k", u"v");
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u); // a new settings file is the user's alone
}

TEST_F(SettingsFile, MachineValuesComeFromTheMachineFile)
{
    const std::string machine = FXdg + "/machine.ini";
    Touch(machine, "[Software\\Velmora]\r\nErrorLogPath=/var/log/velmora\r\n");
    ::setenv("QVB_MACHINE_INI", machine.c_str(), 1);
    EXPECT_EQ(MachineIniFileName(), machine);
    EXPECT_EQ(ReadMachineString(u"Software\\Velmora", u"ErrorLogPath", u""), u"/var/log/velmora");
    EXPECT_EQ(ReadMachineString(u"Software\\Velmora", u"ErrorLogRotateSizeMB", u"512"), u"512");
    EXPECT_EQ(ReadMachineString(u"Software\\Other", u"ErrorLogPath", u"-"), u"-");
    ::setenv("QVB_MACHINE_INI", (FXdg + "/none.ini").c_str(), 1);
    EXPECT_EQ(ReadMachineString(u"Software\\Velmora", u"ErrorLogPath", u"-"), u"-");
    ::unsetenv("QVB_MACHINE_INI");
    EXPECT_EQ(MachineIniFileName(), "/etc/xdg/Velmora/machine.ini");
}

TEST_F(SettingsFile, WindowPlacement)
{
    const std::string fileName = FXdg + "/QVBExplorer.ini";
    EXPECT_FALSE(ReadFormPlacement(fileName));
    TFormPlacement placement;
    placement.showCmd = TFormPlacement::kShowMaximized;
    placement.minMaxPos = {-1, -1, -8, -8};
    placement.normPos = {100, 120, 900, 720};
    WriteSettingTo(fileName, u"AutoUpdater", u"Ignore", u"1.2.0.0");
    WriteFormPlacement(fileName, placement);
    EXPECT_EQ(ReadFileBytes(fileName),
              "[AutoUpdater]\r\nIgnore=1.2.0.0\r\n\r\n"
              "[FormStorage]\r\nFlags=0\r\nShowCmd=3\r\nPixelsPerInch=96\r\n"
              "MinMaxPos=-1,-1,-8,-8\r\nNormPos=100,120,900,720\r\n\r\n");
    EXPECT_EQ(ReadFormPlacement(fileName), placement);

    for (const char16_t *bad : {u"1,2,3", u"1,2,3,4,5", u"a,b,c,d", u"", u"1,,3,4"}) {
        WriteSettingTo(fileName, u"FormStorage", u"NormPos", bad);
        EXPECT_FALSE(ReadFormPlacement(fileName));
    }
}

// A reader never sees a part of a file while writers replace it; two writers at once may
// lose one's update, never the file.
TEST(SettingsThreads, ReadersNeverSeeAHalfWrittenFile)
{
    const fs::path dir =
        fs::temp_directory_path() / ("qvb-settings-mt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string fileName = (dir / "QVBExplorer.ini").string();
    WriteSettingTo(fileName, u"Shared", u"Marker", u"present");

    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (!done) {
            if (ReadSettingFrom(fileName, u"Shared", u"Marker", u"") != u"present")
                ++missing;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            const std::u16string key = w == 0 ? u"First" : u"Second";
            for (int i = 0; i < 100; ++i)
                WriteSettingTo(fileName, u"Counters", key, std::u16string(1, u'a' + i % 26));
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ReadSettingFrom(fileName, u"Shared", u"Marker", u""), u"present");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

} // namespace
} // namespace qvb
