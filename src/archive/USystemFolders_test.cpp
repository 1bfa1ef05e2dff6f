#include "archive/USystemFolders.h"
#include "testsupport/UTestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {
namespace {

TEST(SystemMask, MatchesWildcardsWithoutCase)
{
    struct TCase
    {
        std::u16string mask;
        std::u16string name;
        bool matches;
    };
    const TCase cases[] = {
        {u"", u"anything", true},
        {u"*.*", u"no-dot", true}, // "*.*" is every name, dot or not
        {u"*", u"", true},
        {u"*.txt", u"notes.TXT", true},
        {u"*.txt", u"notes.txt.bak", false},
        {u"?.c", u"a.c", true},
        {u"?.c", u"ab.c", false},
        {u"?", u"\U0001F600", true}, // one character, even outside the BMP
        {u"ÉTÉ*", u"été.md", true},
        {u"*/build", u"src/app/build", true}, // "*" crosses "/"
        {u"*/build", u"src/app/build2", false},
        {u"a*b*c", u"aXXbYYbZZc", true},
        {u"a*b*c", u"aXXbYYbZZ", false},
        {u"*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.matches)
            << std::string(c.mask.begin(), c.mask.end());
}

class SystemFolder : public ::testing::Test
{
protected:
    void Write(const std::string &name, const std::string &bytes)
    {
        WriteDiskFile(FRoot + "/" + name, bytes);
    }
    const TTemporaryFolder FFolder{"qvb-folder"};
    const std::string FRoot = FFolder.Path();
};

TEST_F(SystemFolder, ListsByteOrderWithKindsAndHiddenNames)
{
    Write("b.txt", "b");
    Write("B.txt", "B");
    Write("\xC3\xA9.txt", "e"); // é
    Write("a", "a");
    Write(".hidden", "a\r\nsub\n\nnot-there\n");
    std::filesystem::create_directory(FRoot + "/sub");
    std::filesystem::create_symlink(FRoot + "/sub", FRoot + "/link-dir");
    std::filesystem::create_symlink(FRoot + "/b.txt", FRoot + "/link-file");
    std::filesystem::create_symlink(FRoot + "/missing", FRoot + "/link-broken");
    ASSERT_EQ(::mkfifo((FRoot + "/fifo").c_str(), 0600), 0);

    const std::vector<TFolderEntry> entries = ListSystemFolder(FRoot);
    std::vector<std::string> names;
    for (const TFolderEntry &entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{".hidden", "B.txt", "a", "b.txt", "fifo", "link-broken",
                                        "link-dir", "link-file", "sub", "\xC3\xA9.txt"}));
    const auto find = [&](const std::string &name) {
        for (const TFolderEntry &entry : entries)
            if (entry.name == name)
                return entry;
        ADD_FAILURE() << name;
        return TFolderEntry{};
    };
    EXPECT_EQ(find("a").kind, TFolderEntryKind::fekFile);
    EXPECT_TRUE(find("a").hidden);
    EXPECT_TRUE(find("sub").hidden);
    EXPECT_FALSE(find("b.txt").hidden);
    EXPECT_EQ(find("sub").kind, TFolderEntryKind::fekFolder);
    EXPECT_EQ(find("link-dir").kind, TFolderEntryKind::fekFolderLink);
    EXPECT_EQ(find("link-file").kind, TFolderEntryKind::fekFile);
    EXPECT_EQ(find("link-broken").kind, TFolderEntryKind::fekBrokenLink);
    EXPECT_EQ(find("fifo").kind, TFolderEntryKind::fekSpecial);
}

TEST_F(SystemFolder, MissingFolderFailsWithItsName)
{
    try {
        ListSystemFolder(FRoot + "/nope");
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos) << e.what();
    }
}

TEST(SystemFolderNames, EscapesInvalidUtf8Only)
{
    EXPECT_EQ(EscapeFileName("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(EscapeFileName("bad\xFFname\xC3"), "bad\\xFFname\\xC3");
}

} // namespace
} // namespace qvb
