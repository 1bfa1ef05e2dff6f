/*
 * Tests the crash report window's presenter and its helper functions against a view that records
 * each request instead of drawing. Each window test hands a TRecordingView to
 * TCrashReportPresenter, calls Execute with the message, the class name and the report path, then
 * presses buttons and checks the recorded calls, text, layout and clipboard. FitMessageLayout,
 * CrashReportMailtoLink, RemoveAccents and ParseTypeKeys are checked directly with tables of
 * inputs and results.
 */
#include "base/UText.h"
#include "services/UCrashReportPresenter.h"
#include "services/UTypeKeys.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// Records what the presenter asks of the window. Text is 7 px a character and 15 px a
// line; the label is 598 x 234, the middle of the window at design size.
class TRecordingView : public ICrashReportView
{
public:
    void SetCaption(std::u16string_view caption) override
    {
        calls.push_back("caption " + Utf16ToUtf8(caption));
    }
    TTextSize MeasureText(std::u16string_view text) override
    {
        // Lines are one more than the newlines, so a trailing newline adds an empty line; width is
        // the longest line, so "ab\ncde" measures 21 x 30 px.
        int lines = 1;
        int width = 0;
        int longest = 0;
        for (const char16_t c : text) {
            if (c == u'\n') {
                ++lines;
                width = 0;
            } else {
                longest = std::max(longest, ++width);
            }
        }
        return {7 * longest, 15 * lines};
    }
    TTextSize MessageLabelSize() override { return {598, 234}; }
    void ShowMessage(std::u16string_view text, const TMessageLayout &layout) override
    {
        shownText = std::u16string(text);
        shownLayout = layout;
        calls.push_back("show");
    }
    void OpenFile(const std::string &fileName) override { calls.push_back("open " + fileName); }
    void OpenLink(const std::string &url) override { calls.push_back("link " + url); }
    void SetClipboardText(std::u16string_view text) override { clipboard = std::u16string(text); }
    void CloseWindow() override { calls.push_back("close"); }

    // View requests are appended here in order; measuring, label size and clipboard are not
    // recorded.
    std::vector<std::string> calls;
    std::u16string shownText;
    TMessageLayout shownLayout;
    std::u16string clipboard;
};

TEST(CrashReportWindow, ShortMessageIsCentredInTheLabel)
{
    TRecordingView view;
    TCrashReportPresenter presenter(view);
    presenter.Execute(u"Fichier\tintrouvable", u"EFOpenError", "/tmp/report.xml");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"caption Rapport d'erreur", "show"}));
    // The shown text has the tab turned into three spaces, while the text kept for sending still
    // holds the tab.
    EXPECT_EQ(view.shownText, u"Fichier   introuvable");
    EXPECT_EQ(presenter.ErrorMessageToSend(), u"Fichier\tintrouvable");
    // one line is 15 px high but counts as 32
    EXPECT_EQ(view.shownLayout, (TMessageLayout{false, {598, 234}, false, false}));
}

TEST(CrashReportWindow, MessageThatDoesNotFitGoesIntoTheScrollBox)
{
    TRecordingView view;
    TCrashReportPresenter presenter(view);
    std::u16string tall;
    for (int i = 0; i < 20; ++i)
        tall += u"line\n";
    presenter.Execute(tall, u"E", "r.xml");
    // Twenty "line\n" pieces give 20 newlines, so 21 lines of 4 characters, 28 x 315 px; 315
    // exceeds the 234 px label, so the first flag is set and the size is the text's own.
    EXPECT_EQ(view.shownLayout, (TMessageLayout{true, {28, 21 * 15}, true, true}));
}

TEST(CrashReportWindow, LayoutRules)
{
    const struct
    {
        TTextSize needed;
        TMessageLayout layout;
    } cases[] = {
        {{100, 10}, {false, {598, 234}, false, false}},
        {{598, 234}, {false, {598, 234}, true, true}}, // equal is not "below": left, top
        {{700, 40}, {true, {700, 40}, true, true}},
        {{300, 300}, {true, {300, 300}, true, true}},
        {{0, 0}, {false, {598, 234}, false, false}},
    };
    // The first flag is set when either needed side exceeds the label, as 700 x 40 or 300 x 300,
    // and the size is then the needed one, otherwise the label's; the last two flags are also set
    // for an exact fit, but not for smaller text or zero size.
    for (const auto &c : cases)
        EXPECT_EQ(FitMessageLayout(c.needed, {598, 234}), c.layout)
            << c.needed.width << "x" << c.needed.height;
}

TEST(CrashReportWindow, ButtonsOpenSendAndQuit)
{
    TRecordingView view;
    TCrashReportPresenter presenter(view);
    presenter.Execute(u"a & b", u"EDéjàVu", "/tmp/report.xml");
    view.calls.clear();
    presenter.DetailsClicked();
    presenter.SendClicked();
    presenter.QuitClicked();
    // Send opens the mail link and then closes the window, so the three buttons give four calls
    // with two closes.
    ASSERT_EQ(view.calls.size(), 4u);
    EXPECT_EQ(view.calls[0], "open /tmp/report.xml");
    // The link takes the class name first and the message second, the reverse of Execute.
    EXPECT_EQ(view.calls[1],
              "link " + CrashReportMailtoLink(u"EDéjàVu", u"a & b", "/tmp/report.xml"));
    EXPECT_EQ(view.calls[2], "close");
    EXPECT_EQ(view.calls[3], "close");
}

