// Owner-drawn popup menus and the menu-loop notices.
#include "ui/CPopupMenu97.h"

#include "ui/UControls97.h"
#include "ui/UGraphicUtilsQt.h"
#include "ui/UStandardIcons.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <cmath>

namespace qvb {

namespace {

constexpr int kTextGap = 6;
// The desktop's hot-track colour (links and hot items).
constexpr TColor kHotLight = RGBColor(0x00, 0x66, 0xCC);

struct TItemTexts
{
    std::u16string Caption;
    std::u16string Shortcut;
};

// Caption and shortcut of a menu item option: Qt puts them in one text, tab-separated.
TItemTexts SplitItemText(const QString &text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return {FromQString(text), {}};
    return {FromQString(text.left(tab)), FromQString(text.mid(tab + 1))};
}

// Draws and measures the items of TPopupMenu97; any other menu is left to the base style.
class TMenuStyle97 : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        const auto *menu = qobject_cast<const TPopupMenu97 *>(widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type != CT_MenuItem || menu == nullptr || item == nullptr)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
        QFont font = item->font;
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setBold(true);
        const QFontMetrics metrics(font);
        const TItemTexts texts = SplitItemText(item->text);
        std::u16string caption = menu->AutoHotkeys ? StripHotKey(texts.Caption) : texts.Caption;
        caption = StripHotKey(menu->MultiLang.Translate(caption));
        const QString text = ToQString(MenuItemText(caption, texts.Shortcut));
        const TTextExtent extent{metrics.horizontalAdvance(text), metrics.height()};
        const TTextExtent itemSize = MenuItemSize(separator, extent, menu->Ppi());
        // QMenu widens its column by the widest shortcut after asking every item; the
        // shortcut is already in this item's width
        // (at least one pixel: an empty size would hide the item)
        return {std::max(1, itemSize.Width - ShortcutColumn(*menu)), itemSize.Height};
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (qobject_cast<const TPopupMenu97 *>(widget) != nullptr &&
            (metric == PM_MenuHMargin || metric == PM_MenuVMargin))
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *menu = qobject_cast<const TPopupMenu97 *>(widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || menu == nullptr || item == nullptr) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        DrawItem(*menu, *item, *painter);
    }

private:
    // The widest shortcut of the menu's items, as QMenu measures it.
    static int ShortcutColumn(const QMenu &menu)
    {
        const QFontMetrics metrics(menu.font());
        int widest = 0;
        for (const QAction *action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString text = action->text();
            const qsizetype tab = text.indexOf(QLatin1Char('\t'));
            if (tab >= 0)
                widest = std::max(widest, metrics.horizontalAdvance(text.mid(tab + 1)));
            else if (action->isShortcutVisibleInContextMenu() && !action->shortcut().isEmpty())
                widest = std::max(widest, metrics.horizontalAdvance(action->shortcut().toString(
                                              QKeySequence::NativeText)));
        }
        return widest;
    }

