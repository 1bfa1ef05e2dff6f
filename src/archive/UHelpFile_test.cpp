#include "archive/QVBArchive.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(HelpText, LinesText)
{
    EXPECT_EQ(LinesToText({}), u"");
    EXPECT_EQ(LinesToText({u"a", u"b"}), u"a\r\nb\r\n");
    EXPECT_EQ(LinesToText({u""}), u"\r\n");
    const struct
    {
        std::u16string text;
        TXStringList lines;
    } cases[] = {
        {u"", {}},
        {u"a\r\nb\r\n", {u"a", u"b"}},
        {u"a\nb", {u"a", u"b"}},
        {u"a\rb\r", {u"a", u"b"}},
        {u"a\n\rb", {u"a", u"", u"b"}},
        {u"\r\n", {u""}},
        {u"a\r\n\r\n", {u"a", u""}},
        {std::u16string(u"a\r\nb\0c\r\n", 8), {u"a", u"b"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TextToLines(c.text), c.lines);
        EXPECT_EQ(TextToLines(LinesToText(c.lines)), c.lines);
    }
}

TEST(HelpText, CommaText)
{
    const struct
    {
        TXStringList lines;
        std::u16string text;
    } written[] = {
        {{}, u""},
        {{u""}, u"\"\""},
        {{u"a", u"b"}, u"a,b"},
        {{u"two words", u"x"}, u"\"two words\",x"},
        {{u"a,b"}, u"\"a,b\""},
        {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
        {{u"a", u"", u"c"}, u"a,,c"},
        {{u"caf\u00E9", u"line\r\nbreak"}, u"caf\u00E9,\"line\r\nbreak\""},
    };
    for (const auto &c : written) {
        EXPECT_EQ(LinesToCommaText(c.lines), c.text);
        EXPECT_EQ(CommaTextToLines(c.text), c.lines);
    }
    const struct
    {
        std::u16string text;
        TXStringList lines;
    } read[] = {
        {u"  a , b  ", {u"a", u"b"}}, {u"a b", {u"a", u"b"}}, // an unquoted item ends at a blank
        {u"a,", {u"a", u""}},         {u",a", {u"", u"a"}},
        {u"\"open", {u"open"}},       {u"\"a\"b", {u"a", u"b"}},
    };
    for (const auto &c : read)
        EXPECT_EQ(CommaTextToLines(c.text), c.lines);
}

TEST(HelpText, PageNames)
{
    EXPECT_TRUE(IsHelpPageName(u"index.htm"));
    EXPECT_TRUE(IsHelpPageName(u"Intro.HTML"));
    EXPECT_TRUE(IsHelpPageName(u"a.htm.bak"));
    EXPECT_FALSE(IsHelpPageName(u"help.toc"));
    EXPECT_FALSE(IsHelpPageName(u"htm"));
}

TEST(HelpHTMLFile, EmptyRecordIsTenBytes)
{
    THelpHTMLFile page;
    const std::string bytes = page.SaveToString();
    EXPECT_EQ(bytes, Bytes({2, 0, 6, 0, 6, 0, 6, 0, 6, 0}));
    THelpHTMLFile loaded(u"old", u"old", "old", {u"old"});
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.Title(), u"");
    EXPECT_EQ(loaded.SectionID(), u"");
    EXPECT_EQ(loaded.Data(), "");
    EXPECT_TRUE(loaded.RelatedTopics().empty());
}

TEST(HelpHTMLFile, FieldsRoundTripInTheirForms)
{
    const std::string html = "<p>" + std::string(300, 'x') + "\xE9</p>";
    THelpHTMLFile page(u"R\u00E9sum\u00E9", u"S1", html, {u"a", u"b"});
    const std::string bytes = page.SaveToString();
    // version, title as UTF-8, section, data as a long byte string, related as lines
    const std::string expected = Bytes({2, 0, 20, 8, 0, 0, 0}) + "R\xC3\xA9sum\xC3\xA9" +
                                 Bytes({6, 2}) + "S1" + Bytes({12, 52, 1, 0, 0}) + html +
                                 Bytes({6, 6}) + "a\r\nb\r\n";
    EXPECT_EQ(bytes, expected);
    THelpHTMLFile loaded;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.Title(), page.Title());
    EXPECT_EQ(loaded.SectionID(), u"S1");
    EXPECT_EQ(loaded.Data(), html);
    EXPECT_EQ(loaded.RelatedTopics(), (TXStringList{u"a", u"b"}));

    // Related topics separated by lone line feeds read as lines too.
    loaded.LoadFromString(Bytes({2, 0, 6, 0, 6, 0, 6, 0, 6, 3}) + "a\nb");
    EXPECT_EQ(loaded.RelatedTopics(), (TXStringList{u"a", u"b"}));
}

