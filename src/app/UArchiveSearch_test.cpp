// Name patterns and finding entries across an archive's folders.
#include "app/UArchiveSearch.h"
#include "app/UExplorerJobs.h"
#include "base/UText.h"
#include "testsupport/UTestArchives.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

// Each row pairs a pattern with a name and the verdict Matches must give. Blank patterns fit
// everything, plain text is a case-blind substring, a mask must cover the whole name, and ";"
// separates alternatives whose blanks are dropped.
TEST(NamePattern, PlainTextMasksAndAlternatives)
{
    const struct
    {
        std::u16string pattern;
        std::u16string name;
        bool fits;
    } cases[] = {
        {u"", u"anything", true},
        {u"  ", u"anything", true},
        {u"read", u"README.txt", true}, // text: contained, case ignored
        {u"ME.T", u"readme.txt", true},
        {u"readme", u"read.me", false},
        {u"*.png", u"PHOTO.PNG", true}, // a mask fits the whole name
        {u"*.png", u"x.png.txt", false},
        {u"*.png", u".png", true},
        {u"?.txt", u"a.txt", true},
        {u"?.txt", u"ab.txt", false},
        {u"a*b*c", u"aXbYc", true},
        {u"a*b*c", u"aXbY", false},
        {u"*.png; *.gif", u"anim.GIF", true}, // alternatives
        {u"*.png; *.gif", u"anim.jpg", false},
        {u"; doc ;", u"my.docx", true},
        {u"\u00C9t\u00E9", u"r\u00E9sum\u00E9 \u00E9T\u00C9.txt", true}, // non-ASCII folding
        {u"stra\u00DFe", u"STRASSE", false},    // simple folding: one character each
        {u"\U0001F600", u"x\U0001F600y", true}, // beyond the BMP
        {u"*", u"", true},
        {u"*.*", u"no-dot", true},
        {u"a", u"", false},
    };
    // SCOPED_TRACE labels any failing expectation with the row's pattern and name in UTF-8.
    // Without it, the table's rows could not be told apart in the output.
    for (const auto &c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " / " + Utf16ToUtf8(c.name));
        const TNamePattern pattern(c.pattern);
        EXPECT_EQ(pattern.Matches(c.name), c.fits);
    }
    // " ; " splits into two blank alternatives, and both are dropped. The pattern is then empty,
    // which is different from a pattern that simply fits nothing.
    EXPECT_TRUE(TNamePattern(u" ; ").IsEmpty());
    EXPECT_FALSE(TNamePattern(u"x").IsEmpty());
}

TEST(NamePattern, ALongMaskStaysLinear)
{
    // "*a*a*...*b" against a long run of "a": exponential backtracking would never end
    std::u16string mask;
    // The mask becomes 200 "*a" pairs plus "*b", 402 characters in all. The name is 20000 "a" with
    // no "b", so the answer must be false, and the test only ends if matching stays bounded.
    for (int i = 0; i < 200; ++i)
        mask += u"*a";
    mask += u"*b";
    const TNamePattern pattern(mask);
    EXPECT_FALSE(pattern.Matches(std::u16string(20000, u'a')));
}

class FindEntriesTest : public ::testing::Test
{
protected:
    FindEntriesTest()
    {
        const std::string bytes = WriteArchive([](TQVBObject &archive) {
            TQVBDirectory &root = *archive.Root();
            root.CreateFile(u"Logo.PNG")->SetData("1");
            root.CreateFile(u"notes.txt")->SetData("2");
            TQVBDirectory *docs = root.CreateDirectory(u"docs");
            docs->CreateFile(u"guide.txt")->SetData("3");
            TQVBDirectory *img = docs->CreateDirectory(u"img");
            img->CreateFile(u"a.png")->SetData("4");
            img->CreateFile(u"b.gif")->SetData("5");
            root.CreateDirectory(u"png-folder");
        });
        FArchive = TQVBObject::CreateFromString(bytes);
    }