    static void DrawItem(const TPopupMenu97 &menu, const QStyleOptionMenuItem &item,
                         QPainter &painter)
    {
        const QPalette &colors = item.palette;
        const QRect area = item.rect;
        const int ppi = menu.Ppi();
        painter.save();
        painter.fillRect(area, colors.color(QPalette::Window));
        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            // two lines: half shadow, half face; then the highlight
            const int y = area.top() + area.height() / 2 - 1;
            const TColor face = FromQColor(colors.color(QPalette::Button));
            const TColor shadow = FromQColor(colors.color(QPalette::Mid));
            painter.fillRect(QRect(area.left(), y, area.width(), 1),
                             ToQColor(MixColors(shadow, face, 0.5)));
            painter.fillRect(QRect(area.left(), y + 1, area.width(), 1),
                             colors.color(QPalette::Light));
            painter.restore();
            return;
        }
        const bool enabled = (item.state & QStyle::State_Enabled) != 0;
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        if (selected && enabled) {
            const int corner = ScaleToPpi(kMenuHotFrameCorner, ppi);
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor hot = ToQColor(kHotLight);
            painter.setPen(hot);
            painter.setBrush(
                ToQColor(MixColors(FromQColor(colors.color(QPalette::Window)), kHotLight, 0.12)));
            painter.drawRoundedRect(QRectF(area).adjusted(1.5, 0.5, -1.5, -0.5), corner / 2.0,
                                    corner / 2.0);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        const int column = ScaleToPpi(kMenuImageColumn, ppi);
        const QRect imageArea(area.left(), area.top(), column, area.height());
        if (item.checked) {
            // a check mark drawn in the text colour, centred in the image column
            const QPointF centre = QRectF(imageArea).center();
            const qreal unit = ScaleToPpi(100, ppi) / 100.0;
            QPen pen(enabled ? colors.color(QPalette::WindowText) : DisabledTextColor(colors),
                     2 * unit);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(pen);
            const QPointF mark[] = {centre + QPointF(-5, 0) * unit,
                                    centre + QPointF(-1.5, 3.5) * unit,
                                    centre + QPointF(5, -4) * unit};
            painter.drawPolyline(mark, 3);
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else if (!item.icon.isNull()) {
            const int size = ScaleToPpi(16, ppi);
            const QPixmap image =
                item.icon.pixmap(QSize(size, size), painter.device()->devicePixelRatioF(),
                                 enabled ? QIcon::Normal : QIcon::Disabled);
            painter.drawPixmap(imageArea.left() + (column - size) / 2,
                               imageArea.top() + (imageArea.height() - size) / 2, image);
        }

        QFont font = item.font;
        if (item.menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setBold(true);
        painter.setFont(font);
        painter.setPen(enabled ? colors.color(QPalette::WindowText) : DisabledTextColor(colors));
        const TItemTexts texts = SplitItemText(item.text);
        const QAction *action = menu.actionAt(area.center());
        const std::u16string caption = action != nullptr
                                           ? menu.ShownCaption(action)
                                           : menu.MultiLang.Translate(StripHotKey(texts.Caption));
        const QRect textArea = area.adjusted(column + ScaleToPpi(kTextGap, ppi), 0,
                                             -ScaleToPpi(kMenuShortcutRight, ppi), 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                         ToQString(caption));
        if (!texts.Shortcut.empty())
            painter.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter,
                             ToQString(texts.Shortcut));
        painter.restore();
    }
};

QStyle *MenuStyle()
{
    static TMenuStyle97 *style = [] {
        auto *created = new TMenuStyle97;
        created->setParent(QApplication::instance()); // freed with the application
        return created;
    }();
    return style;
}

} // namespace

TMenuItem97::TMenuItem97(std::u16string_view caption, QObject *parent)
    : QAction(ToQString(caption), parent)
{
    if (caption == u"-")
        setSeparator(true);
}

std::u16string TMenuItem97::Caption() const
{
    return FromQString(text());
}

void TMenuItem97::SetImageStandard(std::u16string name)
{
    FImageStandard = std::move(name);
    QIcon icon;
    if (const IBitmapPtr bitmap = GetStandardBitmap(FImageStandard, 96))
        icon.addPixmap(QPixmap::fromImage(bitmap->BlendImage()));
    // larger screens take a copy drawn for their DPI
    if (const IBitmapPtr large = GetStandardBitmap(FImageStandard, 192))
        icon.addPixmap(QPixmap::fromImage(large->BlendImage()));
    setIcon(icon);
}

TPopupMenu97::TPopupMenu97(QWidget *parent)
    : QMenu(parent)
{
    setStyle(MenuStyle());
    connect(this, &QMenu::aboutToShow, this, [this] { PrepareToShow(QCursor::pos()); });
}

TMenuItem97 *TPopupMenu97::AddItem(std::u16string_view caption, const QKeySequence &shortcut)
{
    auto *item = new TMenuItem97(caption, this);
    item->setShortcut(shortcut);
    item->setShortcutVisibleInContextMenu(true);
    addAction(item);
    return item;
}