TEST(HelpHTMLFile, BytesThatAreNotAPageRecordAreRefused)
{
    THelpHTMLFile page;
    EXPECT_EQ(ErrorOf([&] {
                  page.LoadFromString(Bytes({2, 1, 6, 0}));
              }),
              "THelpHTMLFile.ReadFromFiler : unknown archive version 1");
    EXPECT_EQ(ErrorOf([&] {
                  page.LoadFromString(Bytes({2, 0, 2, 5}));
              }),
              "TBinaryReader, read type error: expected vaString, encountered vaInt8");
    EXPECT_EQ(ErrorOf([&] {
                  page.LoadFromString(Bytes({2, 0, 6, 0, 6, 0, 12, 255, 255, 0, 0}));
              }),
              "TBinaryReader : a length of 65535 reaches past the end of the data");
}

TEST(HelpToc, ItemsRoundTripWithTheirClassWrittenOnce)
{
    THelpToc toc;
    toc.Add(0, u"s1", u"Intro", u"intro.htm");
    toc.Add(1, u"s2", u"D\u00E9tails", u"more\\details.htm");
    const std::string bytes = toc.SaveToString();
    const std::string head = Bytes({2, 0, 2, 0, 1, 6, 12}) + "THelpTocItem" + Bytes({2, 0, 2, 0});
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_NE(bytes.find(Bytes({2, 0, 2, 0, 2, 1, 6, 2}) + "s2"), std::string::npos); // class id 0
    EXPECT_EQ(bytes.back(), '\0');

    THelpToc loaded;
    loaded.LoadFromString(bytes);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Items(1)->IndentLevel(), 1);
    EXPECT_EQ(loaded.Items(1)->SectionID(), u"s2");
    EXPECT_EQ(loaded.Items(1)->Caption(), u"D\u00E9tails");
    EXPECT_EQ(loaded.Items(1)->LinkedTo(), u"more\\details.htm");
    EXPECT_EQ(loaded.Items(0)->Caption(), u"Intro");

    // Only table-of-contents lines may stand in the list.
    const std::string glossaryItem =
        Bytes({2, 0, 2, 0, 1, 6, 13}) + "THelpGlossary" + Bytes({2, 0, 6, 0, 6, 0, 0});
    EXPECT_EQ(ErrorOf([&] { loaded.LoadFromString(glossaryItem); }),
              "THelpToc.ReadFromFiler : a THelpGlossary in the table of contents");
    EXPECT_EQ(ErrorOf([&] {
                  loaded.LoadFromString(Bytes({2, 0, 2, 0, 1, 8, 2, 5, 0}));
              }),
              "THelpToc.ReadFromFiler : a plain value in the table of contents");
    const std::string wideLevel = Bytes({2, 0, 2, 0, 1, 6, 12}) + "THelpTocItem" +
                                  Bytes({2, 0, 19, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0, 6, 0, 6, 0, 0});
    EXPECT_EQ(ErrorOf([&] { loaded.LoadFromString(wideLevel); }),
              "THelpTocItem.ReadFromFiler : IndentLevel 4294967296 out of range");
}

TEST(HelpGlossary, TermsAndDescriptionsAsCommaText)
{
    THelpGlossary glossary;
    glossary.Add(u"RC5", u"A block cipher, with \"rounds\"");
    glossary.Add(u"block stream", u"");
    const std::string bytes = glossary.SaveToString();
    EXPECT_EQ(bytes, Bytes({2, 0, 6, 18}) + "RC5,\"block stream\"" + Bytes({6, 34}) +
                         "\"A block cipher, with \"\"rounds\"\"\",");
    THelpGlossary loaded;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.Terms(), glossary.Terms());
    EXPECT_EQ(loaded.Descriptions(), glossary.Descriptions());
}

