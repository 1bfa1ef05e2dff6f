/*
 * Tests for the token, temporary-file and path helpers. RandomToken lengths follow ceil(bits / 6),
 * with 120 bits used for values below 1, and a hundred 72-bit tokens use only the alphabet and are
 * all distinct. CreateTempFile is checked in a private folder chosen through TMPDIR. A TMPDIR
 * naming a missing folder falls back to "/tmp/".
 */
#include "services/UFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {
namespace {

namespace fs = std::filesystem;

TEST(FileUtils, RandomTokenLengthAndAlphabet)
{
    const struct
    {
        int bits;
        std::size_t length;
    } cases[] = {{72, 12}, {1, 1}, {6, 1}, {7, 2}, {0, 20}, {-3, 20}, {120, 20}};
    for (const auto &c : cases)
        EXPECT_EQ(RandomToken(c.bits).size(), c.length) << c.bits;
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = RandomToken(72);
        EXPECT_EQ(token.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(FileUtils, CreateTempFileMakesAnEmptyPrivateFile)
{
    const fs::path dir = fs::temp_directory_path() / ("qvb-tempfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(TemporaryFolder(), dir.string() + "/");
    const std::string path = CreateTempFile();
    EXPECT_EQ(ExtractFilePath(path), dir.string() + "/");
    const std::string name = ExtractFileName(path);
    // "TMP", 12 token characters and ".tmp" make 19 characters.
    EXPECT_TRUE(name.starts_with("TMP") && name.ends_with(".tmp") && name.size() == 19) << name;
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second call never reuses the name of the file that already exists.
    EXPECT_NE(CreateTempFile(), path);

    ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
    EXPECT_EQ(TemporaryFolder(), "/tmp/");
    ::unsetenv("TMPDIR");
    fs::remove_all(dir);
}

TEST(FileUtils, PathParts)
{
    EXPECT_EQ(ChangeFileExt("/opt/qvb/qvbexplorer", ".ini"), "/opt/qvb/qvbexplorer.ini");
    EXPECT_EQ(ChangeFileExt("/opt/qvb/QVBExplorer.exe", ".ini"), "/opt/qvb/QVBExplorer.ini");
    // The dot lies in a folder name, so ".ini" is appended.
    EXPECT_EQ(ChangeFileExt("/opt/qvb.d/qvbexplorer", ".ini"), "/opt/qvb.d/qvbexplorer.ini");
    EXPECT_EQ(ExtractFileName("/a/b.c"), "b.c");
    EXPECT_EQ(ExtractFileName("b.c"), "b.c");
    EXPECT_EQ(ExtractFilePath("/a/b.c"), "/a/");
    EXPECT_EQ(ExtractFilePath("b.c"), "");
    // The match ignores letter case.
    EXPECT_TRUE(IsDevelopmentEnvironment("/home/x/BDS/bin/qvbexplorer"));
    EXPECT_FALSE(IsDevelopmentEnvironment("/usr/bin/qvbexplorer"));
}

} // namespace
} // namespace qvb
