// Popup menus, the menu-loop notices and the tool bar on Qt's offscreen platform.
#include "ui/CPopupMenu97.h"
#include "ui/CToolBar97.h"
#include "ui/UControls97.h"
#include "ui/UGraphicUtilsQt.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace qvb {

// A window that records the menu notices it receives.
class NoticeWindow : public QWidget
{
    Q_OBJECT

public:
    std::vector<int> notices;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == kMenuLoopEnterEvent || event->type() == kMenuLoopExitEvent ||
            event->type() == MenuSelectEventType())
            notices.push_back(event->type());
        return QWidget::event(event);
    }
};

namespace {

struct Menu
{
    TPopupMenu97 menu;
    TMenuItem97 *copy;
    TMenuItem97 *separator;
    TMenuItem97 *cut;
    TMenuItem97 *paste;

    Menu()
    {
        copy = menu.AddItem(u"Copier", QKeySequence(QStringLiteral("Ctrl+C")));
        separator = menu.AddItem(u"-");
        cut = menu.AddItem(u"Couper");
        paste = menu.AddItem(u"!Coller");
        paste->setEnabled(false);
        menu.SetDefaultItem(copy);
    }

    void Open()
    {
        menu.popup(QPoint(100, 100));
        QApplication::processEvents();
    }
};

TEST(PopupMenu, ItemSizesFollowTheTextAndTheMinimums)
{
    Menu m;
    m.Open();
    ASSERT_TRUE(m.menu.isVisible());
    EXPECT_EQ(m.menu.font().pixelSize(), 12); // 9 points at 96 DPI
    EXPECT_EQ(m.menu.actionGeometry(m.copy).height(), 31);
    EXPECT_EQ(m.menu.actionGeometry(m.separator).height(), 5);
    QFont bold = m.menu.font();
    bold.setBold(true);
    const int widest =
        std::max(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Copier  Ctrl+C")),
                 QFontMetrics(m.menu.font()).horizontalAdvance(QStringLiteral("Couper")));
    EXPECT_EQ(m.menu.actionGeometry(m.cut).width(), widest + 44 + 5);
    m.menu.close();
}

TEST(PopupMenu, CaptionsAreTranslatedWhenDrawnWithAutomaticHotKeys)
{
    Menu m;
    m.Open();
    EXPECT_EQ(m.menu.ShownCaption(m.copy), u"&Copier");
    EXPECT_EQ(m.menu.ShownCaption(m.cut), u"C&ouper");
    EXPECT_EQ(m.menu.ShownCaption(m.paste), u"Co&ller");   // "!" gone, not translated again
    EXPECT_EQ(m.paste->text(), QStringLiteral("!Coller")); // stored as set
    QSignalSpy cut(m.cut, &QAction::triggered);
    QTest::keyClick(&m.menu, Qt::Key_O);
    EXPECT_EQ(cut.count(), 1);
    EXPECT_FALSE(m.menu.isVisible());
}

TEST(PopupMenu, DisabledItemsIgnoreTheirHotKey)
{
    Menu m;
    m.Open();
    QSignalSpy paste(m.paste, &QAction::triggered);
    QTest::keyClick(&m.menu, Qt::Key_L);
    EXPECT_EQ(paste.count(), 0);
    m.menu.close();
}

TEST(PopupMenu, PaintsHotFrameSeparatorAndDisabledText)
{
    Menu m;
    m.Open();
    m.menu.setActiveAction(m.cut);
    const QImage pixels = m.menu.grab().toImage();
    const QPalette &colors = m.menu.palette();
    // the hot frame's blue around the selected item
    const QRect cut = m.menu.actionGeometry(m.cut);
    int blue = 0;
    for (int x = cut.left(); x <= cut.right(); ++x) {
        const QColor c = pixels.pixelColor(x, cut.top());
        blue += c.blue() > c.red() + 80 ? 1 : 0;
    }
    EXPECT_GT(blue, cut.width() / 2);
    // the separator: half shadow, half face; then the highlight
    const QRect line = m.menu.actionGeometry(m.separator);
    const int y = line.top() + line.height() / 2 - 1;
    EXPECT_EQ(pixels.pixelColor(line.center().x(), y),
              ToQColor(MixColors(FromQColor(colors.color(QPalette::Mid)),
                                 FromQColor(colors.color(QPalette::Button)), 0.5)));
    EXPECT_EQ(pixels.pixelColor(line.center().x(), y + 1), colors.color(QPalette::Light));
    // the disabled item's text is drawn in the halfway colour, nothing darker
    const QRect paste = m.menu.actionGeometry(m.paste);
    const QColor disabled = DisabledTextColor(colors);
    int darkest = 255;
    for (int py = paste.top(); py <= paste.bottom(); ++py)
        for (int px = paste.left() + 30; px < paste.left() + 80; ++px)
            darkest = std::min(darkest, pixels.pixelColor(px, py).lightness());
    EXPECT_GE(darkest, disabled.lightness() - 2);
    EXPECT_LT(darkest, colors.color(QPalette::Window).lightness()); // some text drawn
    m.menu.close();
}

TEST(PopupListEx, MenuLoopNoticesReachTheActiveWindow)
{
    InstallPopupListEx();
    NoticeWindow window;
    window.resize(200, 200);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() != &window)
        GTEST_SKIP() << "the platform gave no window the focus";
    QSignalSpy entered(&TPopupListEx::Instance(), &TPopupListEx::MenuLoopEntered);
    QSignalSpy exited(&TPopupListEx::Instance(), &TPopupListEx::MenuLoopExited);
    Menu m;
    QMenu *sub = m.menu.addMenu(QStringLiteral("Plus"));
    sub->addAction(QStringLiteral("Un"));
    m.Open();
    m.menu.setActiveAction(m.cut);
    sub->popup(QPoint(150, 150)); // a submenu inside the same loop
    QApplication::processEvents();
    sub->close();
    EXPECT_TRUE(TPopupListEx::Instance().InMenuLoop());
    m.menu.close();
    QApplication::processEvents();
    EXPECT_FALSE(TPopupListEx::Instance().InMenuLoop());
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(exited.count(), 1);
    ASSERT_GE(window.notices.size(), 3U);
    EXPECT_EQ(window.notices.front(), 2301);
    EXPECT_EQ(window.notices[1], MenuSelectEventType());
    EXPECT_EQ(window.notices.back(), 2302);
}