TEST(CrashReportWindow, MailLinkCarriesTheTextsExactly)
{
    // The subject carries the class name with its accent and ampersand replaced, while the body
    // keeps the message exactly, CR LF included, percent-encoded.
    EXPECT_EQ(CrashReportMailtoLink(u"EÉtat&Co", u"50% #1 \"q\"\r\nfin", "/tmp/report.xml"),
              "mailto:support@velmora.example"
              "?subject=ERR%20%3A%20EEtat_Co"
              "&body=%2A%2ASaisissez%20ici%20vos%20details%20sur%20le%20contexte%20de%20l%27erreur"
              "%2A%2A%0D%0A%0D%0A%2A%2AV%C3%A9rifiez%20que%20la%20pi%C3%A8ce%20jointe%20%2Ftmp"
              "%2Freport.xml%20est%20bien%20pr%C3%A9sente%2A%2A%0D%0A%0D%0AMessage%20de%20l"
              "%27erreur%20%3A%20%0D%0A50%25%20%231%20%22q%22%0D%0Afin"
              "&attachment=%22%2Ftmp%2Freport.xml%22");
}

TEST(CrashReportWindow, PrintScreenCopiesTheReport)
{
    const fs::path report =
        fs::temp_directory_path() / ("qvb-report-" + std::to_string(::getpid()));
    // Binary output keeps the bytes as given; the é must come back as one UTF-16 character.
    std::ofstream(report, std::ios::binary) << "<?xml?><root>é</root>";
    TRecordingView view;
    TCrashReportPresenter presenter(view);
    presenter.Execute(u"m", u"E", report.string());
    presenter.PrintScreenPressed();
    EXPECT_EQ(view.clipboard,
              u"Merci de ne pas envoyer une capture d'écran mais le rapport ci-dessous.\r\n"
              u"Please don't send a screenshot but the report below.\r\n\r\n<?xml?><root>é</root>");
    fs::remove(report);
    // With the file gone, the clipboard keeps the header, followed by class name, message and a
    // line on the failed open.
    presenter.PrintScreenPressed();
    EXPECT_TRUE(view.clipboard.starts_with(std::u16string(kCrashClipboardHeader) +
                                           u"E: m\r\nCannot open file"));
}

TEST(CrashReportWindow, RemoveAccents)
{
    EXPECT_EQ(
        RemoveAccents(u"ÀÁÂÃÄÅ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ Ý àáâãäå ç èéêë ìíîï ñ òóôõö ùúûü ýÿ"),
        u"AAAAAA C EEEE IIII N OOOOO UUUU Y aaaaaa c eeee iiii n ooooo uuuu yy");
    EXPECT_EQ(RemoveAccents(u"ŠŽšžŸ"), u"SZszY");
    // what the table leaves: other letters and signs, and everything past the code page
    EXPECT_EQ(RemoveAccents(u"ÆæØøßÐðÞþ×÷ Łę €"), u"ÆæØøßÐðÞþ×÷ Łę €");
}

TEST(TypeKeys, Tokens)
{
    auto character = [](char16_t c, bool shift = false, bool ctrl = false, bool alt = false) {
        return TKeyPress{vkNone, c, shift, ctrl, alt};
    };
    auto named = [](TNamedKey key, bool shift = false, bool ctrl = false, bool alt = false) {
        return TKeyPress{key, 0, shift, ctrl, alt};
    };
    const struct
    {
        std::u16string_view text;
        std::vector<TKeyPress> presses;
    } cases[] = {
        {u"[ALT]IP/r.xml\r",
         {character(u'I', false, false, true), character(u'P'), character(u'/'), character(u'r'),
          character(u'.'), character(u'x'), character(u'm'), character(u'l'), character(u'\r')}},
        {u"[ctrl][Shift]x", {character(u'x', true, true, false)}},
        {u"[return][ENTER][f1][F12][F13][F0][f01]",
         {named(vkReturn), named(vkReturn), named(vkF1), named(static_cast<TNamedKey>(vkF1 + 11))}},
        {u"[SHIFT][HOME][end][Left][RIGHT][up][down][prior][next][delete][back][capital]",
         {named(vkHome, true), named(vkEnd), named(vkLeft), named(vkRight), named(vkUp),
          named(vkDown), named(vkPrior), named(vkNext), named(vkDelete), named(vkBack),
          named(vkCapital)}},
        {u"[unknown]a[]b", {character(u'a'), character(u'b')}},
        {u"[ALT][bogus]q",
         {character(u'q', false, false, true)}}, // an ignored token keeps the hold
        {u"a[ALT", {character(u'a')}},           // an unclosed token runs to the end
        {u"]", {character(u']')}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseTypeKeys(c.text), c.presses) << Utf16ToUtf8(c.text);
}

} // namespace
} // namespace qvb
