/*
 * Tests the version texts: how pieces are split and read, how versions compare field by field,
 * what text the compiled version gives, and the fallback to a file's modification time. Each table
 * pairs an input with the numbers expected from it, and the file test makes a temporary file with
 * a known modification time, then removes it.
 */
#include "services/UVersion.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

namespace qvb {
namespace {

TEST(VersionText, ParsesPiecesAsThePlatformReadsIntegers)
{
    const struct
    {
        std::u16string_view text;
        TVersionNumbers expected;
    } cases[] = {
        {u"v2.10.0", {2, 10, 0, 0}},
        {u"2.x", {2, -1, 0, 0}},
        {u"1.4.0.212", {1, 4, 0, 212}},
        {u"1.2.3.4.5", {1, 2, 3, 4}},
        {u"vv1", {-1, 0, 0, 0}},
        {u"V1.2", {-1, 2, 0, 0}}, // only a lower-case "v" is skipped
        {u"", {-1, 0, 0, 0}},
        {u"3.", {3, -1, 0, 0}},
        {u"-2.+3", {-2, 3, 0, 0}},
        {u" 1.2", {1, 2, 0, 0}}, // leading blanks are skipped, as the platform does
        {u"1 .2", {-1, 2, 0, 0}},
        {u"99999999999.1", {-1, 1, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseVersionText(c.text), c.expected)
            << std::string(c.text.begin(), c.text.end());
}

TEST(VersionText, ComparesFieldByField)
{
    EXPECT_GT(CompareVersionNumbers(ParseVersionText(u"v2.10.0"), ParseVersionText(u"2.9.9.9")), 0);
    EXPECT_LT(CompareVersionNumbers({1, 0, 0, 1}, {1, 0, 1, 0}), 0);
    EXPECT_EQ(CompareVersionNumbers({1, 2, 3, 4}, ParseVersionText(u"1.2.3.4")), 0);
    EXPECT_GT(CompareVersionNumbers({0, 0, 0, 0}, {0, -1, 0, 0}), 0);
    EXPECT_GT(CompareVersionNumbers({2147483647, 0, 0, 0}, {-2147483647 - 1, 0, 0, 0}), 0);
}

// Needs a build that sets QVB_VERSION_*; without one the ASSERT stops the test.
TEST(VersionText, CompiledVersionHasFourFields)
{
    TVersionNumbers numbers;
    ASSERT_TRUE(ApplicationFileVersion(numbers));
    const std::u16string text = ApplicationVersionText();
    EXPECT_EQ(CompareVersionNumbers(ParseVersionText(text), numbers), 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'.'), 3);
    EXPECT_EQ(VersionTextFor(TVersionNumbers{1, 4, 0, 212}, ""), u"1.4.0.212");
}

TEST(VersionText, WithoutVersionTheFileDateStands)
{
    // The process id keeps test runs that happen at the same time from sharing the file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("qvb-version-" + std::to_string(::getpid()));
    std::ofstream(path) << "x";
    std::tm when{};
    when.tm_year = 2024 - 1900;
    // std::tm counts months from 0, so 2 is March, which the text shows as 3.
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    // -1 lets mktime decide on daylight saving time, so the local 09:05 comes back as 0905 from
    // the local-time formatting.
    when.tm_isdst = -1;
    const utimbuf times{std::mktime(&when), std::mktime(&when)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);

    const std::u16string text = VersionTextFor(std::nullopt, path);
    EXPECT_EQ(text, u"2024.3.7.0905");
    // A file that does not exist falls back to the unknown text.
    EXPECT_EQ(VersionTextFor(std::nullopt, path + ".missing"), u"?.?.???");
    std::filesystem::remove(path);
}

} // namespace
} // namespace qvb
