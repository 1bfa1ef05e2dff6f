// The label that translates when it draws.
#include "ui/CLabel97.h"

#include "ui/UControls97.h"
#include "ui/UStandardIcons.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QUrl>
#include <qdrawutil.h>

namespace qvb {

namespace {

constexpr int kBorderInsetX = 3;
constexpr int kBorderInsetY = 2;
constexpr int kIconGap = 4;
constexpr int kRoundedCorner = 4;

} // namespace

TLabel97::TLabel97(QWidget *parent)
    : QWidget(parent)
{
    // transparent: the parent's background shows through
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
}

void TLabel97::SetCaption(std::u16string caption)
{
    FCaption = std::move(caption);
    FCaptionTranslated = false;
    updateGeometry();
    update();
}

void TLabel97::SetTranslatedCaption(std::u16string caption)
{
    FCaption = std::move(caption);
    FCaptionTranslated = true;
    updateGeometry();
    update();
}

std::u16string TLabel97::DisplayText() const
{
    return NormalizeLineBreaks(FCaptionTranslated ? FCaption : MultiLang.Translate(FCaption));
}

void TLabel97::SetActive(bool active)
{
    FActive = active;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!active)
        FHot = false;
    update();
}

void TLabel97::SetHotColor(const QColor &color)
{
    FHotColor = color;
    update();
}

QColor TLabel97::HotColor() const
{
    return FHotColor.isValid() ? FHotColor : palette().color(QPalette::Link);
}

void TLabel97::SetBorderStyle(TLabelBorderStyle style)
{
    FBorderStyle = style;
    updateGeometry();
    update();
}

void TLabel97::SetStdIcon(std::u16string name)
{
    FStdIcon = std::move(name);
    updateGeometry();
    update();
}

void TLabel97::SetAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    update();
}

void TLabel97::SetWordWrap(bool wordWrap)
{
    FWordWrap = wordWrap;
    updateGeometry();
    update();
}

void TLabel97::SetShowAccelChar(bool show)
{
    FShowAccelChar = show;
    update();
}

void TLabel97::SetWordEllipsis(bool ellipsis)
{
    FWordEllipsis = ellipsis;
    update();
}

int TLabel97::TextFlags() const
{
    int flags = static_cast<int>(FAlignment) | Qt::TextExpandTabs;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    if (FShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QImage TLabel97::IconImage() const
{
    if (FStdIcon.empty())
        return {};
    const IBitmapPtr bitmap = GetStandardBitmap(FStdIcon);
    if (!bitmap)
        return {};
    return ResampledForDevice(bitmap->BlendImage(), ScaledFor(this, bitmap->Width()),
                              ScaledFor(this, bitmap->Height()), devicePixelRatioF());
}

QRect TLabel97::TextRect() const
{
    QRect area = rect();
    if (FBorderStyle != lbsNone)
        area.adjust(ScaledFor(this, kBorderInsetX), ScaledFor(this, kBorderInsetY),
                    -ScaledFor(this, kBorderInsetX), -ScaledFor(this, kBorderInsetY));
    const QImage icon = IconImage();
    if (!icon.isNull())
        area.setLeft(area.left() + static_cast<int>(icon.deviceIndependentSize().width()) +
                     ScaledFor(this, kIconGap));
    return area;
}

QColor TLabel97::TextColor() const
{
    if (!isEnabled())
        return DisabledTextColor(palette());
    if (FActive && FHot)
        return HotColor();
    return palette().color(QPalette::WindowText);
}

QString TLabel97::ElidedText(const QString &text, int width) const
{
    const QFontMetrics metrics(font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

QSize TLabel97::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QRect textSize = metrics.boundingRect(
        QRect(0, 0, 32000, 32000), TextFlags() & ~Qt::TextWordWrap, ToQString(DisplayText()));
    QSize size = textSize.size();
    const QImage icon = IconImage();
    if (!icon.isNull()) {
        const QSizeF iconSize = icon.deviceIndependentSize();
        size.rwidth() += static_cast<int>(iconSize.width()) + ScaledFor(this, kIconGap);
        size.setHeight(std::max(size.height(), static_cast<int>(iconSize.height())));
    }
    if (FBorderStyle != lbsNone)
        size += QSize(2 * ScaledFor(this, kBorderInsetX), 2 * ScaledFor(this, kBorderInsetY));
    return size;
}

QSize TLabel97::minimumSizeHint() const
{
    return FWordWrap ? QSize() : sizeHint();
}

void TLabel97::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, Rounded);
    const QRect frame = rect();
    const int corner = ScaledFor(this, kRoundedCorner);
    const QPalette &colors = palette();
    switch (FBorderStyle) {
    case lbsNone:
        break;
    case lbsSingle:
    case lbsFlat: {
        const QColor edge = FBorderStyle == lbsSingle ? colors.color(QPalette::WindowText)
                                                      : colors.color(QPalette::Mid);
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        if (Rounded)
            painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
        else
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
        break;
    }
    case lbsSunken:
    case lbsRaised:
        if (Rounded) {
            painter.setPen(
                colors.color(FBorderStyle == lbsSunken ? QPalette::Dark : QPalette::Light));
            painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
        } else {
            qDrawShadePanel(&painter, frame, colors, FBorderStyle == lbsSunken, 1);
        }
        break;
    }

    const QImage icon = IconImage();
    QRect area = rect();
    if (FBorderStyle != lbsNone)
        area.adjust(ScaledFor(this, kBorderInsetX), ScaledFor(this, kBorderInsetY),
                    -ScaledFor(this, kBorderInsetX), -ScaledFor(this, kBorderInsetY));
    if (!icon.isNull()) {
        const QSizeF iconSize = icon.deviceIndependentSize();
        const int top = area.top() + (area.height() - static_cast<int>(iconSize.height())) / 2;
        painter.drawImage(QPointF(area.left(), top), icon);
    }

    QFont textFont = font();
    if (FActive && FHot && HotUnderline)
        textFont.setUnderline(true);
    painter.setFont(textFont);
    painter.setPen(TextColor());
    const QRect textArea = TextRect();
    QString text = ToQString(DisplayText());
    if (FWordEllipsis)
        text = ElidedText(text, textArea.width());
    painter.drawText(textArea, TextFlags(), text);
}

void TLabel97::enterEvent(QEnterEvent *event)
{
    if (FActive) {
        FHot = true;
        update();
    }
    QWidget::enterEvent(event);
}

void TLabel97::leaveEvent(QEvent *event)
{
    if (FHot) {
        FHot = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void TLabel97::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        isEnabled()) {
        if (FActive && !URL.empty() &&
            !isSignalConnected(QMetaMethod::fromSignal(&TLabel97::clicked)))
            QDesktopServices::openUrl(QUrl(ToQString(URL)));
        else
            emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

void TLabel97::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace qvb
