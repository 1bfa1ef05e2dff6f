#include "services/UMultiLang.h"
#include "ui/CIVirtualGridModel.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

struct TRecordingView : IVirtualGridView
{
    void GridChanged(bool structure) override { (structure ? structureChanges : repaints)++; }
    void PostSelectionChanged() override { ++posts; }
    int structureChanges = 0;
    int repaints = 0;
    int posts = 0;
};

// A grid shaped like the main window's file list: name, actual size, stored size, ratio.
class GridModel : public ::testing::Test
{
protected:
    GridModel()
    {
        for (const char16_t *caption : {u"Name", u"Actual Size", u"Stored Size", u"Ratio"})
            grid.Columns().Add().SetCaption(caption);
    }
    TIVirtualGridLine &AddLine(std::u16string_view name, std::u16string_view size = u"")
    {
        TIVirtualGridLine &line = grid.Lines().Add();
        line.SetTag(grid.RowCount() - 1);
        line.SetCellCaption(0, name);
        line.SetCellCaption(1, size);
        return line;
    }
    std::vector<std::int64_t> Tags() const
    {
        std::vector<std::int64_t> tags;
        for (const TIVirtualGridLine *line = grid.Lines().First(); line; line = line->NextLine())
            tags.push_back(line->Tag());
        return tags;
    }
    TIVirtualGridLine &Line(int index) { return grid.Lines()[index]; }

    TRecordingView view;
    TIVirtualGridModel grid{&view};
};

TEST_F(GridModel, SizeColumnSortsByNumberAndKeepsTiesBothWays)
{
    AddLine(u"a", u"10.0 kB");
    AddLine(u"b", u"9.5 kB");
    AddLine(u"c", u"512 B");
    AddLine(u"d", u"9.5 kB");
    AddLine(u"e", u"1.0 MB");
    EXPECT_TRUE(grid.HeaderClick(1));
    EXPECT_EQ(grid.SortDirection(), sdAscending);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{4, 1, 3, 0, 2}));
    EXPECT_TRUE(grid.HeaderClick(1)); // same column: reversed
    EXPECT_EQ(grid.SortDirection(), sdDescending);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{2, 0, 1, 3, 4}));
    // sorting by name then by size leaves equal sizes in name order, in both directions
    grid.Lines().Exchange(Line(2), Line(3)); // equal sizes now d, b
    EXPECT_TRUE(grid.HeaderClick(1));
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{4, 3, 1, 0, 2}));
    EXPECT_EQ(grid.SortColumn(), 1);
    // links and cached indexes follow the new order
    for (int i = 0; i < grid.RowCount(); ++i)
        EXPECT_EQ(Line(i).Index(), i);
    EXPECT_EQ(Line(4).NextLine(), nullptr);
    EXPECT_EQ(Line(1).PrevLine(), &Line(0));
}

TEST_F(GridModel, HeaderClickDirectionAndNoSort)
{
    AddLine(u"b");
    AddLine(u"a");
    grid.Columns()[2].SetDefaultSortDirection(sdDescending);
    grid.Columns()[3].SetSortKind(iskNoSort);
    EXPECT_FALSE(grid.HeaderClick(3));
    EXPECT_FALSE(grid.HeaderClick(9));
    EXPECT_EQ(grid.SortColumn(), -1);
    EXPECT_TRUE(grid.HeaderClick(2));
    EXPECT_EQ(grid.SortDirection(), sdDescending); // the column's default on a new column
    EXPECT_TRUE(grid.HeaderClick(0));
    EXPECT_EQ(grid.SortDirection(), sdAscending);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{1, 0}));

    // refilling keeps insertion order and the last sort; the next click reverses it
    grid.BeginUpdate();
    grid.Clear();
    AddLine(u"x");
    AddLine(u"y");
    grid.EndUpdate();
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(grid.SortColumn(), 0);
    EXPECT_TRUE(grid.HeaderClick(0));
    EXPECT_EQ(grid.SortDirection(), sdDescending);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{1, 0}));
}