    // Each result is rendered as "folder path | name", with " (folder)" for directories. A whole
    // search can then be compared in one vector, order included.
    static std::vector<std::u16string> Lines(const TFindResults &results)
    {
        std::vector<std::u16string> lines;
        for (const TFoundEntry &entry : results.entries)
            lines.push_back(results.FolderPathOf(entry) + u" | " + TFindResults::NameOf(entry) +
                            (entry.directory != nullptr ? u" (folder)" : u""));
        return lines;
    }

    std::unique_ptr<TQVBObject> FArchive;
};

TEST_F(FindEntriesTest, FindsFilesAndFoldersInEveryFolderWithTheirPaths)
{
    // "png" is plain text, so it fits png-folder, Logo.PNG (case ignored) and a.png. The expected
    // order shows the root's subfolders before its files, then the contents of docs\img; docs
    // itself fits nothing.
    const TFindResults results = FindEntries(*FArchive->Root(), TNamePattern(u"png"));
    EXPECT_EQ(Lines(results),
              (std::vector<std::u16string>{u"\\ | png-folder (folder)", u"\\ | Logo.PNG",
                                           u"\\docs\\img | a.png"}));
    EXPECT_FALSE(results.truncated);
    // each result knows where it is: its folder and its entry
    ASSERT_EQ(results.entries.size(), 3U);
    EXPECT_EQ(results.entries[2].folder->Name(), u"img");
    EXPECT_EQ(results.entries[2].file, FArchive->GetFile(u"\\docs\\img\\a.png"));
    EXPECT_EQ(results.entries[0].folder, FArchive->Root());

    // Two mask alternatives, listed folder by folder: the root's notes.txt, then docs, then
    // docs\img.
    EXPECT_EQ(Lines(FindEntries(*FArchive->Root(), TNamePattern(u"*.txt;*.gif"))),
              (std::vector<std::u16string>{u"\\ | notes.txt", u"\\docs | guide.txt",
                                           u"\\docs\\img | b.gif"}));
    // below one folder only, and nothing for an empty pattern or no match
    EXPECT_EQ(Lines(FindEntries(*FArchive->ResolvePath(u"\\docs"), TNamePattern(u"*.*"))),
              (std::vector<std::u16string>{u"\\docs | img (folder)", u"\\docs | guide.txt",
                                           u"\\docs\\img | a.png", u"\\docs\\img | b.gif"}));
    // An empty pattern on its own would fit every name, but FindEntries returns nothing for it.
    EXPECT_TRUE(FindEntries(*FArchive->Root(), TNamePattern(u"")).entries.empty());
    EXPECT_TRUE(FindEntries(*FArchive->Root(), TNamePattern(u"zzz")).entries.empty());
}

TEST_F(FindEntriesTest, StopsAtItsLimitAndWhenCancelled)
{
    // "*" fits all eight entries: docs, png-folder, Logo.PNG, notes.txt, img, guide.txt, a.png and
    // b.gif. A limit of 2 keeps two of them and sets truncated because more fit.
    const TFindResults first = FindEntries(*FArchive->Root(), TNamePattern(u"*"), nullptr, 2);
    EXPECT_EQ(first.entries.size(), 2U);
    EXPECT_TRUE(first.truncated);

    // The flag is already set when the search starts, so FindEntries must raise EWorkCancelled
    // instead of returning results.
    std::atomic<bool> cancel{true};
    EXPECT_THROW(FindEntries(*FArchive->Root(), TNamePattern(u"*"), &cancel), EWorkCancelled);
}

TEST(FolderPathText, RootAndNested)
{
    // The archive holds \a\b. The root's text is a lone "\", and a nested folder gets each name
    // after a "\".
    const auto archive = TQVBObject::CreateFromString(WriteArchive(
        [](TQVBObject &a) { a.Root()->CreateDirectory(u"a")->CreateDirectory(u"b"); }));
    EXPECT_EQ(FolderPathText(*archive->Root()), u"\\");
    EXPECT_EQ(FolderPathText(*archive->ResolvePath(u"\\a\\b")), u"\\a\\b");
}

} // namespace
} // namespace qvb
