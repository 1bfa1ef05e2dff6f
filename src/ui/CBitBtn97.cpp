// The owner-drawn bitmap button.
#include "ui/CBitBtn97.h"

#include "ui/UControls97.h"
#include "ui/UStandardIcons.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace qvb {

namespace {

// Margin between the button's edge and the area that holds the glyph and caption, in pixels at 96
// DPI; ScaledFor turns it into control pixels, and the focus frame sits one pixel further in.
constexpr int kContentInset = 2;
// Space between glyph and caption. LayOut uses it only when both are non-empty, so a glyph-only or
// caption-only button is centred without it.
constexpr int kGlyphGap = 4;

} // namespace

// Converts to straight ARGB32 and rewrites each pixel in place. For (200, 30, 30): luminance =
// (2200 + 480 + 150) / 32 = 88, then light = 88 + 167 * 2 / 5 = 154, which gives a mid grey. Alpha
// is copied, so transparent corners stay transparent.
QImage GreyedGlyph(const QImage &image)
{
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            const int luminance = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            // Moves the grey two fifths of the way to white: black becomes 102 and white stays
            // 255, because the weights 11 + 16 + 5 sum to 32.
            const int light = luminance + (255 - luminance) * 2 / 5;
            line[x] = qRgba(light, light, light, qAlpha(pixel));
        }
    }
    return grey;
}

// A null glyph gives two null pictures. Both pictures are cut at 96 DPI and then resampled
// together, so they always share one size. The tests show 16 px becoming 24 at 144 ppi, and 32
// device pixels (16 logical) at a ratio of 2.
TButtonGlyphs SplitButtonGlyph(const QImage &glyph, int ppi, qreal devicePixelRatio)
{
    if (glyph.isNull())
        return {};
    const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
    TButtonGlyphs glyphs;
    // Only an exact 2:1 strip is split, for example 32x16 into two 16x16 halves; a square or any
    // other shape counts as one glyph.
    const bool twoGlyphs = source.width() == 2 * source.height();
    const int width = twoGlyphs ? source.width() / 2 : source.width();
    glyphs.Normal = source.copy(0, 0, width, source.height());
    glyphs.Disabled =
        twoGlyphs ? source.copy(width, 0, width, source.height()) : GreyedGlyph(glyphs.Normal);
    const int scaledWidth = ScaleToPpi(width, ppi);
    const int scaledHeight = ScaleToPpi(source.height(), ppi);
    glyphs.Normal = ResampledForDevice(glyphs.Normal, scaledWidth, scaledHeight, devicePixelRatio);
    glyphs.Disabled =
        ResampledForDevice(glyphs.Disabled, scaledWidth, scaledHeight, devicePixelRatio);
    return glyphs;
}

