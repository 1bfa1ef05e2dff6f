// The list grid's accessible table (see CIVirtualGridAccessible.h). Cells are positions
// (row among the visible lines, column among the visible columns in display order):
// every call checks its position against the grid as it is now, so an interface kept by a
// screen reader across a change answers for what is there, or reports itself invalid.
#include "ui/CIVirtualGridAccessible.h"

#include "ui/CIVirtualGrid.h"
#include "ui/CIVirtualGridQt.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <algorithm>
#include <map>
#include <utility>

namespace qvb {

namespace {

class TGridAccessible;

/// One cell of a row, or (row -1) a column's header button.
class TGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TGridCellAccessible(TIVirtualGrid *grid, int row, int column)
        : FGrid(grid)
        , FRow(row)
        , FColumn(column)
    {}

    bool isValid() const override { return Column() != nullptr && (FRow < 0 || Line()); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(FGrid.data());
    }
    QAccessibleInterface *child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface * /*child*/) const override { return -1; }
    QAccessibleInterface *childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const TIVGColumn *column = Column();
        if (column == nullptr || (kind != QAccessible::Name && kind != QAccessible::Value))
            return {};
        if (FRow < 0)
            return kind == QAccessible::Name ? ToQString(FGrid->Model().HeaderText(*column))
                                             : QString();
        const TIVirtualGridLine *line = Line();
        return line ? ToQString(GridCellText(*line, *column)) : QString();
    }
    void setText(QAccessible::Text /*kind*/, const QString & /*text*/) override {}

    QRect rect() const override
    {
        const TIVGColumn *column = Column();
        if (column == nullptr)
            return {};
        const QRect header = FGrid->HeaderRect(column->Index());
        QRect area = header;
        if (FRow >= 0) {
            const QRect row = FGrid->LineRect(*Line());
            if (row.isEmpty())
                return {};
            area = QRect(header.left(), row.top(), header.width(), row.height());
        }
        if (area.isEmpty())
            return {};
        return {FGrid->viewport()->mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::Role role() const override
    {
        return FRow < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = rect().isEmpty();
        if (FRow < 0)
            return state;
        const TIVirtualGridLine *line = Line();
        state.selectable = true;
        state.focusable = true;
        state.multiSelectable = FGrid->Model().HasOption(itvMultiSelect);
        state.selected = line->Selected();
        state.focused = FGrid->hasFocus() && FGrid->Model().SelectedLine() == line;
        state.readOnly = FGrid->Model().ReadOnly;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && FRow >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        const TIVirtualGridLine *line = Line();
        return line != nullptr && line->Selected();
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    TIVGColumn *Column() const
    {
        if (!FGrid)
            return nullptr;
        const std::vector<TIVGColumn *> columns = FGrid->Model().Columns().VisibleInDisplayOrder();
        return FColumn >= 0 && FColumn < static_cast<int>(columns.size())
                   ? columns[static_cast<std::size_t>(FColumn)]
                   : nullptr;
    }
    TIVirtualGridLine *Line() const
    {
        if (!FGrid || FRow < 0)
            return nullptr;
        const std::vector<TIVirtualGridLine *> &rows = FGrid->ShownRows();
        return FRow < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(FRow)]
                                                    : nullptr;
    }

    QPointer<TIVirtualGrid> FGrid;
    int FRow;
    int FColumn;
};

/// The grid: a table of cells, the header's buttons first when the header is shown.
class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TGridAccessible(TIVirtualGrid *grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    {}
    ~TGridAccessible() override { DropCells(); }

    TIVirtualGrid *Grid() const { return static_cast<TIVirtualGrid *>(widget()); }

    /// The interface of a cell (row -1: the header), kept while the grid's content stays.
    QAccessibleInterface *Cell(int row, int column) const
    {
        if (column < 0 || column >= columnCount() || row < -1 || row >= rowCount())
            return nullptr;
        const auto key = std::make_pair(row, column);
        if (const auto known = FCells.find(key); known != FCells.end())
            return QAccessible::accessibleInterface(known->second);
        auto *cell = new TGridCellAccessible(Grid(), row, column);
        FCells[key] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }
    void DropCells()
    {
        for (const auto &[key, id] : FCells)
            QAccessible::deleteAccessibleInterface(id);
        FCells.clear();
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (text.isEmpty() && kind == QAccessible::Name)
            text = ToQString(Grid()->Model().Caption);
        return text;
    }
    int childCount() const override { return HeaderCells() + rowCount() * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0)
            return nullptr;
        if (index < HeaderCells())
            return Cell(-1, index);
        index -= HeaderCells();
        return Cell(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (const auto &[key, id] : FCells) {
            if (QAccessible::accessibleInterface(id) == child)
                return key.first < 0 ? key.second
                                     : HeaderCells() + key.first * columnCount() + key.second;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const TIVirtualGrid::TCellHit hit =
            Grid()->CellAt(Grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        if (hit.Column == nullptr)
            return nullptr;
        const std::vector<TIVGColumn *> columns = Grid()->Model().Columns().VisibleInDisplayOrder();
        const auto column = std::find(columns.begin(), columns.end(), hit.Column);
        if (column == columns.end())
            return nullptr;
        return Cell(hit.Row, static_cast<int>(column - columns.begin()));
    }
    QAccessibleInterface *focusChild() const override
    {
        const int row = SelectedRow();
        return row >= 0 && columnCount() > 0 ? Cell(row, 0) : nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return row < 0 ? nullptr : Cell(row, column);
    }
    int columnCount() const override
    {
        return static_cast<int>(Grid()->Model().Columns().VisibleInDisplayOrder().size());
    }
    int rowCount() const override { return static_cast<int>(Grid()->ShownRows().size()); }
    QString columnDescription(int column) const override
    {
        const std::vector<TIVGColumn *> columns = Grid()->Model().Columns().VisibleInDisplayOrder();
        return column >= 0 && column < static_cast<int>(columns.size())
                   ? ToQString(
                         Grid()->Model().HeaderText(*columns[static_cast<std::size_t>(column)]))
                   : QString();
    }
    QString rowDescription(int /*row*/) const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const std::vector<TIVirtualGridLine *> &lines = Grid()->ShownRows();
        for (std::size_t row = 0; row < lines.size(); ++row) {
            if (lines[row]->Selected())
                rows.append(static_cast<int>(row));
        }
        return rows;
    }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column)
                cells.append(Cell(row, column));
        }
        return cells;
    }
    bool isRowSelected(int row) const override
    {
        const TIVirtualGridLine *line = LineAt(row);
        return line != nullptr && line->Selected();
    }
    bool selectRow(int row) override
    {
        TIVirtualGridLine *line = LineAt(row);
        if (line == nullptr)
            return false;
        Grid()->Model().SetSelectedLine(line);
        return true;
    }
    bool unselectRow(int row) override
    {
        TIVirtualGridLine *line = LineAt(row);
        if (line == nullptr)
            return false;
        if (Grid()->Model().SelectedLine() == line)
            Grid()->Model().SetSelectedLine(nullptr);
        else
            line->SetSelected(false);
        return true;
    }
    // whole rows are selected, never columns
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int /*column*/) const override { return false; }
    bool selectColumn(int /*column*/) override { return false; }
    bool unselectColumn(int /*column*/) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent * /*event*/) override { DropCells(); }

    int SelectedRow() const
    {
        const TIVirtualGridLine *selected = Grid()->Model().SelectedLine();
        const std::vector<TIVirtualGridLine *> &lines = Grid()->ShownRows();
        for (std::size_t row = 0; row < lines.size(); ++row) {
            if (lines[row] == selected)
                return static_cast<int>(row);
        }
        return -1;
    }