TEST_F(GridModel, SortingMissingCellsKeepsOrderAndTopRow)
{
    for (const char16_t *name : {u"e", u"d", u"c", u"b", u"a"})
        AddLine(name);
    grid.SetTopLine(&Line(2));
    grid.HeaderClick(2); // no line has a cell there
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    int beforeSort = 0;
    grid.Columns()[0].SetOnBeforeSort(
        [&](TIVGColumn &column) { beforeSort += column.Index() + 1; });
    grid.HeaderClick(0);
    EXPECT_EQ(beforeSort, 1);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(grid.TopLineIndex(), 2); // the same row stays on top, not the same line
    EXPECT_EQ(grid.TopLine()->Tag(), 2);
    grid.SetTopLine(&Line(3));
    grid.HeaderClick(0);
    EXPECT_EQ(grid.TopLineIndex(), 3);
    EXPECT_EQ(grid.TopLine()->Tag(), 3);
}

TEST_F(GridModel, ChangingSortKindOfSortedColumnSortsAgain)
{
    AddLine(u"x", u"2");
    AddLine(u"y", u"10");
    AddLine(u"z", u"1");
    grid.HeaderClick(1);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{2, 0, 1}));
    grid.Columns()[1].SetSortKind(iskText); // "1" < "10" < "2" as text
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{2, 1, 0}));
    grid.Columns()[1].SetOnCellCompare([](const TIVirtualGridLine &a, const TIVirtualGridLine &b,
                                          int) { return static_cast<int>(b.Tag() - a.Tag()); });
    EXPECT_EQ(grid.Columns()[1].SortKind(), iskCustom);
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{2, 1, 0}));
    grid.Columns()[0].SetSortKind(iskTag); // not the sorted column: no sort
    EXPECT_EQ(Tags(), (std::vector<std::int64_t>{2, 1, 0}));
}

TEST_F(GridModel, SelectionIsPostedAndRequestsInsideTheHandlerWait)
{
    AddLine(u"a");
    AddLine(u"b");
    AddLine(u"c");
    std::vector<int> seen;
    grid.OnSelectionChanged = [&] {
        seen.push_back(grid.SelectedIndex());
        if (grid.SelectedIndex() == 0) {
            grid.SetSelectedLine(&Line(2));
            EXPECT_EQ(grid.SelectedIndex(), 0); // not inside the handler
        }
    };
    grid.SetSelectedLine(&Line(1));
    grid.SetSelectedLine(&Line(0));
    EXPECT_TRUE(seen.empty()); // handlers never run inside the change
    EXPECT_EQ(view.posts, 1);  // one pending notification
    grid.DeliverSelectionChanged();
    EXPECT_EQ(seen, (std::vector<int>{0}));
    EXPECT_EQ(grid.SelectedIndex(), 2);
    EXPECT_EQ(grid.Lines().SelectedCount(), 1);
    EXPECT_EQ(view.posts, 2);
    grid.DeliverSelectionChanged();
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));

    grid.SetSelectedIndex(7);
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    TIVirtualGridLines other;
    grid.SetSelectedLine(&other.Add());
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    grid.SetTopLine(other.First());
    EXPECT_EQ(grid.TopLine(), nullptr);
}

TEST_F(GridModel, PendingSelectionOfARemovedLineSelectsNone)
{
    AddLine(u"a");
    AddLine(u"b");
    grid.OnSelectionChanged = [&] {
        if (grid.SelectedIndex() == 0) {
            grid.SetSelectedLine(&Line(1));
            grid.SetRowCount(1); // the requested line goes away
        }
    };
    grid.SetSelectedLine(&Line(0));
    grid.DeliverSelectionChanged();
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    EXPECT_EQ(grid.Lines().SelectedCount(), 0);
}