TBitBtn97::TBitBtn97(QWidget *parent)
    : QPushButton(parent)
{
    // Hover lets the style draw the hot bevel. The opaque flag lets Qt skip erasing, because
    // paintEvent fills the whole rect itself.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TBitBtn97::TBitBtn97(std::u16string caption, QWidget *parent)
    : TBitBtn97(parent)
{
    SetCaption(std::move(caption));
}

void TBitBtn97::SetCaption(std::u16string caption)
{
    FCaption = std::move(caption);
    // the button's own text keeps the caption as set: Alt + its hot key clicks it
    setText(ToQString(FCaption));
    updateGeometry();
    update();
}

std::u16string TBitBtn97::DisplayCaption() const
{
    // The translation is applied on each call, so Caption() and text() keep the untranslated form
    // with its "&".
    return MultiLang.Translate(FCaption);
}

void TBitBtn97::SetShowCaption(bool show)
{
    FShowCaption = show;
    updateGeometry();
    update();
}

void TBitBtn97::SetGlyphStandard(std::u16string name)
{
    // Setting the same name again keeps a glyph already loaded or given. Only a non-empty new name
    // drops the glyph and re-arms the lazy load; an empty name leaves the current glyph in place.
    if (name == FGlyphStandard)
        return;
    FGlyphStandard = std::move(name);
    if (!FGlyphStandard.empty()) {
        FGlyph = QImage();
        FGlyphLoaded = false;
    }
    updateGeometry();
    update();
}

void TBitBtn97::SetGlyph(const QImage &glyph)
{
    FGlyph = glyph.isNull() ? QImage() : glyph.convertToFormat(QImage::Format_ARGB32);
    // Marks the glyph as loaded, so EnsureGlyph never replaces a given glyph (even a null one)
    // until another standard name is set.
    FGlyphLoaded = true;
    updateGeometry();
    update();
}

void TBitBtn97::EnsureGlyph() const
{
    if (FGlyphLoaded || !FGlyph.isNull() || FGlyphStandard.empty())
        return;
    // The flag is set before the lookup, so an unknown name leaves the glyph null without retrying
    // on every paint. The bitmap is taken at 96 DPI because SplitButtonGlyph does the scaling.
    FGlyphLoaded = true;
    if (const IBitmapPtr bitmap = GetStandardBitmap(FGlyphStandard, 96))
        FGlyph = bitmap->BlendImage();
}

const QImage &TBitBtn97::Glyph() const
{
    EnsureGlyph();
    return FGlyph;
}

void TBitBtn97::SetLayout(TButtonLayout layout)
{
    FLayout = layout;
    updateGeometry();
    update();
}

QImage TBitBtn97::CurrentGlyph() const
{
    // Split and resampled anew on every call, so LayOut, sizeHint and paintEvent each pay for it.
    const TButtonGlyphs glyphs = SplitButtonGlyph(Glyph(), ControlPpi(this), devicePixelRatioF());
    return isEnabled() ? glyphs.Normal : glyphs.Disabled;
}

// Centres the block of glyph, gap and caption in the inset content rect. For example, in a
// 160-wide button with a 16-px glyph and caption width W, blGlyphLeft gives left = 2 + (156 - 20 -
// W) / 2. Side by side, each part is centred vertically on its own; stacked, each is centred
// horizontally on its own.
void TBitBtn97::LayOut(QRect &glyphRect, QRect &captionRect) const
{
    const int inset = ScaledFor(this, kContentInset);
    const QRect content = rect().adjusted(inset, inset, -inset, -inset);
    const QImage glyph = CurrentGlyph();
    // Logical size, so a 2x device image still takes 16x16 of layout space.
    const QSize glyphSize = glyph.isNull() ? QSize(0, 0) : glyph.deviceIndependentSize().toSize();
    const QString caption = FShowCaption ? ToQString(DisplayCaption()) : QString();
    const QSize captionSize =
        caption.isEmpty() ? QSize(0, 0) : QFontMetrics(font()).size(Qt::TextShowMnemonic, caption);
    const int gap = !glyphSize.isEmpty() && !captionSize.isEmpty() ? ScaledFor(this, kGlyphGap) : 0;
    const bool across = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    const QSize total = across ? QSize(glyphSize.width() + gap + captionSize.width(),
                                       std::max(glyphSize.height(), captionSize.height()))
                               : QSize(std::max(glyphSize.width(), captionSize.width()),
                                       glyphSize.height() + gap + captionSize.height());
    // When the block is larger than the content rect, the offset goes negative and the block
    // sticks out equally on both sides.
    const int left = content.left() + (content.width() - total.width()) / 2;
    const int top = content.top() + (content.height() - total.height()) / 2;
    if (across) {
        const int glyphTop = content.top() + (content.height() - glyphSize.height()) / 2;
        const int captionTop = content.top() + (content.height() - captionSize.height()) / 2;
        if (FLayout == blGlyphLeft) {
            glyphRect = QRect(QPoint(left, glyphTop), glyphSize);
            captionRect = QRect(QPoint(left + glyphSize.width() + gap, captionTop), captionSize);
        } else {
            captionRect = QRect(QPoint(left, captionTop), captionSize);
            glyphRect = QRect(QPoint(left + captionSize.width() + gap, glyphTop), glyphSize);
        }
    } else {
        const int glyphLeft = content.left() + (content.width() - glyphSize.width()) / 2;
        const int captionLeft = content.left() + (content.width() - captionSize.width()) / 2;
        if (FLayout == blGlyphTop) {
            glyphRect = QRect(QPoint(glyphLeft, top), glyphSize);
            captionRect = QRect(QPoint(captionLeft, top + glyphSize.height() + gap), captionSize);
        } else {
            captionRect = QRect(QPoint(captionLeft, top), captionSize);
            glyphRect = QRect(QPoint(glyphLeft, top + captionSize.height() + gap), glyphSize);
        }
    }
}

QRect TBitBtn97::GlyphRect() const
{
    QRect glyph;
    QRect caption;
    LayOut(glyph, caption);
    return glyph;
}

QRect TBitBtn97::CaptionRect() const
{
    QRect glyph;
    QRect caption;
    LayOut(glyph, caption);
    return caption;
}

QSize TBitBtn97::sizeHint() const
{
    QRect glyph;
    QRect caption;
    LayOut(glyph, caption);
    const int inset = ScaledFor(this, kContentInset);
    // Only the size of the union matters, so the current rect() that LayOut centres in does not
    // change the hint. A caption or glyph with no size adds nothing.
    const QRect content = glyph.united(caption);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Keeps at least 16 px of width and one line of font height, then lets the style add its bevel
    // margins around that.
    const QSize inner(std::max(content.width(), ScaledFor(this, 16)) + 2 * inset,
                      std::max(content.height(), fontMetrics().height()) + 2 * inset);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, inner, this);
}

void TBitBtn97::paintEvent(QPaintEvent * /*event*/)
{
    QStylePainter painter(this);
    // the window's background first: the button is opaque
    painter.fillRect(rect(), palette().color(backgroundRole()));
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the bevel. QPushButton's own text holds the untranslated caption, and
    // the icon is not used, so neither may appear twice.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        const int inset = ScaledFor(this, kContentInset) + 1;
        focus.rect = rect().adjusted(inset, inset, -inset, -inset);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    QRect glyphRect;
    QRect captionRect;
    LayOut(glyphRect, captionRect);
    const QImage glyph = CurrentGlyph();
    if (!glyph.isNull())
        painter.drawImage(glyphRect.topLeft(), glyph); // source-over: alpha-blended
    if (FShowCaption && !captionRect.isEmpty()) {
        painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText)
                                   : DisabledTextColor(palette()));
        painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic,
                         ToQString(DisplayCaption()));
    }
}

} // namespace qvb