private:
    int HeaderCells() const { return Grid()->Model().HeaderVisible ? columnCount() : 0; }
    TIVirtualGridLine *LineAt(int row) const
    {
        const std::vector<TIVirtualGridLine *> &lines = Grid()->ShownRows();
        return row >= 0 && row < static_cast<int>(lines.size())
                   ? lines[static_cast<std::size_t>(row)]
                   : nullptr;
    }

    mutable std::map<std::pair<int, int>, QAccessible::Id> FCells;
};

QList<QAccessibleInterface *> TGridCellAccessible::columnHeaderCells() const
{
    if (!FGrid || !FGrid->Model().HeaderVisible)
        return {};
    auto *table = static_cast<TGridAccessible *>(parent());
    QAccessibleInterface *header = table ? table->Cell(-1, FColumn) : nullptr;
    return header ? QList<QAccessibleInterface *>{header} : QList<QAccessibleInterface *>{};
}

TGridAccessible *GridInterface(TIVirtualGrid &grid)
{
    return static_cast<TGridAccessible *>(QAccessible::queryAccessibleInterface(&grid));
}

} // namespace

QAccessibleInterface *VirtualGridAccessibleFactory(const QString & /*key*/, QObject *object)
{
    auto *grid = qobject_cast<TIVirtualGrid *>(object);
    return grid ? new TGridAccessible(grid) : nullptr;
}

// Both are sent whether or not a screen reader listens now: Qt hands them to the platform's
// bridge, which drops them while no client is registered.
void AnnounceGridReset(TIVirtualGrid &grid)
{
    QAccessibleTableModelChangeEvent change(&grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&change);
}

void AnnounceGridSelection(TIVirtualGrid &grid)
{
    TGridAccessible *table = GridInterface(grid);
    const int row = table ? table->SelectedRow() : -1;
    QAccessibleInterface *cell = row >= 0 ? table->Cell(row, 0) : nullptr;
    if (cell == nullptr) {
        QAccessibleEvent cleared(&grid, QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&cleared);
        return;
    }
    QAccessibleEvent selection(cell, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    if (grid.hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace qvb