TEST(HelpKeyWords, SortedKeywordsKeepTheirPages)
{
    THelpKeyWords index;
    const std::int32_t intro = index.AddPage(u"intro.htm");
    const std::int32_t keys = index.AddPage(u"keys.htm");
    index.Add(u"zlib", intro);
    index.Add(u"Key", keys);
    index.Add(u"caf\u00E9", intro);
    index.Add(u"archive", keys);
    ASSERT_EQ(index.Count(), 4);
    EXPECT_EQ(index.KeyWords(0), u"archive");
    EXPECT_EQ(index.KeyWords(1), u"caf\u00E9");
    EXPECT_EQ(index.KeyWords(2), u"Key");
    EXPECT_EQ(index.PagePath(2), u"keys.htm");
    EXPECT_EQ(index.IndexOf(u"KEY"), 2);
    EXPECT_EQ(index.IndexOf(u"ke"), -1);

    const std::string bytes = index.SaveToString();
    const std::string expected = Bytes({2, 0, 6, 21}) + "intro.htm\r\nkeys.htm\r\n" +
                                 Bytes({6, 26}) + "archive\r\ncaf\xE9\r\nKey\r\nzlib\r\n" +
                                 Bytes({2, 4}) +
                                 Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(bytes, expected);
    THelpKeyWords loaded;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.PageIndexes(), index.PageIndexes());
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.KeyWords(i), index.KeyWords(i));
        EXPECT_EQ(loaded.PageIndex(i), index.PageIndex(i));
    }

    // Stored out of order: sorted on reading, each keyword with its own page.
    loaded.LoadFromString(Bytes({2, 0, 6, 4}) + "a\r\nb" + Bytes({6, 6}) + "y\r\nx\r\n" +
                          Bytes({2, 2, 1, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(loaded.KeyWords(0), u"x");
    EXPECT_EQ(loaded.PageIndex(0), 7);
    EXPECT_EQ(loaded.PagePath(0), u""); // no page 7
    EXPECT_EQ(loaded.PagePath(1), u"b");
    EXPECT_EQ(ErrorOf([&] {
                  loaded.LoadFromString(Bytes({2, 0, 6, 0, 6, 3}) + "x\r\n" + Bytes({2, 0}));
              }),
              "THelpKeyWords.ReadFromFiler : 1 keywords but 0 page indexes");
}

TEST(HelpFormIndex, LocatorsAsLinesText)
{
    THelpFormIndex index;
    index.Add(u"TMain.Edit", index.AddPage(u"main.htm"));
    index.Add(u"TAbout", index.AddPage(u"about.htm"));
    const std::string bytes = index.SaveToString();
    EXPECT_EQ(bytes, Bytes({2, 0, 6, 21}) + "main.htm\r\nabout.htm\r\n" + Bytes({6, 20}) +
                         "TAbout\r\nTMain.Edit\r\n" + Bytes({2, 2, 1, 0, 0, 0, 0, 0, 0, 0}));
    THelpFormIndex loaded;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.PagePath(loaded.IndexOf(u"tmain.edit")), u"main.htm");
}

TEST(HelpContainer, RecordsAreRegisteredAndPagesReadFromAnArchive)
{
    RegisterArchiveClasses();
    RegisterArchiveClasses(); // a second call changes nothing
    for (const char16_t *name : {u"THelpToc", u"THelpKeyWords", u"THelpTocItem", u"THelpHTMLFile",
                                 u"THelpFormIndex", u"THelpGlossary"}) {
        auto object = FindClass(name)();
        EXPECT_EQ(Utf8ToUtf16(object->ClassName()), name);
    }

    TBlockStringStream stream;
    {
        auto archive = TQVBObject::CreateNew(stream);
        archive->SetIDString(std::string(kHelpContainerLabel));
        THelpToc toc;
        toc.Add(0, u"s", u"Start", u"start.htm");
        TQVBFile *tocEntry = archive->Root()->CreateFile(std::u16string(kHelpTocEntry));
        tocEntry->SetCompressionStyle(csFastest);
        tocEntry->SetData(toc.SaveToString());
        TQVBFile *page = archive->Root()->CreateDirectory(u"pages")->CreateFile(u"Start.HTM");
        page->SetCompressionStyle(csAutomatic);
        page->SetData(THelpHTMLFile(u"Start", u"s", "<h1>Hi</h1>", {u"more.htm"}).SaveToString());
    }
    auto archive = TQVBObject::CreateFromString(stream.ToByteString());
    EXPECT_EQ(archive->IDString(), kHelpContainerLabel);
    THelpToc toc;
    toc.LoadFromString(archive->GetFile(kHelpTocEntry)->GetData());
    ASSERT_EQ(toc.Count(), 1);
    TQVBFile *pageEntry = archive->GetFile(u"\\pages\\start.htm");
    ASSERT_NE(pageEntry, nullptr);
    EXPECT_TRUE(IsHelpPageName(pageEntry->Name()));
    THelpHTMLFile page;
    page.LoadFromString(pageEntry->GetData());
    EXPECT_EQ(page.Title(), u"Start");
    EXPECT_EQ(page.Data(), "<h1>Hi</h1>");
    EXPECT_EQ(page.RelatedTopics(), (TXStringList{u"more.htm"}));
}

} // namespace
} // namespace qvb