TEST(GridView, TopRowToShowTable)
{
    struct
    {
        int top, pageRows, row, count, expected;
    } const cases[] = {
        {3, 10, 5, 8, 0},                  // fewer lines than page rows
        {5, 4, 2, 20, 2},                  // above the top
        {5, 4, 9, 20, 6},                  // below the last fully shown row
        {5, 4, 8, 20, 5},                  // already the last fully shown row
        {5, 4, 5, 20, 5}, {3, 0, 1, 1, 3}, // fewer than 2 lines: nothing moves
        {0, 0, 7, 20, 7},                  // no whole row: the line itself on top
    };
    for (const auto &c : cases)
        EXPECT_EQ(TopRowToShow(c.top, c.pageRows, c.row, c.count), c.expected)
            << c.top << " " << c.pageRows << " " << c.row << " " << c.count;
    EXPECT_EQ(PageRowCount(200, 21, 0, 21), 8);
    EXPECT_EQ(PageRowCount(200, 21, 17, 21), 7);
    EXPECT_EQ(PageRowCount(10, 21, 0, 21), 0);
    EXPECT_TRUE(IsHeaderClick(5, 5, 1000, 5, 5, 1250));
    EXPECT_FALSE(IsHeaderClick(5, 5, 1000, 5, 5, 1251));
    EXPECT_FALSE(IsHeaderClick(5, 5, 1000, 6, 5, 1001));
}

TEST_F(GridModel, KeyboardMovesAndScrolls)
{
    for (int i = 0; i < 10; ++i)
        AddLine(u"line");
    grid.SetPageRows(3);
    int doubleClicks = 0;
    EXPECT_FALSE(grid.KeyDown(TGridKey::gkEnter, 0)); // nothing selected, no handler
    grid.OnDblClick = [&] { ++doubleClicks; };
    EXPECT_FALSE(grid.KeyDown(TGridKey::gkEnter, 0));
    grid.KeyDown(TGridKey::gkDown, 0);
    EXPECT_EQ(grid.SelectedIndex(), 0); // no selection: the first line
    grid.KeyDown(TGridKey::gkUp, 0);
    EXPECT_EQ(grid.SelectedIndex(), 0); // Up at the first line stays
    grid.KeyDown(TGridKey::gkPageDown, 0);
    EXPECT_EQ(grid.SelectedIndex(), 3);
    EXPECT_EQ(grid.TopLineIndex(), 1); // the line is the last fully shown row
    grid.KeyDown(TGridKey::gkEnd, 0);
    EXPECT_EQ(grid.SelectedIndex(), 9);
    EXPECT_EQ(grid.TopLineIndex(), 7);
    grid.KeyDown(TGridKey::gkPageDown, 0);
    EXPECT_EQ(grid.SelectedIndex(), 9);
    Line(8).SetVisible(false);
    grid.KeyDown(TGridKey::gkUp, 0); // hidden lines are skipped
    EXPECT_EQ(grid.SelectedIndex(), 7);
    grid.KeyDown(TGridKey::gkHome, 0);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(grid.TopLineIndex(), 0);
    EXPECT_TRUE(grid.KeyDown(TGridKey::gkEnter, 0));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(grid.KeyDown(TGridKey::gkA, gsCtrl)); // single selection
    EXPECT_FALSE(grid.KeyDown(TGridKey::gkX, gsCtrl)); // no itvCut
    EXPECT_EQ(grid.Lines().SelectedCount(), 1);
}

