// The list grid widget's built-in menus, opened and chosen through real events on Qt's
// offscreen platform.
#include "ui/CIVirtualGrid_test.h"

#include <QClipboard>

namespace qvb {
namespace {

TEST_F(GridWidget, CopyMenuPutsTheCellAndTheLineOnTheClipboard)
{
    FillFiles();
    Show();
    RightClick(BelowRowsPoint()); // nothing selected: both items disabled
    QMenu *menu = Popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Copier la cellule", "Copier la ligne"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_FALSE(menu->actions().at(1)->isEnabled());
    menu->close();
    QApplication::processEvents();

    RightClick(CellPoint(2, 0)); // selects the row, copies its name
    EXPECT_EQ(grid.Model().SelectedIndex(), 2);
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions().at(0)->isEnabled());
    // Copy cell reads the column under the last press: column 0 gives the name, column 3 the
    // ratio.
    ChooseAndClose(menu, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "gamma \"q\".txt");

    RightClick(CellPoint(2, 3));
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    ChooseAndClose(menu, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "100.0 %");

    RightClick(CellPoint(2, 1));
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    // Copy lines quotes every visible column, doubles the inner quotes and joins the fields with
    // tabs, whichever column was clicked.
    ChooseAndClose(menu, 1);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "\"gamma \"\"q\"\".txt\"\t\"1.0 kB\"\t\"1.0 kB\"\t\"100.0 %\"");
}

TEST_F(GridWidget, TheCopyMenuOpensFromTheKeyboardUnderTheSelectedRow)
{
    FillFiles();
    Show();
    grid.setFocus();
    grid.Model().SetSelectedIndex(1);
    QApplication::processEvents();
    const QRect row = grid.LineRect(grid.Lines()[1]);
    // Shift+F10 and the Menu key both have to take the keyboard route that opens the menu under
    // the selected row.
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        if (key == Qt::Key_Menu) {
            // the platform turns the Menu key into a keyboard context menu event
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                        grid.mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(&grid, &menuEvent);
        } else {
            QTest::keyClick(&grid, key, modifiers);
        }
        QMenu *menu = Popup();
        ASSERT_NE(menu, nullptr) << key;
        EXPECT_EQ(MenuTexts(menu), (QStringList{"Copier la cellule", "Copier la ligne"}));
        EXPECT_TRUE(menu->actions().at(0)->isEnabled());
        EXPECT_TRUE(menu->actions().at(1)->isEnabled());
        // The menu's top edge sits on the bottom of the selected row, mapped to screen
        // coordinates.
        EXPECT_EQ(menu->pos().y(), grid.viewport()->mapToGlobal(row.bottomLeft()).y());
        ChooseAndClose(menu, 0);
        // The copied text is column 0, because the keyboard route presses the first shown column.
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha.txt"));
        QApplication::clipboard()->clear();
    }
}

TEST_F(GridWidget, HeaderAndBorderMenusAndBorderDoubleClick)
{
    FillFiles();
    Show();
    RightClick(grid.HeaderRect(2).center());
    QMenu *menu = Popup();
    ASSERT_NE(menu, nullptr);
    // The header menu lists every column with its caption, whichever header was clicked.
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Name", "Actual Size", "Stored Size", "Ratio"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()); // the first column stays
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    // Choosing the checked Ratio item hides that column.
    ChooseAndClose(menu, 3);
    EXPECT_FALSE(grid.Columns()[3].Visible());

    // A point on the right edge of header 1 counts as that column's border.
    const QPoint border(grid.HeaderRect(1).right(), grid.HeaderRect(1).center().y());
    RightClick(border);
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Largeur Automatique", "Largeur Minimale",
                                            QString::fromUtf8("Largeur Personnalis\u00e9e...")}));
    // The minimum is changed while the menu is open. The action reads MinWidth only when chosen,
    // so 30 applies.
    grid.Columns()[1].SetMinWidth(30);
    ChooseAndClose(menu, 1);
    EXPECT_EQ(grid.Columns()[1].Width(), 30);

    // a double-click on the border fits the column: wider than its caption, narrower
    // than the 300 it was given
    const QPoint nameBorder(grid.HeaderRect(0).right(), grid.HeaderRect(0).center().y());
    // A double-click on the border of column 0 fits that column to its contents.
    QTest::mouseDClick(Area(), Qt::LeftButton, {}, nameBorder);
    const int fitted = grid.Columns()[0].Width();
    EXPECT_GT(fitted, QFontMetrics(grid.font()).horizontalAdvance("gamma \"q\".txt"));
    EXPECT_LT(fitted, 300);
    // events stays empty throughout.
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace qvb
