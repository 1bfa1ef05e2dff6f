/*
 * Checks ComputeStdDlgLayout against a fixed-pitch ITextMeasure, so that every expected size can
 * be worked out by hand. Each test builds a FixedPitch and calls the function with default
 * TStdDlgMetrics (96 DPI, 1920 x 1080, 17-pixel scroll bars) or with one field changed. It then
 * compares the layout's fields and button rectangles with numbers traced through the arithmetic,
 * often written out in the comment beside the check. FixedPitch also records the width of its last
 * wrapped measure, so a test can tell whether a second measure happened.
 */
#include "ui/UStdMessageLayout.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qvb {
namespace {

// A fixed-pitch font: every character 7 pixels wide, lines 15 high, words wrapped at
// blanks (a word longer than the width keeps its own line).
class FixedPitch : public ITextMeasure
{
public:
    // Tabs get no special width here: each character, blank or tab, counts 7 pixels.
    static constexpr int kChar = 7;
    static constexpr int kLine = 15;

    // Width is the longest line in characters times 7; height is one line plus one per '\n'. A
    // trailing newline therefore adds an empty line: 200 × "ligne\n" gives 201 lines.
    TTextExtent MeasureLines(std::u16string_view text) override
    {
        int width = 0;
        int lines = 1;
        int column = 0;
        for (const char16_t c : text) {
            if (c == u'\n') {
                ++lines;
                column = 0;
                continue;
            }
            ++column;
            width = std::max(width, column * kChar);
        }
        return {width, lines * kLine};
    }
    // Records `width` before measuring, so lastWrapWidth shows whether the layout wrapped and at
    // what width.
    TTextExtent MeasureWrapped(std::u16string_view text, int width) override
    {
        lastWrapWidth = width;
        // At least one character per line, so a tiny or non-positive width still ends the loop.
        const int perLine = std::max(width / kChar, 1);
        int lines = 1;
        int column = 0;
        int widest = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find(u' ', pos);
            if (end == std::u16string_view::npos)
                end = text.size();
            const int word = static_cast<int>(end - pos);
            // A word starts a new line only when the current line already holds something. A word
            // longer than perLine stays alone on its line and can make `widest` exceed `width`.
            if (column > 0 && column + 1 + word > perLine) {
                ++lines;
                column = 0;
            }
            column += (column > 0 ? 1 : 0) + word;
            widest = std::max(widest, column * kChar);
            // Skips the blank. Two blanks in a row give an empty word, which still adds a
            // separating column.
            pos = end + 1;
        }
        return {widest, lines * kLine};
    }
    int TextWidth(std::u16string_view text) override
    {
        return static_cast<int>(text.size()) * kChar;
    }

    // -1 means MeasureWrapped was never called.
    int lastWrapWidth = -1;
};

const std::vector<std::u16string> kOk{u"Ok"};
const std::vector<std::u16string> kYesNo{u"Oui", u"Non"};

int Width(const TRect &r)
{
    return r.Right - r.Left;
}
int Height(const TRect &r)
{
    return r.Bottom - r.Top;
}

// The message is 5 × 7 = 35 pixels wide. 3 × 12 + 35 + 32 fits in 182, so there is no wrap and no
// scroll box. Its 32-pixel height (the icon's) is below 48, so the label is centred vertically.
TEST(StdDlgLayout, OneWordWithOkAt96Dpi)
{
    FixedPitch font;
    const TStdDlgLayout layout = ComputeStdDlgLayout(u"Done.", kOk, {}, font);
    // max(3 x 12 + max(96 + 16, 100) + 32, 100) + 2
    EXPECT_EQ(layout.ClientWidth, 182);
    EXPECT_EQ(layout.ClientHeight, 5 * 12 + 32 + 2);
    EXPECT_EQ(layout.Margin, 12);
    EXPECT_EQ(layout.IconSize, 32);
    EXPECT_FALSE(layout.HasScrollBox);
    EXPECT_TRUE(layout.LabelWordWrap);
    EXPECT_TRUE(layout.LabelCentredVertically);
    EXPECT_EQ(layout.Label.Left, 2 * 12 + 32);
    EXPECT_EQ(layout.Label.Top, 12);
    EXPECT_EQ(Width(layout.Label), 182 - 36 - 32);
    EXPECT_EQ(Height(layout.Label), 94 - 60);
    EXPECT_EQ(layout.ButtonAreaHeight, 94 - 36);
    ASSERT_EQ(layout.Buttons.size(), 1U);
    const TRect &ok = layout.Buttons[0];
    EXPECT_EQ(Width(ok), 96);
    EXPECT_EQ(Height(ok), 24);
    // gap min(32, (182 - 32 - 96) div 2) = 27; first left 182 - 123 + 13
    EXPECT_EQ(ok.Left, 72);
    EXPECT_EQ(ok.Top, 58 + 6 + 1);
    EXPECT_EQ(font.lastWrapWidth, -1); // the line fits: no second measure
}

