// The list grid as assistive technology sees it through QAccessible: a table of the
// visible lines and columns with the header's texts, selection through the table, and
// the focus and selection events a screen reader follows.
#include "ui/CIVirtualGridQt.h"
#include "ui/CIVirtualGrid_test.h"

#include <QAccessible>
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

namespace qvb {
namespace {

struct TSeenEvent
{
    QAccessible::Event type;
    QString text; // the name of the interface the event is about
};
std::vector<TSeenEvent> *gSeen = nullptr;

void RecordEvent(QAccessibleEvent *event)
{
    if (gSeen == nullptr)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    gSeen->push_back({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

class GridAccessible : public GridWidget
{
protected:
    GridAccessible()
    {
        // as when a screen reader listens: Qt passes events on only then
        SetActive(true);
        QAccessible::installUpdateHandler(RecordEvent);
        gSeen = &seen;
    }
    ~GridAccessible() override
    {
        gSeen = nullptr;
        QAccessible::installUpdateHandler(nullptr);
        SetActive(false);
    }
    static void SetActive(bool active)
    {
        QPlatformAccessibility *platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        platform->setActive(active);
    }
    QAccessibleInterface *Table() { return QAccessible::queryAccessibleInterface(&grid); }
    QString CellName(int row, int column)
    {
        QAccessibleInterface *cell = Table()->tableInterface()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
    }
    bool Seen(QAccessible::Event type, const QString &name) const
    {
        for (const TSeenEvent &event : seen) {
            if (event.type == type && event.text == name)
                return true;
        }
        return false;
    }

    std::vector<TSeenEvent> seen;
};

TEST_F(GridAccessible, IsATableOfRowsCellsAndHeader)
{
    grid.Model().Caption = u"Files";
    FillFiles();
    Show();
    QAccessibleInterface *table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Files");
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 3);
    EXPECT_EQ(cells->columnCount(), 4);
    EXPECT_EQ(CellName(0, 0), "beta.txt");
    EXPECT_EQ(CellName(1, 1), "10.0 kB");
    EXPECT_EQ(CellName(2, 3), "100.0 %");
    EXPECT_EQ(cells->columnDescription(2), "Stored Size");
    EXPECT_EQ(cells->cellAt(3, 0), nullptr);
    EXPECT_EQ(cells->cellAt(0, 4), nullptr);

    // the children: the header's buttons, then the cells row by row
    ASSERT_EQ(table->childCount(), 4 + 3 * 4);
    EXPECT_EQ(table->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(table->child(0)->text(QAccessible::Name), "Name");
    QAccessibleInterface *cell = table->child(4 + 4 + 1);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name), "10.0 kB");
    EXPECT_EQ(cell, cells->cellAt(1, 1)); // one interface per cell
    EXPECT_EQ(table->indexOfChild(cell), 9);
    EXPECT_EQ(cell->parent(), table);
    QAccessibleTableCellInterface *position = cell->tableCellInterface();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->rowIndex(), 1);
    EXPECT_EQ(position->columnIndex(), 1);
    ASSERT_EQ(position->columnHeaderCells().size(), 1);
    EXPECT_EQ(position->columnHeaderCells().front()->text(QAccessible::Name), "Actual Size");

    // where a cell is on the screen, and which cell is at a point
    const QPoint point = grid.viewport()->mapToGlobal(CellPoint(1, 1));
    EXPECT_TRUE(cell->rect().contains(point));
    EXPECT_EQ(table->childAt(point.x(), point.y()), cell);
    const QPoint header = grid.viewport()->mapToGlobal(grid.HeaderRect(3).center());
    EXPECT_EQ(table->childAt(header.x(), header.y()), table->child(3));
}

TEST_F(GridAccessible, FollowsHiddenLinesColumnsOrderAndDrawnTexts)
{
    FillFiles();
    grid.Lines()[0].SetVisible(false);
    grid.Columns()[2].SetVisible(false);
    grid.Columns()[3].SetOnCellNeedText([](const TIVirtualGridLine &line, int) {
        return u"ratio of " + std::u16string(line.GetCellCaption(0));
    });
    Show();
    QAccessibleTableInterface *cells = Table()->tableInterface();
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(CellName(0, 0), "alpha.txt");
    EXPECT_EQ(cells->columnDescription(2), "Ratio");
    EXPECT_EQ(CellName(1, 2), "ratio of gamma \"q\".txt");

    // a cell kept across a change answers for its position as the grid is now
    QAccessibleInterface *kept = cells->cellAt(1, 0);
    grid.Model().Clear();
    QApplication::processEvents();
    EXPECT_EQ(cells->rowCount(), 0);
    EXPECT_TRUE(Seen(QAccessible::TableModelChanged, QString()) ||
                Seen(QAccessible::TableModelChanged, Table()->text(QAccessible::Name)));
    kept = cells->cellAt(1, 0);
    EXPECT_EQ(kept, nullptr);
}

TEST_F(GridAccessible, SelectionThroughTheTableAndItsEvents)
{
    FillFiles();
    Show();
    grid.setFocus();
    QApplication::processEvents();
    QAccessibleTableInterface *cells = Table()->tableInterface();
    EXPECT_EQ(cells->selectedRowCount(), 0);

    // a screen reader selects a row
    ASSERT_TRUE(cells->selectRow(2));
    QApplication::processEvents();
    EXPECT_EQ(grid.Model().SelectedIndex(), 2);
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
    EXPECT_TRUE(cells->isRowSelected(2));
    EXPECT_EQ(cells->selectedCellCount(), 4);
    QAccessibleInterface *cell = cells->cellAt(2, 0);
    EXPECT_TRUE(cell->state().selected);
    EXPECT_FALSE(cells->cellAt(1, 0)->state().selected);
    EXPECT_TRUE(Seen(QAccessible::Selection, "gamma \"q\".txt"));

    // the keyboard moves the selection: the new cell is announced as selected and focused
    seen.clear();
    QTest::keyClick(&grid, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(grid.Model().SelectedIndex(), 1);
    EXPECT_TRUE(Seen(QAccessible::Selection, "alpha.txt"));
    EXPECT_TRUE(Seen(QAccessible::Focus, "alpha.txt"));
    EXPECT_EQ(Table()->focusChild(), cells->cellAt(1, 0));
    EXPECT_TRUE(cells->cellAt(1, 0)->state().focused);

    ASSERT_TRUE(cells->unselectRow(1));
    QApplication::processEvents();
    EXPECT_EQ(grid.Model().SelectedIndex(), -1);
    EXPECT_EQ(cells->selectedRowCount(), 0);
    EXPECT_FALSE(cells->selectRow(7));
}

} // namespace
} // namespace qvb
