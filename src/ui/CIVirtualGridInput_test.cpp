// Key, mouse and wheel input to the list grid widget, through real events on Qt's
// offscreen platform.
#include "ui/CIVirtualGrid_test.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace qvb {
namespace {

// Return and Enter raise the double-click event only with a selected line; a row double-click
// raises the cell event before the general one, while header buttons and empty space raise
// nothing.
TEST_F(GridWidget, EnterAndRowDoubleClickRaiseOnDblClickHeaderAndEmptySpaceDoNot)
{
    FillFiles();
    Show();
    QTest::keyClick(&grid, Qt::Key_Return); // nothing selected
    EXPECT_TRUE(events.empty());

    QTest::mouseClick(Area(), Qt::LeftButton, {}, CellPoint(1, 0));
    EXPECT_EQ(grid.Model().SelectedIndex(), 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&grid, Qt::Key_Enter);
    EXPECT_EQ(events, (std::vector<std::string>{"dblclick", "dblclick"}));

    events.clear();
    QTest::mouseDClick(Area(), Qt::LeftButton, {}, CellPoint(2, 3));
    EXPECT_EQ(events, (std::vector<std::string>{"celldblclick 2 3", "dblclick"}));

    events.clear();
    QTest::mouseDClick(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    QTest::mouseDClick(Area(), Qt::LeftButton, {}, BelowRowsPoint());
    EXPECT_TRUE(events.empty());
}

// The page size comes from the shown widget's height, so the PageDown and PageUp targets are
// computed rather than fixed.
TEST_F(GridWidget, KeysMoveTheSelectionAndSelectionChangesArePosted)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({u"file" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))});
    Fill(rows);
    Show();
    const int page = grid.Model().PageRows();
    ASSERT_GT(page, 2);

    // With nothing selected, Down picks the first line.
    QTest::keyClick(&grid, Qt::Key_Down); // no selection: the first line
    EXPECT_EQ(grid.Model().SelectedIndex(), 0);
    // The change is counted only once queued events run, not during the key handling.
    EXPECT_EQ(selectionChanges, 0); // posted, not raised inside the change
    QApplication::processEvents();
    EXPECT_EQ(selectionChanges, 1);

    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } steps[] = {
        {Qt::Key_Up, {}, 0},
        {Qt::Key_Down, {}, 1},
        {Qt::Key_PageDown, {}, 1 + page},
        {Qt::Key_PageUp, {}, 1},
        {Qt::Key_End, {}, 39},
        {Qt::Key_Home, {}, 0},
        {Qt::Key_D, Qt::ControlModifier, -1},
    };
    // Each step starts from the previous step's selection: PageDown from 1 lands on 1 + page and
    // PageUp returns to 1; Ctrl+D ends with no selection (-1).
    for (const auto &step : steps) {
        QTest::keyClick(&grid, step.key, step.modifiers);
        EXPECT_EQ(grid.Model().SelectedIndex(), step.expected) << step.key;
    }
    QTest::keyClick(&grid, Qt::Key_End);
    // With 40 lines, showing the last one at the bottom puts the top at 40 - page.
    EXPECT_EQ(grid.Model().TopLineIndex(), 40 - page); // the last line in view
}

TEST_F(GridWidget, HeaderClickSortsSecondReversesAndAMovedPressDoesNot)
{
    FillFiles();
    Show();
    const QPoint name = grid.HeaderRect(0).center();
    QTest::mouseClick(Area(), Qt::LeftButton, {}, name);
    EXPECT_EQ(grid.Model().SortColumn(), 0);
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"alpha.txt", u"beta.txt", u"gamma \"q\".txt"}));
    // A second click on the same header keeps the column and reverses the order.
    QTest::mouseClick(Area(), Qt::LeftButton, {}, name);
    EXPECT_EQ(grid.Model().SortDirection(), sdDescending);
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"gamma \"q\".txt", u"beta.txt", u"alpha.txt"}));

    // released elsewhere: no click
    QTest::mousePress(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    // Moved by one pixel, within the drag threshold, yet IsHeaderClick rejects it, so the sort
    // column stays 0.
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center() + QPoint(1, 0));
    EXPECT_EQ(grid.Model().SortColumn(), 0);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    EXPECT_EQ(grid.Model().SortColumn(), 1);
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"gamma \"q\".txt", u"beta.txt", u"alpha.txt"}));
}

TEST_F(GridWidget, WheelScrollsThreeLinesANotchAndTypeAheadSelects)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10))});
    // The only line starting with "z", so typing "ze" can match just this one, far below the first
    // screen.
    rows[45] = {u"zebra"};
    Fill(rows);
    Show();
    const QPoint at = CellPoint(0, 0);
    QWheelEvent down(at, Area()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Area(), &down);
    // One notch of -120 scrolls three lines down; the scroll bar follows after queued events run.
    EXPECT_EQ(grid.Model().TopLineIndex(), 3);
    QApplication::sendEvent(Area(), &down);
    EXPECT_EQ(grid.Model().TopLineIndex(), 6);
    QApplication::processEvents();
    EXPECT_EQ(grid.verticalScrollBar()->value(), 6);

    QTest::keyClicks(&grid, "ze");
    EXPECT_EQ(grid.Model().SelectedIndex(), 45);
    EXPECT_FALSE(grid.LineRect(grid.Lines()[45]).isEmpty()); // brought into view
}

TEST_F(GridWidget, DraggingAHeaderReordersColumnsButNotTheFirst)
{
    FillFiles();
    Show();
    const QPoint ratio = grid.HeaderRect(3).center();
    const QPoint actualLeft = grid.HeaderRect(1).topLeft() + QPoint(5, 5);
    QTest::mousePress(Area(), Qt::LeftButton, {}, ratio);
    // The first move passes the drag threshold and turns the press into a drag; the second sets
    // the drop position over the left part of Actual Size.
    QTest::mouseMove(Area(), ratio - QPoint(20, 0));
    QTest::mouseMove(Area(), actualLeft);
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, actualLeft);
    std::vector<int> order;
    for (const TIVGColumn *column : grid.Columns().VisibleInDisplayOrder())
        order.push_back(column->Index());
    // Ratio lands before Actual Size, and the drag is not taken as a sort click.
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(grid.Model().SortColumn(), -1); // a drag is no click

    const QPoint name = grid.HeaderRect(0).center();
    // Dragging Name, the first visible column, never starts a drag, so it stays first.
    QTest::mousePress(Area(), Qt::LeftButton, {}, name);
    QTest::mouseMove(Area(), grid.HeaderRect(2).center());
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, grid.HeaderRect(2).center());
    EXPECT_EQ(grid.Columns().VisibleInDisplayOrder().front()->Index(), 0);
}

} // namespace
} // namespace qvb