TEST_F(GridModel, MultiSelectionKeysAndClicks)
{
    grid.SetOptions(grid.Options() | itvMultiSelect | itvCut);
    for (int i = 0; i < 6; ++i)
        AddLine(u"n");
    grid.LeftPress(&Line(1), 0, 0);
    grid.KeyDown(TGridKey::gkDown, gsShift);
    grid.KeyDown(TGridKey::gkDown, gsShift);
    EXPECT_EQ(grid.Lines().SelectedCount(), 3);
    EXPECT_EQ(grid.SelectedIndex(), 3);
    grid.LeftPress(&Line(0), 0, gsShift); // extends from the anchor, line 1
    EXPECT_EQ(grid.Lines().SelectedCount(), 2);
    EXPECT_TRUE(Line(0).Selected() && Line(1).Selected() && !Line(2).Selected());
    grid.LeftPress(&Line(4), 0, gsCtrl);
    EXPECT_EQ(grid.Lines().SelectedCount(), 3);
    grid.LeftPress(&Line(4), 0, gsCtrl); // toggled off again
    EXPECT_FALSE(Line(4).Selected());
    EXPECT_NE(grid.SelectedLine(), nullptr);
    int cuts = 0;
    grid.OnAfterCutAction = [&] { ++cuts; };
    EXPECT_TRUE(grid.KeyDown(TGridKey::gkDelete, gsShift));
    EXPECT_TRUE(Line(0).Cut() && !Line(2).Cut());
    EXPECT_EQ(cuts, 1);
    EXPECT_TRUE(grid.KeyDown(TGridKey::gkA, gsCtrl));
    EXPECT_EQ(grid.Lines().SelectedCount(), 6);
    EXPECT_TRUE(grid.KeyDown(TGridKey::gkD, gsCtrl));
    EXPECT_EQ(grid.Lines().SelectedCount(), 0);
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    EXPECT_FALSE(Line(0).Cut()); // Ctrl+D clears cut marks with itvCut
    grid.LeftPress(&Line(2), 0, 0);
    grid.LeftPress(nullptr, -1, 0); // the empty area below the rows
    EXPECT_EQ(grid.SelectedLine(), nullptr);
}

TEST_F(GridModel, TypeAheadWalk)
{
    AddLine(u"a");
    AddLine(u"b1");
    AddLine(u"b2");
    grid.SetSelectedLine(&Line(0));
    grid.TypeAhead(u'b', 10000);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    grid.TypeAhead(u'B', 11000); // "bB": score 1 on both b lines, so it moves on
    EXPECT_EQ(grid.SearchText(), u"bB");
    EXPECT_EQ(grid.SelectedIndex(), 2);
    grid.TypeAhead(u'b', 12251); // after a longer pause: a new search from b2
    EXPECT_EQ(grid.SearchText(), u"b");
    EXPECT_EQ(grid.SelectedIndex(), 1);
    grid.TypeAhead(u'1', 13000); // "b1" scores 2 on b1, the start: it stays
    EXPECT_EQ(grid.SelectedIndex(), 1);
    grid.TypeAhead(u'z', 20000); // no match: the selection stays
    EXPECT_EQ(grid.SelectedIndex(), 1);

    grid.SetSelectedLine(nullptr);
    grid.TypeAhead(u'q', 30000); // no selection: the first line even without a match
    EXPECT_EQ(grid.SelectedIndex(), 0);
}

TEST_F(GridModel, TypeAheadSearchesTheSortedColumn)
{
    AddLine(u"zeta", u"apple");
    AddLine(u"alpha", u"pear");
    grid.HeaderClick(1);
    grid.HeaderClick(1); // descending: pear, apple
    grid.SetSelectedLine(nullptr);
    grid.TypeAhead(u'a', 0);
    EXPECT_EQ(grid.SelectedLine()->GetCellCaption(1), u"apple");
    grid.HeaderClick(0);
    grid.TypeAhead(u'z', 5000);
    EXPECT_EQ(grid.SelectedLine()->GetCellCaption(0), u"zeta");
}

