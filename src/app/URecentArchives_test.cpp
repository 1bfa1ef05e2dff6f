// The Open Recent list's rules over a settings section and a file system of the test's
// own: newest first, once each, at most ten, missing files dropping out, the captions.
#include "app/URecentArchives.h"
#include "base/UText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qvb {
namespace {

class RecentArchives : public ::testing::Test
{
protected:
    TRecentArchives List()
    {
        // The list runs over an in-memory map and a set of existing paths. An empty written value
        // erases the key, as the header requires of a real writer.
        return TRecentArchives(
            [this](std::u16string_view key) {
                const auto found = settings.find(std::u16string(key));
                return found == settings.end() ? std::u16string() : found->second;
            },
            [this](std::u16string_view key, std::u16string_view value) {
                if (value.empty())
                    settings.erase(std::u16string(key));
                else
                    settings[std::u16string(key)] = std::u16string(value);
            },
            [this](const std::string &path) { return existing.count(path) > 0; });
    }
    std::map<std::u16string, std::u16string> settings;
    std::set<std::string> existing;
};

TEST_F(RecentArchives, NewestFirstOnceEachAtMostTen)
{
    TRecentArchives list = List();
    // Twelve adds leave 12 down to 3, newest first; re-adding 5 below moves it to the front
    // without growing the list.
    for (int i = 1; i <= 12; ++i)
        list.Add("/a/" + std::to_string(i) + ".qvb");
    list.Add("/a/5.qvb"); // opened again: moves up
    ASSERT_EQ(list.Paths().size(), 10u);
    EXPECT_EQ(list.Paths().front(), "/a/5.qvb");
    EXPECT_EQ(list.Paths()[1], "/a/12.qvb");
    EXPECT_EQ(list.Paths().back(), "/a/3.qvb"); // 1 and 2 fell off
    EXPECT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[u"File1"], u"/a/5.qvb");
    EXPECT_EQ(settings[u"File10"], u"/a/3.qvb");

    // After removal, 11 moves up and Save writes File10 empty, so the map drops that key.
    list.Remove("/a/12.qvb");
    EXPECT_EQ(list.Paths()[1], "/a/11.qvb");
    EXPECT_EQ(settings.size(), 9u);
    EXPECT_EQ(settings.count(u"File10"), 0u);
}

TEST_F(RecentArchives, MissingFilesDropOutWhenRead)
{
    // File4 is absent to test a gap as well as a missing file and a repeat.
    settings = {{u"File1", u"/gone.qvb"},
                {u"File2", u"/kept.qvb"},
                {u"File3", u"/kept.qvb"}, // listed twice by hand
                {u"File5", u"/also kept.tvh"}};
    existing = {"/kept.qvb", "/also kept.tvh"};
    TRecentArchives list = List();
    EXPECT_EQ(list.Load(), (std::vector<std::string>{"/kept.qvb", "/also kept.tvh"}));
    // Load rewrote the section without the dropped entries, renumbered from File1.
    EXPECT_EQ(settings, (std::map<std::u16string, std::u16string>{{u"File1", u"/kept.qvb"},
                                                                  {u"File2", u"/also kept.tvh"}}));
}

TEST_F(RecentArchives, RelativePathsAreKeptAbsolute)
{
    TRecentArchives list = List();
    // The path normalises to demo.qvb in the current directory.
    list.Add("sub/../demo.qvb");
    ASSERT_EQ(list.Paths().size(), 1u);
    EXPECT_EQ(list.Paths()[0], (std::filesystem::current_path() / "demo.qvb").string());
    // The same file given as an absolute path matches the stored one and is not listed twice.
    list.Add((std::filesystem::current_path() / "demo.qvb").string());
    EXPECT_EQ(list.Paths().size(), 1u);
    list.Add(std::string("/bad\xFF.qvb")); // not text: not listed
    EXPECT_EQ(list.Paths().size(), 1u);
}

TEST(RecentArchiveCaption, NumberedWithMnemonicsShortenedAndEscaped)
{
    EXPECT_EQ(RecentArchiveCaption(0, u"/a/b.qvb"), u"&1 /a/b.qvb");
    EXPECT_EQ(RecentArchiveCaption(8, u"/a/b.qvb"), u"&9 /a/b.qvb");
    EXPECT_EQ(RecentArchiveCaption(9, u"/a/b.qvb"), u"1&0 /a/b.qvb");
    EXPECT_EQ(RecentArchiveCaption(1, u"/R&D/x.tvh"), u"&2 /R&&D/x.tvh");
    // The path is 1 + 100 + 8 = 109 characters, past the 60 limit.
    const std::u16string longPath = u"/" + std::u16string(100, u'd') + u"/end.qvb";
    const std::u16string caption = RecentArchiveCaption(0, longPath);
    EXPECT_EQ(caption.size(), 3u + 60u - 1u); // "&1 " + 28 + "..." + 28
    EXPECT_EQ(caption.substr(caption.size() - 8), u"/end.qvb");
    EXPECT_NE(caption.find(u"..."), std::u16string::npos);
}

} // namespace
} // namespace qvb
