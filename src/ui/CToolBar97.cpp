// The tool bar with its own background and translated button captions.
#include "ui/CToolBar97.h"

#include "ui/UControls97.h"
#include "ui/UGraphicUtilsQt.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace qvb {

TToolButton97::TToolButton97(QWidget *parent)
    : QToolButton(parent)
{
    // Auto-raise gives the flat look, with a frame only while the mouse is over the button.
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

std::u16string TToolButton97::DisplayText() const
{
    // The hot-key mark is stripped before the lookup, so the translation sees the plain caption;
    // the action's own text stays untranslated.
    return MultiLang.Translate(StripHotKey(FromQString(text())));
}

QSize TToolButton97::sizeHint() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The size is measured from the translated text that paintEvent draws, not from the action's
    // text, so the button fits what is shown.
    option.text = ToQString(DisplayText());
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    int height = 0;
    if (option.toolButtonStyle != Qt::ToolButtonTextOnly) {
        width = option.iconSize.width();
        height = option.iconSize.height();
    }
    if (option.toolButtonStyle != Qt::ToolButtonIconOnly && !option.text.isEmpty()) {
        QSize textSize = metrics.size(Qt::TextShowMnemonic, option.text);
        // One space's advance is added as padding on each side of the text.
        textSize.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
        if (option.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
            // Under the icon, a 16x16 icon with 40x14 text gives a height of 16 + 4 + 14 = 34 and
            // a width of max(16, 40 + padding).
            height += 4 + textSize.height();
            width = std::max(width, textSize.width());
        } else {
            // Beside the icon, the 4-pixel gap and the text add to the width, and the height is
            // the taller of icon and text.
            width += 4 + textSize.width();
            height = std::max(height, textSize.height());
        }
    }
    // Extra room is added for the menu arrow when the button has a menu or a split popup.
    if (menu() != nullptr || popupMode() == QToolButton::MenuButtonPopup)
        width += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    // The style adds its own margins and frame around the content size computed above.
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this);
}

void TToolButton97::paintEvent(QPaintEvent * /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = ToQString(DisplayText());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

TToolBar97::TToolBar97(QWidget *parent)
    : QToolBar(parent)
    , FStartColor(FromQColor(palette().color(QPalette::Light)))
    , FEndColor(FromQColor(palette().color(QPalette::Button)))
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMovable(false);
    // With an opaque paint event, paintEvent must cover every pixel, which both of its branches do
    // by filling the whole area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TToolBar97::SetKelpaGradient(bool on)
{
    FKelpaGradient = on;
    update();
}

void TToolBar97::SetGradientColors(TColor startColor, TColor endColor)
{
    FStartColor = startColor;
    FEndColor = endColor;
    update();
}

TToolButton97 *TToolBar97::AddButton(QAction *action)
{
    auto *button = new TToolButton97(this);
    button->MultiLang = MultiLang;
    button->setDefaultAction(action);
    button->setToolButtonStyle(toolButtonStyle());
    button->setIconSize(iconSize());
    // Buttons added with addWidget do not follow the bar's icon size and style by themselves, so
    // these connections keep each button in step.
    connect(this, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
    connect(this, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    addWidget(button);
    return button;
}

void TToolBar97::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QRect area = rect();
    if (FKelpaGradient) {
        // The whole area is filled in the end colour first, then the top three rows are drawn over
        // it.
        painter.fillRect(area, ToQColor(FEndColor));
        const TColor rows[] = {FStartColor, MixColors(FStartColor, FEndColor, 0.5),
                               MixColors(FStartColor, FEndColor, 0.75)};
        // On a bar shorter than three pixels, only as many rows as fit are drawn.
        for (int y = 0; y < 3 && y < area.height(); ++y)
            painter.fillRect(QRect(area.left(), area.top() + y, area.width(), 1),
                             ToQColor(rows[y]));
        return;
    }
    painter.fillRect(area, ToQColor(FEndColor)); // what a one-line gradient leaves
    // The direction argument is true when the bar is at least as wide as it is high.
    DrawGradient(painter, area, FStartColor, gpSShaped, area.width() >= area.height(), FEndColor);
}

} // namespace qvb