TEST_F(GridModel, CopyTexts)
{
    TIVirtualGridLine &quoted = AddLine(u"say \"cheese\".txt", u"1.5 kB");
    quoted.SetCellCaption(3, u"36.6 %");
    AddLine(u"other", u"2 B");
    AddLine(u"third");
    EXPECT_FALSE(grid.CanCopyCell());
    grid.RightPress(&quoted, 0);
    EXPECT_TRUE(grid.CanCopyCell() && grid.CanCopyLines());
    EXPECT_EQ(grid.CopyCellText(), u"say \"cheese\".txt");
    EXPECT_EQ(grid.CopyLinesText(), u"\"say \"\"cheese\"\".txt\"\t\"1.5 kB\"\t\"\"\t\"36.6 %\"");
    grid.RightPress(&quoted, -1); // right of the last column
    EXPECT_EQ(grid.CopyCellText(), u"");
    EXPECT_FALSE(grid.CanCopyLines());

    grid.SetOptions(grid.Options() | itvMultiSelect);
    grid.LeftPress(&Line(2), 2, 0);
    grid.LeftPress(&Line(1), 2, gsCtrl);
    grid.Columns()[2].SetVisible(false);
    grid.Columns()[3].SetVisible(false);
    EXPECT_EQ(grid.CopyLinesText(), u"\"other\"\t\"2 B\"\r\n\"third\"\t\"\"");
    EXPECT_EQ(grid.CopyCellText(), u""); // the focused line has no cell in column 2
}

TEST_F(GridModel, CellEventsAndDoubleClick)
{
    AddLine(u"a");
    AddLine(u"b");
    std::vector<std::pair<int, int>> clicks;
    std::vector<std::pair<int, int>> doubleClicks;
    int platformDoubleClicks = 0;
    grid.OnCellClick = [&](int line, int column) { clicks.emplace_back(line, column); };
    grid.OnCellDblClick = [&](int line, int column) { doubleClicks.emplace_back(line, column); };
    grid.OnDblClick = [&] { ++platformDoubleClicks; };
    grid.LeftPress(&Line(1), 2, 0);
    grid.LeftPress(&Line(0), -1, 0); // right of the columns: no cell click
    grid.DoubleClickRow(Line(1), 3);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(doubleClicks, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(platformDoubleClicks, 1);
    EXPECT_EQ(grid.MouseColumn(), -1);
}

TEST(GridMenus, CopyMenuTextsFollowTheReferenceLanguage)
{
    EXPECT_EQ(CopyCellMenuText(ReferenceLanguage()), u"Copier la cellule");
    EXPECT_EQ(CopyLinesMenuText(ReferenceLanguage(), 1), u"Copier la ligne");
    EXPECT_EQ(CopyLinesMenuText(ReferenceLanguage(), 2), u"Copier les lignes");
    EXPECT_EQ(CopyCellMenuText(1033), u"Copy cell to clipboard");
    EXPECT_EQ(CopyLinesMenuText(2057, 1), u"Copy line to clipboard");
    EXPECT_EQ(CopyLinesMenuText(1033, 3), u"Copy lines to clipboard");
}

TEST_F(GridModel, ColumnsLayoutAndAutoWidth)
{
    TIVGColumns &columns = grid.Columns();
    EXPECT_EQ(columns[1].Width(), 100);
    EXPECT_EQ(columns[1].Rank(), 2);
    EXPECT_EQ(columns[1].SortKind(), iskSmartText);
    EXPECT_TRUE(columns[1].ReadOnly());
    EXPECT_EQ(columns[1].Color(), clNone);
    EXPECT_EQ(columns.ColumnIndexAt(0), 0);
    EXPECT_EQ(columns.ColumnIndexAt(150), 1);
    EXPECT_EQ(columns.ColumnIndexAt(400), -1);
    EXPECT_EQ(columns.LandingColumn(120), &columns[1]); // middle of column 1 is at 150
    EXPECT_EQ(columns.LandingColumn(160), &columns[2]);
    EXPECT_EQ(columns.LandingColumn(-50), &columns[1]); // never before the first column
    EXPECT_EQ(columns.LandingColumn(351), nullptr);
    columns.MoveColumn(columns[3], &columns[1]); // ratio before actual size
    std::vector<int> order;
    for (const TIVGColumn *column : columns.VisibleInDisplayOrder())
        order.push_back(column->Index());
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2}));
    columns.MoveColumn(columns[0], nullptr); // the first column stays first
    columns.MoveColumn(columns[3], nullptr);
    EXPECT_EQ(columns.VisibleInDisplayOrder().back(), &columns[3]);
    EXPECT_EQ(columns.VisibleInDisplayOrder().front(), &columns[0]);

    AddLine(u"a much longer name", u"1 B");
    AddLine(u"hidden and longest of all", u"1 B").SetVisible(false);
    const auto width = [](std::u16string_view text) { return static_cast<int>(text.size()) * 6; };
    // 18 characters * 6 + 7, images 16 + 4, indent base 4
    EXPECT_EQ(grid.AutoColumnWidth(columns[0], width, 16, 0), 108 + 7 + 20 + 4);
    columns[1].SetMinWidth(90);
    EXPECT_EQ(grid.AutoColumnWidth(columns[1], width, 16, 0), 90);
    columns[1].SetMinWidth(0);
    EXPECT_EQ(grid.AutoColumnWidth(columns[1], width, 16, 0), 11 * 6); // "Actual Size"
}