// At 144 DPI every design pixel scales by 1.5: margin 18, icon 48, button width 144, button height
// 2 × 18.
TEST(StdDlgLayout, TwoButtonsAt144DpiAreRightAlignedInOrder)
{
    FixedPitch font;
    TStdDlgMetrics metrics;
    metrics.Ppi = 144;
    const TStdDlgLayout layout = ComputeStdDlgLayout(u"Installer ?", kYesNo, metrics, font);
    EXPECT_EQ(layout.Margin, 18);
    EXPECT_EQ(layout.IconSize, 48);
    // C = max(2 x 144 + 16, 100) = 304; X = max(54 + 304 + 48, 200) + 2
    EXPECT_EQ(layout.ClientWidth, 408);
    ASSERT_EQ(layout.Buttons.size(), 2U);
    // B = 144, G = min(48, (408 - 48 - 288) div 3) = 24, S = 408 - 2 x 168 + 12
    EXPECT_EQ(layout.Buttons[0].Left, 84);
    EXPECT_EQ(layout.Buttons[1].Left, 84 + 168);
    EXPECT_EQ(Width(layout.Buttons[1]), 144);
    EXPECT_EQ(Height(layout.Buttons[0]), 36);
    EXPECT_LE(layout.Buttons[1].Right, layout.ClientWidth);
}

// The caption has 24 characters: 24 × 7 + 2 = 170, more than the 96 minimum. The widest caption
// sets one width for every button.
TEST(StdDlgLayout, WideCaptionWidensEveryButton)
{
    FixedPitch font;
    const std::vector<std::u16string> buttons{u"Ok", u"Consulter les details..."};
    const TStdDlgLayout layout = ComputeStdDlgLayout(u"x", buttons, {}, font);
    const int captionWidth = 24 * FixedPitch::kChar + 2;
    EXPECT_EQ(Width(layout.Buttons[0]), captionWidth);
    EXPECT_EQ(Width(layout.Buttons[1]), captionWidth);
}

// Four lines, the blank one included, give 60 pixels, more than the 32-pixel icon. The height
// becomes 5 × 12 + 60, plus 2.
TEST(StdDlgLayout, MultiLineTextSizesTheLabel)
{
    FixedPitch font;
    const TStdDlgLayout layout =
        ComputeStdDlgLayout(u"Mise a jour effectuee.\n\nMerci de relancer.\nFin", kOk, {}, font);
    EXPECT_EQ(layout.Text.Height, 4 * FixedPitch::kLine);
    EXPECT_EQ(layout.ClientHeight, 60 + 60 + 2);
    EXPECT_FALSE(layout.LabelCentredVertically); // 60 is not below 48
    EXPECT_FALSE(layout.HasScrollBox);
}

