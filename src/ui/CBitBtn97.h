// TBitBtn97: a push button that draws itself: the style's button background, a glyph
// taken from the standard image set by name (or given), alpha-blended, greyed when the
// button is disabled and resampled for the DPI, and the caption translated when drawn.
#pragma once

#include "ui/UControlRules.h"

#include <QImage>
#include <QPushButton>
#include <string>

namespace qvb {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

/// The pictures a glyph gives a button at a DPI: a glyph twice as wide as high holds two
/// (normal, then disabled); any other's disabled picture is its greyed copy. Both are
/// resampled smoothly to the glyph's size x ppi / 96 (one glyph's width) when ppi is not
/// 96, in device pixels of `devicePixelRatio`.
struct TButtonGlyphs
{
    QImage Normal;
    QImage Disabled;
};
TButtonGlyphs SplitButtonGlyph(const QImage &glyph, int ppi, qreal devicePixelRatio = 1.0);

/// A greyed copy (ARGB32): each pixel's luminance lightened towards white, alpha kept.
QImage GreyedGlyph(const QImage &image);

class TBitBtn97 : public QPushButton
{
    Q_OBJECT

public:
    explicit TBitBtn97(QWidget *parent = nullptr);
    TBitBtn97(std::u16string caption, QWidget *parent);

    /// The caption as set (with "&" marking the hot key); translated when drawn.
    const std::u16string &Caption() const { return FCaption; }
    void SetCaption(std::u16string caption);
    std::u16string DisplayCaption() const;

    TMultiLang MultiLang;
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool show);

    /// Standard image name of the glyph. A change to another non-empty name empties the
    /// glyph; it is loaded from the standard set (at 96 DPI) when next drawn.
    const std::u16string &GlyphStandard() const { return FGlyphStandard; }
    void SetGlyphStandard(std::u16string name);
    /// The glyph as loaded or given (ARGB32), null while none.
    const QImage &Glyph() const;
    void SetGlyph(const QImage &glyph);

    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout layout);

    /// The picture drawn for the button's state now, at the control's size (null without
    /// glyph).
    QImage CurrentGlyph() const;
    /// Where glyph and caption go inside the button.
    QRect GlyphRect() const;
    QRect CaptionRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void EnsureGlyph() const;
    void LayOut(QRect &glyph, QRect &caption) const;

    std::u16string FCaption;
    bool FShowCaption = true;
    std::u16string FGlyphStandard;
    mutable QImage FGlyph;
    mutable bool FGlyphLoaded = false;
    TButtonLayout FLayout = blGlyphLeft;
};

} // namespace qvb
