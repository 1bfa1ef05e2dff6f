// The standard message dialog's layout arithmetic.
#include "ui/UStdMessageLayout.h"

#include <algorithm>

namespace qvb {

namespace {

// Builds a TRect from origin and size; right and bottom are exclusive.
TRect RectAt(int left, int top, int width, int height)
{
    return TRect{left, top, left + width, top + height};
}

} // namespace

TStdDlgLayout ComputeStdDlgLayout(std::u16string_view message,
                                  const std::vector<std::u16string> &buttons,
                                  const TStdDlgMetrics &metrics, ITextMeasure &measure)
{
    TStdDlgLayout layout;
    // A non-positive PPI falls back to 96.
    const int ppi = metrics.Ppi > 0 ? metrics.Ppi : 96;
    const int n = static_cast<int>(buttons.size());

    // All buttons share one width: at least 96 scaled, widened to the widest caption plus 2.
    int buttonWidth = ScaleToPpi(96, ppi);
    for (const auto &caption : buttons)
        buttonWidth = std::max(buttonWidth, measure.TextWidth(caption) + 2);
    const int m = ScaleToPpi(12, ppi);
    const int icon = ScaleToPpi(32, ppi);
    layout.Margin = m;
    layout.IconSize = icon;

    TTextExtent text = measure.MeasureLines(message);
    // Clipped text keeps TooWide, so a later wrap does not widen it again.
    if (text.Width > kStdDlgMaxTextWidth) {
        text.Width = kStdDlgMaxTextWidth;
        layout.TooWide = true;
    }
    text.Height = std::max(text.Height, icon);

    int content = std::max(n * buttonWidth + 16, 100);
    content = std::max(content, text.Width);
    // At least 100 per button, then capped at 90/128 of the screen width: 1920 gives 1350.
    int x = std::max(3 * m + content + icon, n * 100);
    // screen width x 90 div 128, the division truncating toward zero
    const int limit = metrics.ScreenWidth * 90 / 128;
    x = std::min(x, limit);

    // Re-measures wrapped, leaving room for a vertical scroll bar plus 8. At screen width 1024:
    // 720 − 36 − 32 − 17 − 8 = 627.
    if (x < 3 * m + text.Width + icon) {
        const int wrapWidth = x - 3 * m - icon - metrics.VerticalScrollBarWidth - 8;
        const TTextExtent wrapped = measure.MeasureWrapped(message, std::max(wrapWidth, 1));
        if (!layout.TooWide)
            text.Width = wrapped.Width;
        text.Height = std::max(wrapped.Height, icon);
    }
    // The height is capped at the screen height less 128.
    int y = std::min(5 * m + std::max(text.Height, icon), metrics.ScreenHeight - 128);
    x += 2;
    y += 2;

    // When the text still does not fit, the label keeps its own size inside a scroll box, and the
    // window grows by the scroll bar height plus 8.
    if (3 * m + text.Width + icon > x || 5 * m + text.Height > y) {
        y += metrics.HorizontalScrollBarHeight + 8;
        layout.HasScrollBox = true;
        layout.ScrollBox = RectAt(2 * m + icon - 2, m, x - 3 * m - icon + 2, y - 5 * m);
        layout.Label = RectAt(2, 0, text.Width, text.Height);
    } else {
        layout.Label = RectAt(2 * m + icon, m, x - 3 * m - icon, y - 5 * m);
        layout.LabelWordWrap = true;
    }
    layout.ClientWidth = x;
    layout.ClientHeight = y;
    layout.Text = text;
    layout.LabelCentredVertically = text.Height < ScaleToPpi(48, ppi);

    layout.ButtonAreaHeight = y - 3 * m;
    if (n > 0) {
        // Buttons shrink to fit, gaps stay at most the icon size, and the row is right-aligned. At
        // 182 with one 96-pixel button: gap 27, first 182 − 123 + 13 = 72.
        buttonWidth = std::min(buttonWidth, (x - icon) / n);
        const int gap = std::min(icon, (x - icon - n * buttonWidth) / (n + 1));
        const int first = x - n * (buttonWidth + gap) + gap / 2;
        const int top = layout.ButtonAreaHeight + m / 2 + 1;
        for (int i = 0; i < n; ++i)
            layout.Buttons.push_back(
                RectAt(first + i * (buttonWidth + gap), top, buttonWidth, 2 * m));
    }
    return layout;
}

} // namespace qvb
