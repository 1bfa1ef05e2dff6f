// The layout of the standard message dialog, without widgets: where the message, the
// scroll box and the buttons go for a text, a set of buttons, a DPI and a screen. The
// dialog measures texts through ITextMeasure; everything else is arithmetic on those
// measures, so that tables of cases check it without a display.
#pragma once

#include "ui/UGraphicUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// Widest message drawn in full; a wider one is cut with a word ellipsis.
constexpr int kStdDlgMaxTextWidth = 32000;

struct TTextExtent
{
    int Width = 0;
    int Height = 0;
    bool operator==(const TTextExtent &) const = default;
};

/// Text measurement in the dialog's font.
class ITextMeasure
{
public:
    virtual ~ITextMeasure() = default;
    /// Every line as written (line breaks kept, tabs expanded), no wrapping.
    virtual TTextExtent MeasureLines(std::u16string_view text) = 0;
    /// Word-wrapped within `width` pixels.
    virtual TTextExtent MeasureWrapped(std::u16string_view text, int width) = 0;
    /// Width of a one-line caption.
    virtual int TextWidth(std::u16string_view text) = 0;
};

/// What the layout depends on besides the texts.
struct TStdDlgMetrics
{
    int Ppi = 96;
    int ScreenWidth = 1920;
    int ScreenHeight = 1080;
    int VerticalScrollBarWidth = 17;
    int HorizontalScrollBarHeight = 17;
};

/// Where everything goes, in client coordinates (TRect: right and bottom exclusive).
struct TStdDlgLayout
{
    int ClientWidth = 0;
    int ClientHeight = 0;
    int Margin = 0;   ///< M: 12 at 96 DPI
    int IconSize = 0; ///< I: 32 at 96 DPI; the icon stands at (M, M)
    /// The measured text: the label's size inside the scroll box.
    TTextExtent Text;
    bool TooWide = false;      ///< the text is cut with a word ellipsis
    bool HasScrollBox = false; ///< the label sits in the scroll box
    TRect ScrollBox;           ///< on the form; empty without scroll box
    TRect Label;               ///< on the form, or inside the scroll box
    bool LabelWordWrap = false;
    bool LabelCentredVertically = false;
    int ButtonAreaHeight = 0; ///< y where the shaded button band starts
    std::vector<TRect> Buttons;
};

/// Scaled design pixels: value x ppi / 96 in integer arithmetic.
constexpr int ScaleToPpi(int value, int ppi)
{
    return value * ppi / 96;
}

/// The dialog's layout for a message (already translated) and button captions (as
/// shown). With no buttons the band is still laid out, empty.
TStdDlgLayout ComputeStdDlgLayout(std::u16string_view message,
                                  const std::vector<std::u16string> &buttons,
                                  const TStdDlgMetrics &metrics, ITextMeasure &measure);

} // namespace qvb