QFont TPopupMenu97::ItemFont(int ppi)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(kMenuFontPoints * ppi / 72);
    return font;
}

void TPopupMenu97::PrepareToShow(const QPoint &globalPos)
{
    const QScreen *target = QGuiApplication::screenAt(globalPos);
    if (target == nullptr)
        target = QGuiApplication::primaryScreen();
    FPpi = target != nullptr ? static_cast<int>(std::lround(target->logicalDotsPerInch())) : 96;
    setFont(ItemFont(FPpi));

    FShown.clear();
    std::vector<const QAction *> items;
    std::vector<std::u16string> captions;
    for (const QAction *action : actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        std::u16string caption = FromQString(action->text());
        if (AutoHotkeys)
            caption = StripHotKey(caption);
        items.push_back(action);
        captions.push_back(MultiLang.Translate(caption));
    }
    if (AutoHotkeys)
        captions = AutoHotKeyCaptions(captions);
    for (std::size_t i = 0; i < items.size(); ++i)
        FShown[items[i]] = captions[i];
}

std::u16string TPopupMenu97::ShownCaption(const QAction *item) const
{
    const auto found = FShown.find(item);
    if (found != FShown.end())
        return found->second;
    std::u16string caption = FromQString(item->text());
    if (AutoHotkeys)
        caption = StripHotKey(caption);
    return MultiLang.Translate(caption);
}

void TPopupMenu97::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (AutoHotkeys && typed.size() == 1 && typed[0].isLetterOrNumber() &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
        const char16_t key = HotKeyOf(u"&" + FromQString(typed));
        for (QAction *action : actions()) {
            if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
                continue;
            if (HotKeyOf(ShownCaption(action)) == key) {
                setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QMenu::keyPressEvent(&enter);
                return;
            }
        }
    }
    QMenu::keyPressEvent(event);
}

QEvent::Type MenuSelectEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TPopupListEx::TPopupListEx(QObject *parent)
    : QObject(parent)
{}

TPopupListEx &TPopupListEx::Instance()
{
    static TPopupListEx *instance = [] {
        auto *created = new TPopupListEx(QApplication::instance());
        QApplication::instance()->installEventFilter(created);
        return created;
    }();
    return *instance;
}

void InstallPopupListEx()
{
    if (QApplication::instance() != nullptr)
        TPopupListEx::Instance();
}

void TPopupListEx::Notify(QEvent &event, QWidget *fallback)
{
    QWidget *target = QApplication::activeWindow();
    if (target == nullptr && fallback != nullptr)
        target = fallback->window();
    if (target != nullptr)
        QApplication::sendEvent(target, &event);
}

void TPopupListEx::MenuClosed(QObject *menu, QWidget *fallback)
{
    if (FOpenMenus.erase(menu) == 0 || !FOpenMenus.empty())
        return;
    QEvent exit(kMenuLoopExitEvent);
    Notify(exit, fallback);
    emit MenuLoopExited();
}

bool TPopupListEx::eventFilter(QObject *watched, QEvent *event)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (menu == nullptr || !menu->isWindow())
        return false;
    if (event->type() == QEvent::Show) {
        if (!menu->property("qvbPopupListEx").toBool()) {
            menu->setProperty("qvbPopupListEx", true);
            connect(menu, &QMenu::hovered, this, [this, menu](QAction *item) {
                TMenuSelectEvent selected(menu, item);
                Notify(selected, menu->parentWidget());
                emit MenuItemSelected(menu, item);
            });
            // a menu destroyed while open ends its part of the loop too
            connect(menu, &QObject::destroyed, this,
                    [this](QObject *gone) { MenuClosed(gone, nullptr); });
        }
        const bool first = FOpenMenus.empty();
        if (FOpenMenus.insert(menu).second && first) {
            QEvent enter(kMenuLoopEnterEvent);
            Notify(enter, menu->parentWidget());
            emit MenuLoopEntered();
        }
    } else if (event->type() == QEvent::Hide) {
        MenuClosed(menu, menu->parentWidget());
    }
    return false;
}

} // namespace qvb
