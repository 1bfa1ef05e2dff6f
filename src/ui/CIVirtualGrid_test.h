// The list grid widget's test fixture: the grid set up as the explorer's file list, with
// helpers that drive it through real events on Qt's offscreen platform. Shared by
// CIVirtualGrid_test.cpp and the Paint, Input and Menus tests beside it.
#pragma once

#include "ui/CIVirtualGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvb {

inline constexpr TColor kSizeColumnColor = 0xFAFAFA;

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
            names.emplace_back(line->GetCellCaption(0));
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

} // namespace qvb
