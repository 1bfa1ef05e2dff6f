// The list grid widget driven through real key, mouse, wheel and menu events on Qt's
// offscreen platform.
#include "ui/CIVirtualGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvb {
namespace {

constexpr TColor kSizeColumnColor = 0xFAFAFA;

// The grid set up as the explorer's file list, with a few lines.
class GridWidget : public ::testing::Test
{
protected:
    GridWidget()
    {
        const struct
        {
            const char16_t *caption;
            int width;
            TAlignment alignment;
        } columns[] = {{u"Name", 300, taLeftJustify},
                       {u"Actual Size", 90, taRightJustify},
                       {u"Stored Size", 90, taRightJustify},
                       {u"Ratio", 100, taRightJustify}};
        for (const auto &c : columns) {
            TIVGColumn &column = grid.Columns().Add();
            column.SetCaption(c.caption);
            column.SetWidth(c.width);
            column.SetAlignment(c.alignment);
            if (column.Index() > 0)
                column.SetColor(kSizeColumnColor);
        }
        grid.Model().HeaderHeight = 21;
        grid.Model().RowHeight = 21;
        grid.Model().SetOptions(grid.Model().Options() & ~itvGridLines);
        grid.Model().OnDblClick = [this] { events.push_back("dblclick"); };
        grid.Model().OnCellDblClick = [this](int line, int column) {
            events.push_back("celldblclick " + std::to_string(line) + " " + std::to_string(column));
        };
        grid.Model().OnSelectionChanged = [this] { ++selectionChanges; };
        grid.resize(640, 240);
    }

    void Fill(const std::vector<std::vector<std::u16string>> &rows)
    {
        grid.Model().BeginUpdate();
        for (const auto &cells : rows) {
            TIVirtualGridLine &line = grid.Lines().Add();
            for (std::size_t i = 0; i < cells.size(); ++i)
                line.SetCellCaption(static_cast<int>(i), cells[i]);
        }
        grid.Model().EndUpdate();
    }
    void FillFiles()
    {
        Fill({{u"beta.txt", u"2.0 kB", u"1.0 kB", u"50.0 %"},
              {u"alpha.txt", u"10.0 kB", u"9.0 kB", u"90.0 %"},
              {u"gamma \"q\".txt", u"1.0 kB", u"1.0 kB", u"100.0 %"}});
    }
    void Show()
    {
        grid.show();
        QApplication::processEvents();
    }
    QWidget *Area() { return grid.viewport(); }
    QPoint CellPoint(int lineIndex, int column)
    {
        const QRect row = grid.LineRect(grid.Lines()[lineIndex]);
        return {grid.HeaderRect(column).center().x(), row.center().y()};
    }
    QPoint BelowRowsPoint()
    {
        const QRect last = grid.LineRect(*grid.Lines().Last());
        return {grid.HeaderRect(0).center().x(), last.bottom() + grid.RowPixels()};
    }
    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (const TIVirtualGridLine *line = grid.Model().Lines().First(); line;
             line = line->NextLine())
            names.push_back(line->GetCellCaption(0));
        return names;
    }
    void RightClick(QPoint point)
    {
        QTest::mousePress(Area(), Qt::RightButton, {}, point);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, Area()->mapToGlobal(point));
        QApplication::sendEvent(Area(), &menuEvent);
        QTest::mouseRelease(Area(), Qt::RightButton, {}, point);
    }
    // The item texts of a menu, separators left out.
    QStringList MenuTexts(QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }
    static QMenu *Popup() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
    static void ChooseAndClose(QMenu *menu, int item)
    {
        menu->actions().at(item)->trigger();
        menu->close();
        QApplication::processEvents();
    }

    TIVirtualGrid grid;
    std::vector<std::string> events;
    int selectionChanges = 0;
};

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

TEST_F(GridWidget, KeysMoveTheSelectionAndSelectionChangesArePosted)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({u"file" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))});
    Fill(rows);
    Show();
    const int page = grid.Model().PageRows();
    ASSERT_GT(page, 2);

    QTest::keyClick(&grid, Qt::Key_Down); // no selection: the first line
    EXPECT_EQ(grid.Model().SelectedIndex(), 0);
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
    for (const auto &step : steps) {
        QTest::keyClick(&grid, step.key, step.modifiers);
        EXPECT_EQ(grid.Model().SelectedIndex(), step.expected) << step.key;
    }
    QTest::keyClick(&grid, Qt::Key_End);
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
    QTest::mouseClick(Area(), Qt::LeftButton, {}, name);
    EXPECT_EQ(grid.Model().SortDirection(), sdDescending);
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"gamma \"q\".txt", u"beta.txt", u"alpha.txt"}));

    // released elsewhere: no click
    QTest::mousePress(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center() + QPoint(1, 0));
    EXPECT_EQ(grid.Model().SortColumn(), 0);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    EXPECT_EQ(grid.Model().SortColumn(), 1);
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"gamma \"q\".txt", u"beta.txt", u"alpha.txt"}));
}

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
    ChooseAndClose(menu, 1);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "\"gamma \"\"q\"\".txt\"\t\"1.0 kB\"\t\"1.0 kB\"\t\"100.0 %\"");
}