TEST_F(GridModel, CellColoursFollowSelectionFocusColumnSortAndCut)
{
    constexpr TColor kLight = 0xFAFAFA;
    for (int i = 1; i < 4; ++i)
        grid.Columns()[i].SetColor(kLight);
    TIVirtualGridLine &plain = AddLine(u"a", u"1 B");
    TIVirtualGridLine &chosen = AddLine(u"b", u"2 B");
    grid.SetSelectedLine(&chosen);
    const TGridColors colors;
    const TColor unfocusedSelection = MixColors(colors.Highlight, colors.Window, 0.75);
    const auto back = [&](const TIVirtualGridLine *line, int column, int row, bool focused) {
        return grid.CellColors(line, grid.Columns()[column], row, focused, colors).Back;
    };
    const auto text = [&](const TIVirtualGridLine *line, int column, bool focused) {
        return grid.CellColors(line, grid.Columns()[column], 0, focused, colors).Text;
    };

    EXPECT_EQ(back(&plain, 0, 0, true), colors.Window);
    EXPECT_EQ(back(&plain, 1, 0, true), kLight);
    EXPECT_EQ(back(nullptr, 2, 7, true), kLight); // empty rows keep the column colour
    EXPECT_EQ(back(&chosen, 1, 1, true), colors.Highlight);
    EXPECT_EQ(back(&chosen, 1, 1, false), unfocusedSelection);
    EXPECT_EQ(text(&chosen, 1, true), colors.HighlightText);
    EXPECT_EQ(text(&chosen, 1, false), colors.WindowText);
    EXPECT_EQ(grid.RowColor(&chosen, 1, false, colors), unfocusedSelection);
    EXPECT_EQ(grid.RowColor(nullptr, 5, true, colors), colors.Window);

    grid.HeaderClick(1); // the sorted column is tinted towards the hot-light colour
    EXPECT_EQ(back(&plain, 1, 0, true), MixColors(kLight, colors.HotLight, 0.03));
    EXPECT_EQ(back(&plain, 0, 0, true), colors.Window);
    grid.ShadeSortedColumn = false;
    EXPECT_EQ(back(&plain, 1, 0, true), kLight);

    grid.SetOptions(grid.Options() | itvGridRowShading);
    EXPECT_EQ(back(&plain, 0, 1, true), 0xFAFAFAu); // white lightness 1 - 0.02
    EXPECT_EQ(back(&plain, 0, 2, true), colors.Window);
    EXPECT_EQ(grid.RowColor(nullptr, 3, true, colors), 0xFAFAFAu);

    grid.SetOptions(grid.Options() | itvCut);
    plain.SetCut(true);
    EXPECT_EQ(text(&plain, 0, true), MixColors(colors.WindowText, colors.Grey, 0.5));
    grid.Columns()[2].SetTextColor(RGBColor(200, 0, 0));
    EXPECT_EQ(text(&chosen, 2, false), RGBColor(200, 0, 0));
}

} // namespace
} // namespace qvb
