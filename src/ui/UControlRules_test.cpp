/*
 * Tests for the text and layout rules that controls share: hint translation that keeps a trailing
 * shortcut untranslated, completing action hints from captions, tooltips, line breaks, hot-key
 * marks and their automatic choice, menu item text and sizes per DPI, and the tree's click column.
 * Each rule is checked on plain strings and numbers, with no widget involved.
 */
#include "ui/UControlRules.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

// A translation that shows where it was applied.
std::u16string Bracketed(std::u16string_view text)
{
    std::u16string result(u"<");
    result += text;
    result += u'>';
    return result;
}

// A final parenthesised group is kept out of the translation only when text precedes it. One blank
// before it is dropped and one is put back, so a second blank stays inside the translated part. A
// group in mid-text, or a lone ")", is translated with the rest, and a hint that is only the group
// is never passed to the translation.
TEST(HintText, ShortcutSuffixStaysUntranslatedAfterOneSpace)
{
    const struct
    {
        std::u16string_view hint;
        std::u16string_view shown;
    } cases[] = {
        {u"Copier (Ctrl+C)", u"<Copier> (Ctrl+C)"},
        {u"Copier;Copie la sélection (Ctrl+C)", u"<Copier;Copie la sélection> (Ctrl+C)"},
        {u"Copier(Ctrl+C)", u"<Copier> (Ctrl+C)"}, // no blank: no letter is lost
        {u"Copier  (Ctrl+C)", u"<Copier > (Ctrl+C)"},
        {u"Taille (Ko) totale", u"<Taille (Ko) totale>"},
        {u"Zoom (a) (Ctrl++)", u"<Zoom (a)> (Ctrl++)"},
        {u"Fermer", u"<Fermer>"},
        {u"Fin)", u"<Fin)>"},
        {u"(Ctrl+C)", u"(Ctrl+C)"},
        {u"", u"<>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HintDisplayText(c.hint, Bracketed), c.shown)
            << std::string(c.hint.begin(), c.hint.end());
}

// With no translation given, the text goes through the service, and a leading "!" is removed while
// the rest, shortcut included, is kept.
TEST(HintText, FinalTextLosesItsMarkThroughTheService)
{
    EXPECT_EQ(HintDisplayText(u"!Copy (Ctrl+C)"), u"Copy (Ctrl+C)");
    EXPECT_EQ(HintDisplayText(u"Ouvrir"), u"Ouvrir");
}

// An empty hint takes the caption, and a plain hint is put after "caption;". A hint equal to the
// caption, or one already holding ";", is kept as given, even when its first part is another
// caption.
TEST(ActionHints, CompletedAtLoad)
{
    const struct
    {
        std::u16string_view caption, hint, completed;
    } cases[] = {
        {u"Copier", u"", u"Copier"},
        {u"Copier", u"Copie la sélection", u"Copier;Copie la sélection"},
        {u"Copier", u"Copier", u"Copier"},
        {u"Copier", u"Copier;Copie", u"Copier;Copie"},
        {u"Copier", u"Autre;texte", u"Autre;texte"},
        {u"", u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompleteActionHint(c.caption, c.hint), c.completed);
}

// The part before ";" becomes the first line, and the shortcut follows after one blank in
// parentheses. An empty shortcut adds nothing.
TEST(ActionHints, ToolTipPutsTheHintUnderTheCaptionAndKeepsTheShortcut)
{
    EXPECT_EQ(ActionToolTip(u"Copier;Copie la sélection", u"Ctrl+C"),
              u"Copier\nCopie la sélection (Ctrl+C)");
    EXPECT_EQ(ActionToolTip(u"Fermer", u""), u"Fermer");
    // the shortcut suffix survives the tooltip's translation rule
    EXPECT_EQ(HintDisplayText(ActionToolTip(u"Copier", u"Ctrl+C"), Bracketed),
              u"<Copier> (Ctrl+C)");
}

// A "\r\n" pair gives one line feed, so "\r\n\r\n" gives two and not four.
TEST(LineBreaks, CarriageReturnsBecomeLineFeeds)
{
    EXPECT_EQ(NormalizeLineBreaks(u"a\r\n\r\nb\rc\nd\r"), u"a\n\nb\nc\nd\n");
    EXPECT_EQ(NormalizeLineBreaks(u""), u"");
}

// "&&" is a literal ampersand and gives no hot key. A trailing "&" marks nothing and is dropped.
// The key is returned upper-cased, outside ASCII too.
TEST(HotKeys, MarksAreStripped)
{
    EXPECT_EQ(StripHotKey(u"&Ouvrir"), u"Ouvrir");
    EXPECT_EQ(StripHotKey(u"Copier && coller"), u"Copier & coller");
    EXPECT_EQ(StripHotKey(u"Fin&"), u"Fin");
    EXPECT_EQ(HotKeyOf(u"Co&pier"), u'P');
    EXPECT_EQ(HotKeyOf(u"A && B"), 0);
    EXPECT_EQ(HotKeyOf(u"&é"), u'É');
}

// Marks already given are kept. Other captions take their first letter or digit not used yet:
// "Couper" gets "o" because "C" is taken, and "C" alone gets no mark. "-" is left as it is.
TEST(HotKeys, ChosenAutomaticallyWithoutRepeats)
{
    const std::vector<std::u16string> captions{u"&Copier", u"Couper", u"-",   u"Coller",
                                               u"A && B",  u"C",      u"123", u"Enregistrer"};
    const std::vector<std::u16string> expected{u"&Copier", u"C&ouper", u"-",    u"Co&ller",
                                               u"&A && B", u"C",       u"&123", u"&Enregistrer"};
    EXPECT_EQ(AutoHotKeyCaptions(captions), expected);
}

// The expected sizes match 96-DPI values scaled by ppi/96 with the fraction dropped: 49 extra
// width and a height of at least 31 give 73 and 46 at 144. At 120 they give 61 and 38. A
// separator's height of 5 gives 7 at 144.
TEST(MenuItems, SizesFollowTheDpi)
{
    EXPECT_EQ(MenuItemText(u"Copier", u"Ctrl+C"), u"Copier  Ctrl+C");
    EXPECT_EQ(MenuItemText(u"Copier", u""), u"Copier");
    const struct
    {
        bool separator;
        TTextExtent text;
        int ppi;
        TTextExtent size;
    } cases[] = {
        {false, {100, 15}, 96, {149, 31}},  {false, {100, 40}, 96, {149, 40}},
        {false, {100, 15}, 144, {173, 46}}, {true, {0, 15}, 96, {0, 5}},
        {true, {0, 15}, 144, {0, 7}},       {false, {0, 0}, 120, {55 + 6, 38}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuItemSize(c.separator, c.text, c.ppi), c.size) << c.ppi;
}

// Level n's column covers x up to 19 × (n + 1). A press selects only beyond it: 20 at level 0, 39
// at level 1.
TEST(TreeClick, FixedNineteenPixelColumnPerLevel)
{
    EXPECT_FALSE(TreePressSelectsNode(19, 0));
    EXPECT_TRUE(TreePressSelectsNode(20, 0));
    EXPECT_FALSE(TreePressSelectsNode(38, 1));
    EXPECT_TRUE(TreePressSelectsNode(39, 1));
    EXPECT_FALSE(TreePressSelectsNode(-5, 0));
}

} // namespace
} // namespace qvb