TEST_F(GridWidget, HeaderAndBorderMenusAndBorderDoubleClick)
{
    FillFiles();
    Show();
    RightClick(grid.HeaderRect(2).center());
    QMenu *menu = Popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Name", "Actual Size", "Stored Size", "Ratio"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()); // the first column stays
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    ChooseAndClose(menu, 3);
    EXPECT_FALSE(grid.Columns()[3].Visible());

    const QPoint border(grid.HeaderRect(1).right(), grid.HeaderRect(1).center().y());
    RightClick(border);
    menu = Popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Largeur Automatique", "Largeur Minimale",
                                            QString::fromUtf8("Largeur Personnalis\u00e9e...")}));
    grid.Columns()[1].SetMinWidth(30);
    ChooseAndClose(menu, 1);
    EXPECT_EQ(grid.Columns()[1].Width(), 30);

    // a double-click on the border fits the column: wider than its caption, narrower
    // than the 300 it was given
    const QPoint nameBorder(grid.HeaderRect(0).right(), grid.HeaderRect(0).center().y());
    QTest::mouseDClick(Area(), Qt::LeftButton, {}, nameBorder);
    const int fitted = grid.Columns()[0].Width();
    EXPECT_GT(fitted, QFontMetrics(grid.font()).horizontalAdvance("gamma \"q\".txt"));
    EXPECT_LT(fitted, 300);
    EXPECT_TRUE(events.empty());
}

TEST_F(GridWidget, WheelScrollsThreeLinesANotchAndTypeAheadSelects)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10))});
    rows[45] = {u"zebra"};
    Fill(rows);
    Show();
    const QPoint at = CellPoint(0, 0);
    QWheelEvent down(at, Area()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Area(), &down);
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
    QTest::mouseMove(Area(), ratio - QPoint(20, 0));
    QTest::mouseMove(Area(), actualLeft);
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, actualLeft);
    std::vector<int> order;
    for (const TIVGColumn *column : grid.Columns().VisibleInDisplayOrder())
        order.push_back(column->Index());
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(grid.Model().SortColumn(), -1); // a drag is no click

    const QPoint name = grid.HeaderRect(0).center();
    QTest::mousePress(Area(), Qt::LeftButton, {}, name);
    QTest::mouseMove(Area(), grid.HeaderRect(2).center());
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, grid.HeaderRect(2).center());
    EXPECT_EQ(grid.Columns().VisibleInDisplayOrder().front()->Index(), 0);
}

TEST_F(GridWidget, PaintsColumnColoursBelowTheLinesSelectionAndSortTint)
{
    FillFiles();
    Show();
    QTest::mouseClick(Area(), Qt::LeftButton, {}, CellPoint(0, 0));
    const auto pixel = [this](QPoint point) {
        const QImage image = Area()->grab().toImage();
        const QColor color = image.pixelColor(point);
        return RGBColor(color.red(), color.green(), color.blue());
    };
    const QPalette palette = grid.palette();
    const auto color = [&](QPalette::ColorRole role) {
        const QColor c = palette.color(QPalette::Active, role);
        return RGBColor(c.red(), c.green(), c.blue());
    };
    const TColor base = color(QPalette::Base);
    const QPoint belowSizes =
        BelowRowsPoint() +
        QPoint(grid.HeaderRect(1).center().x() - grid.HeaderRect(0).center().x(), grid.RowPixels());
    // the right end of the name cell holds no text
    const auto nameBlank = [&](int line) {
        return QPoint(grid.HeaderRect(0).right() - 10, CellPoint(line, 0).y());
    };
    EXPECT_EQ(pixel(belowSizes), kSizeColumnColor); // empty rows keep column colours
    EXPECT_EQ(pixel(nameBlank(1)), base);
    const TColor selection = pixel(nameBlank(0));
    EXPECT_TRUE(selection == color(QPalette::Highlight) ||
                selection == MixColors(color(QPalette::Highlight), base, 0.75))
        << std::hex << selection;

    QTest::mouseClick(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    EXPECT_EQ(pixel(belowSizes), MixColors(kSizeColumnColor, color(QPalette::Link), 0.03));
}

TEST_F(GridWidget, HiddenLinesTakeNoRow)
{
    FillFiles();
    grid.Lines()[0].SetVisible(false);
    Show();
    EXPECT_TRUE(grid.LineRect(grid.Lines()[0]).isEmpty());
    const QPoint firstRow(grid.HeaderRect(0).center().x(),
                          grid.HeaderPixels() + grid.RowPixels() / 2);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(grid.Model().SelectedIndex(), 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Model().SelectedIndex(), 2);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, firstRow + QPoint(0, 2 * grid.RowPixels()));
    EXPECT_EQ(grid.Model().SelectedIndex(), -1); // below the two rows shown
}

TEST_F(GridWidget, OnlyTheRowsInViewAreDrawn)
{
    // a caption source that counts what painting asks for
    int asked = 0;
    grid.Columns().Add().SetOnCellNeedText([&asked](const TIVirtualGridLine &, int) {
        ++asked;
        return std::u16string(u"x");
    });
    grid.Lines().SetCount(100000);
    Show();
    asked = 0;
    Area()->grab();
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, grid.Model().PageRows() + 1);
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