TEST(PopupListEx, AMenuDestroyedWhileOpenEndsTheLoop)
{
    InstallPopupListEx();
    QSignalSpy exited(&TPopupListEx::Instance(), &TPopupListEx::MenuLoopExited);
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Un"));
        menu.popup(QPoint(50, 50));
        QApplication::processEvents();
        EXPECT_TRUE(TPopupListEx::Instance().InMenuLoop());
    }
    EXPECT_FALSE(TPopupListEx::Instance().InMenuLoop());
    EXPECT_EQ(exited.count(), 1);
}

TEST(ToolBar, ShortGradientRows)
{
    TToolBar97 bar;
    bar.SetKelpaGradient(true);
    const TColor start = RGBColor(255, 255, 255);
    const TColor end = RGBColor(100, 140, 200);
    bar.SetGradientColors(start, end);
    bar.resize(300, 30);
    const QImage pixels = bar.grab().toImage();
    const int x = 299;
    EXPECT_EQ(pixels.pixelColor(x, 0), ToQColor(start));
    EXPECT_EQ(pixels.pixelColor(x, 1), ToQColor(MixColors(start, end, 0.5)));
    EXPECT_EQ(pixels.pixelColor(x, 2), ToQColor(MixColors(start, end, 0.75)));
    EXPECT_EQ(pixels.pixelColor(x, 3), ToQColor(end));
    EXPECT_EQ(pixels.pixelColor(x, 29), ToQColor(end));
}

TEST(ToolBar, SmoothGradientFollowsTheLongerSide)
{
    const TColor start = RGBColor(255, 255, 255);
    const TColor end = RGBColor(0, 0, 128);
    TToolBar97 wide;
    wide.SetGradientColors(start, end);
    wide.resize(300, 30);
    QImage pixels = wide.grab().toImage();
    EXPECT_EQ(pixels.pixelColor(299, 0), ToQColor(start));
    EXPECT_EQ(pixels.pixelColor(299, 29), ToQColor(end));
    EXPECT_EQ(pixels.pixelColor(299, 15), pixels.pixelColor(250, 15)); // rows are even

    TToolBar97 tall;
    tall.setOrientation(Qt::Vertical);
    tall.SetGradientColors(start, end);
    tall.resize(30, 300);
    pixels = tall.grab().toImage();
    EXPECT_EQ(pixels.pixelColor(0, 299), ToQColor(start));
    EXPECT_EQ(pixels.pixelColor(29, 299), ToQColor(end));
}

TEST(ToolBar, ButtonCaptionsAreTranslatedWhenDrawn)
{
    TToolBar97 bar;
    QAction open(QStringLiteral("!&Ouvrir"));
    TToolButton97 *button = bar.AddButton(&open);
    EXPECT_EQ(button->DisplayText(), u"Ouvrir");
    EXPECT_EQ(open.text(), QStringLiteral("!&Ouvrir"));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GE(button->sizeHint().width(),
              button->fontMetrics().horizontalAdvance(QStringLiteral("Ouvrir")));
}

} // namespace
} // namespace qvb

#include "CMenus97_test.moc"