// 60 × "fichier " is 480 characters, 3360 pixels. That is far over the 720-pixel limit, so the
// text is re-measured wrapped at 720 − 36 − 32 − 17 − 8 = 627.
TEST(StdDlgLayout, LongLineIsWrappedWithinTheScreenLimit)
{
    FixedPitch font;
    std::u16string text;
    for (int i = 0; i < 60; ++i)
        text += u"fichier ";
    TStdDlgMetrics metrics;
    metrics.ScreenWidth = 1024;
    const TStdDlgLayout layout = ComputeStdDlgLayout(text, kOk, metrics, font);
    const int limit = 1024 * 90 / 128; // 720
    EXPECT_EQ(layout.ClientWidth, limit + 2);
    EXPECT_EQ(font.lastWrapWidth, limit - 36 - 32 - 17 - 8);
    EXPECT_FALSE(layout.HasScrollBox);
    EXPECT_TRUE(layout.LabelWordWrap);
    EXPECT_GT(layout.Text.Height, FixedPitch::kLine);
    EXPECT_EQ(layout.ClientHeight, 60 + layout.Text.Height + 2);
}

// The height is capped at 768 − 128 = 640. Adding 2, then the 17-pixel scroll bar plus 8, gives
// 667.
TEST(StdDlgLayout, TwoHundredLinesGoIntoTheScrollBox)
{
    FixedPitch font;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"ligne\n";
    TStdDlgMetrics metrics;
    metrics.ScreenHeight = 768;
    const TStdDlgLayout layout = ComputeStdDlgLayout(text, kOk, metrics, font);
    EXPECT_TRUE(layout.HasScrollBox);
    EXPECT_EQ(layout.ClientHeight, 768 - 128 + 2 + 17 + 8);
    EXPECT_EQ(layout.ScrollBox.Left, 2 * 12 + 32 - 2);
    EXPECT_EQ(layout.ScrollBox.Top, 12);
    EXPECT_EQ(Width(layout.ScrollBox), layout.ClientWidth - 36 - 32 + 2);
    EXPECT_EQ(Height(layout.ScrollBox), layout.ClientHeight - 60);
    // the label keeps the text's own size inside the box, unwrapped
    EXPECT_FALSE(layout.LabelWordWrap);
    EXPECT_EQ(layout.Label.Left, 2);
    EXPECT_EQ(layout.Label.Top, 0);
    EXPECT_EQ(Height(layout.Label), 201 * FixedPitch::kLine);
    EXPECT_EQ(layout.ButtonAreaHeight, layout.ClientHeight - 36);
}

// One word can't wrap, so even after clipping to 32000 the text stays wider than the 1352-pixel
// window and goes into the scroll box.
TEST(StdDlgLayout, TextWiderThanTheLimitIsCutWithAnEllipsis)
{
    FixedPitch font;
    const std::u16string text(5000, u'W'); // 35 000 pixels, one word
    const TStdDlgLayout layout = ComputeStdDlgLayout(text, kOk, {}, font);
    EXPECT_TRUE(layout.TooWide);
    EXPECT_EQ(layout.Text.Width, kStdDlgMaxTextWidth);
    EXPECT_TRUE(layout.HasScrollBox);
    EXPECT_EQ(Width(layout.Label), kStdDlgMaxTextWidth);
    EXPECT_EQ(layout.ClientWidth, 1920 * 90 / 128 + 2);
}

// The width wanted is at least 20 × 100, capped at 800 × 90 / 128 = 562, plus 2 → 564. Each button
// shrinks to (564 − 32) / 20 = 26.
TEST(StdDlgLayout, ManyButtonsShrinkToFitTheWindow)
{
    FixedPitch font;
    const std::vector<std::u16string> buttons(20, u"Bouton");
    TStdDlgMetrics metrics;
    metrics.ScreenWidth = 800;
    const TStdDlgLayout layout = ComputeStdDlgLayout(u"x", buttons, metrics, font);
    EXPECT_EQ(layout.ClientWidth, 800 * 90 / 128 + 2);
    ASSERT_EQ(layout.Buttons.size(), 20U);
    EXPECT_EQ(Width(layout.Buttons[0]), (layout.ClientWidth - 32) / 20);
    EXPECT_GE(layout.Buttons.front().Left, 0);
    EXPECT_LE(layout.Buttons.back().Right, layout.ClientWidth);
}

} // namespace
} // namespace qvb
