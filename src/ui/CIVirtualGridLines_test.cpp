/*
 * Tests the line collection of the grid model: lines being added, counted, exchanged, reordered,
 * cleared, selected, hidden and given captions. The fixture builds a model with four columns on a
 * recording view. Each test can then assert how many structure changes, repaints and posted
 * selection changes a step caused. AddTagged tags each line with its starting index, so any later
 * order reads as a plain list of tags. TagsByLinks walks the next and previous links and checks
 * them against the index table on the way. Comma text splitting and quoting are tested at the end.
 */
#include "ui/CIVirtualGridLines.h"
#include "ui/CIVirtualGridModel.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

// A view stub that only counts the model's notifications, so a test can assert both how many were
// sent and of which kind.
struct TRecordingView : IVirtualGridView
{
    // The structure flag picks the counter: true counts a layout change, false a repaint-only
    // change.
    void GridChanged(bool structure) override { (structure ? structureChanges : repaints)++; }
    void PostSelectionChanged() override { ++posts; }
    int structureChanges = 0;
    int repaints = 0;
    int posts = 0;
};

class GridLines : public ::testing::Test
{
protected:
    GridLines()
    {
        // Columns come first so that every attached line starts with four cell slots. The
        // structure count is then reset so that tests see only the changes they make themselves.
        for (int i = 0; i < 4; ++i)
            grid.Columns().Add();
        view.structureChanges = 0;
    }
    // the lines in link order, by their tags, checked against the indexes on the way
    std::vector<std::int64_t> TagsByLinks()
    {
        std::vector<std::int64_t> tags;
        const TIVirtualGridLine *previous = nullptr;
        // For each line in link order, three checks are made: its previous link is the line
        // visited just before, its Index equals its position in the walk, and indexing the
        // collection with that Index returns the same object.
        for (TIVirtualGridLine *line = lines.First(); line != nullptr; line = line->NextLine()) {
            EXPECT_EQ(line->PrevLine(), previous);
            EXPECT_EQ(line->Index(), static_cast<int>(tags.size()));
            EXPECT_EQ(&lines[line->Index()], line);
            tags.push_back(line->Tag());
            previous = line;
        }
        // After the walk, the last line visited must be Last and the walk length must equal Count,
        // so a chain that ends early or runs past the index table fails here.
        EXPECT_EQ(previous, lines.Last());
        EXPECT_EQ(static_cast<int>(tags.size()), lines.Count());
        return tags;
    }
    void AddTagged(int count)
    {
        // The tag is Count() - 1 read right after Add, so it equals the new line's index: three
        // calls on an empty collection give tags 0, 1 and 2.
        for (int i = 0; i < count; ++i)
            lines.Add().SetTag(lines.Count() - 1);
    }

    TRecordingView view;
    TIVirtualGridModel grid{&view};
    // Bound to the model's own collection; it depends on the member order, with view built before
    // grid and grid before this reference.
    TIVirtualGridLines &lines = grid.Lines();
};

TEST_F(GridLines, NewLineDefaults)
{
    TIVirtualGridLine &line = lines.Add();
    EXPECT_TRUE(line.Visible());
    EXPECT_FALSE(line.Selected());
    EXPECT_FALSE(line.Cut());
    EXPECT_EQ(line.Data(), nullptr);
    EXPECT_EQ(line.Tag(), 0);
    EXPECT_EQ(line.StateTag(), 0);
    EXPECT_EQ(line.StateIndex(), 0);
    // A line added to a collection whose model has four columns gets four empty slots at once.
    EXPECT_EQ(line.Count(), 4); // slots for the columns, all empty
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(line.FindCell(column), nullptr);
    EXPECT_EQ(line.VirtualGrid(), &grid);
    EXPECT_TRUE(line.IsFirstLine() && line.IsLastLine());

    // A collection built without a model has no columns and no grid, so its lines start with no
    // slots and report a null grid.
    TIVirtualGridLines detached;
    EXPECT_EQ(detached.Add().Count(), 0);
    EXPECT_EQ(detached.First()->VirtualGrid(), nullptr);
}

TEST_F(GridLines, IndexErrorsCarryTheirMessages)
{
    AddTagged(2);
    // Both one below zero and exactly Count are out of range, and the message embeds the rejected
    // index.
    for (const int index : {-1, 2}) {
        try {
            lines.GetLine(index);
            FAIL() << index;
        } catch (const EIVirtualGridError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Line index out of bound (" + std::to_string(index) + ")");
        }
    }
    try {
        lines[0].GetCell(-1);
        FAIL();
    } catch (const EIVirtualGridError &e) {
        // A bad column index on a cell raises the same error type, but with its own message text.
        EXPECT_STREQ(e.what(), "Indice de colonne invalide -1");
    }
    // Non-empty text at a negative column throws. Empty text does not, because empty text makes no
    // cell, and reading the caption back gives empty text.
    EXPECT_THROW(lines[0].SetCellCaption(-2, u"x"), EIVirtualGridError);
    EXPECT_NO_THROW(lines[0].SetCellCaption(-2, u""));
    EXPECT_EQ(lines[0].GetCellCaption(-2), u"");
}

TEST_F(GridLines, CellsAreMadeOnlyWhenNeeded)
{
    TIVirtualGridLines detached;
    TIVirtualGridLine &line = detached.Add();
    line.SetCellCaption(0, u"");
    EXPECT_EQ(line.Count(), 0); // empty text creates no cell
    // Getters on a missing cell return defaults without creating it: image index -1, data 0, empty
    // caption.
    EXPECT_EQ(line.GetCellImageIndex(2), -1);
    EXPECT_EQ(line.GetCellData(2), 0);
    EXPECT_EQ(line.GetCellCaption(2), u"");

    // Asking for cell 6 grows the slot list to 7 entries. The slots in between stay empty, as
    // FindCell(3) shows.
    TIVirtualGridCell &cell = line.GetCell(6);
    EXPECT_EQ(line.Count(), 7);
    EXPECT_EQ(line.FindCell(3), nullptr);
    EXPECT_EQ(cell.CellIndex(), 6);
    EXPECT_EQ(cell.CellColumn(), nullptr); // no grid, no column

    line.SetCellCaption(6, u"x");
    line.SetCellCaption(6, u"");
    // Clearing the caption leaves the cell in its slot, so the reference taken earlier stays
    // valid.
    EXPECT_EQ(line.FindCell(6), &cell); // cleared, not removed
    EXPECT_EQ(cell.Caption(), u"");

    // the shared default record until a value really changes
    EXPECT_TRUE(cell.SharesDefaultData());
    // Writing values equal to the defaults, data 0 and image -1, keeps the shared record. Only
    // image index 3, a real change, gives the cell its own record, and that record keeps data 0.
    cell.SetData(0);
    cell.SetImageIndex(-1);
    EXPECT_TRUE(cell.SharesDefaultData());
    line.SetCellImageIndex(6, 3);
    EXPECT_FALSE(cell.SharesDefaultData());
    EXPECT_EQ(cell.ImageIndex(), 3);
    EXPECT_EQ(cell.Data(), 0);
    // A cell created by GetCell starts on the shared record. Setting data -7 gives it its own
    // record, and DataAsID64 reads the same value back.
    EXPECT_TRUE(line.GetCell(5).SharesDefaultData());
    line.SetCellData(5, -7);
    EXPECT_EQ(line.GetCellData(5), -7);
    EXPECT_EQ(line.GetCell(5).DataAsID64(), -7);
}

TEST_F(GridLines, CaptionItemIndexUsesTheColumnItems)
{
    grid.Columns()[1].Items() = {u"Oui", u"Non"};
    TIVirtualGridCell &cell = lines.Add().GetCell(1);
    EXPECT_EQ(cell.CellColumn(), &grid.Columns()[1]);
    // An empty caption matches none of the column's items, so the item index is -1.
    EXPECT_EQ(cell.CaptionItemIndex(), -1);
    cell.SetCaptionItemIndex(1);
    EXPECT_EQ(cell.Caption(), u"Non");
    // "OUI" still maps to item 0, so matching a caption to an item ignores case.
    cell.SetCaption(u"OUI");
    EXPECT_EQ(cell.CaptionItemIndex(), 0);
    cell.SetCaptionItemIndex(-1);
    EXPECT_EQ(cell.Caption(), u"");
    // Index 2 is past the two items and throws; -1 just above clears the caption instead.
    EXPECT_THROW(cell.SetCaptionItemIndex(2), EIVirtualGridError);
    // Cell 7 lies beyond the four columns, so there are no items to match and the result is -1.
    EXPECT_EQ(lines[0].GetCell(7).CaptionItemIndex(), -1); // beyond the columns
}

TEST_F(GridLines, NestedUpdatesReportOnceAtTheOutermostEnd)
{
    // Nested updates hold back every report until the outer EndUpdate. There the whole batch of
    // added lines, a caption and a selection reports as one structure change and no repaint.
    grid.BeginUpdate();
    grid.BeginUpdate();
    AddTagged(3);
    lines[0].SetCellCaption(0, u"a");
    lines[1].SetSelected(true);
    grid.EndUpdate();
    EXPECT_EQ(view.structureChanges + view.repaints, 0);
    grid.EndUpdate();
    EXPECT_EQ(view.structureChanges, 1);
    EXPECT_EQ(view.repaints, 0);

    // outside an update each change reports at once; equal values report nothing
    lines[0].SetCellCaption(0, u"a");
    // Rewriting the caption "a" and data 0 with equal values reports nothing. Only the change to
    // "b" adds a structure change.
    lines[0].GetCell(0).SetData(0);
    EXPECT_EQ(view.structureChanges, 1);
    lines[0].SetCellCaption(0, u"b");
    EXPECT_EQ(view.structureChanges, 2);
    // Selection, cut mark and state index each report one repaint at once. Hiding a line counts as
    // a structure change.
    lines[2].SetSelected(true);
    lines[2].SetCut(true);
    lines[2].SetStateIndex(4);
    EXPECT_EQ(view.repaints, 3); // selection, cut and state image only repaint
    lines[2].SetVisible(false);
    EXPECT_EQ(view.structureChanges, 3);
    // An EndUpdate with no matching BeginUpdate fails an assertion.
    EXPECT_THROW(lines.EndUpdate(), EAssertionFailed);
}

TEST_F(GridLines, CountGrowsAndShrinks)
{
    lines.SetCount(5);
    for (int i = 0; i < 5; ++i)
        lines[i].SetTag(i);
    lines[4].SetSelected(true);
    EXPECT_EQ(lines.SelectedCount(), 1);
    lines.SetCount(2);
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(lines.Last()->NextLine(), nullptr);
    EXPECT_EQ(lines.SelectedCount(), 0);
    // Growing again adds fresh lines with tag 0; the dropped lines do not come back.
    lines.SetCount(4);
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{0, 1, 0, 0}));
    lines.SetCount(0);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.First(), nullptr);
}

TEST_F(GridLines, ExchangeKeepsLinksAndIndexes)
{
    AddTagged(5);
    // Neighbours are a separate case for link rewiring, since each line is the other's link.
    lines.Exchange(lines[1], lines[2]); // neighbours
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{0, 2, 1, 3, 4}));
    // Swapping the two ends changes both First and Last, and TagsByLinks checks both.
    lines.Exchange(lines[4], lines[0]);
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{4, 2, 1, 3, 0}));
    // Exchanging a line with itself leaves the order unchanged.
    lines.Exchange(lines[3], lines[3]);
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{4, 2, 1, 3, 0}));

    TIVirtualGridLines other;
    // A line from another collection is refused with an assertion.
    EXPECT_THROW(lines.Exchange(lines[0], other.Add()), EAssertionFailed);
}

TEST_F(GridLines, ReorderTakesEachLineExactlyOnce)
{
    AddTagged(4);
    TIVirtualGridLine *l0 = &lines[0], *l1 = &lines[1], *l2 = &lines[2], *l3 = &lines[3];
    // Reorder takes the whole new order as a list of the collection's own lines.
    lines.Reorder({l2, l0, l3, l1});
    EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{2, 0, 3, 1}));

    TIVirtualGridLines other;
    TIVirtualGridLine *foreign = &other.Add();
    // Each order here is refused with an assertion and leaves the order 2, 0, 3, 1 as it was. The
    // foreign line also stays first in its own collection.
    const std::vector<std::vector<TIVirtualGridLine *>> refused = {
        {l0, l1, l2},          // one short
        {l0, l1, l2, l3, l0},  // one too many
        {l0, l1, l1, l3},      // a line twice
        {l0, l1, nullptr, l3}, // a gap
        {l0, l1, foreign, l3}, // a line of another collection
    };
    for (const auto &order : refused) {
        EXPECT_THROW(lines.Reorder(order), EAssertionFailed);
        EXPECT_EQ(TagsByLinks(), (std::vector<std::int64_t>{2, 0, 3, 1}));
    }
    EXPECT_EQ(other.First(), foreign);
}

TEST_F(GridLines, ClearDetachesEverything)
{
    int payload = 42;
    AddTagged(3);
    lines[1].SetData(&payload);
    // The grid's selected line and top line both point into the collection, so Clear must reset
    // them to null.
    grid.SetSelectedLine(&lines[1]);
    grid.SetTopLine(&lines[2]);
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.SelectedCount(), 0);
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    EXPECT_EQ(grid.TopLine(), nullptr);
    EXPECT_EQ(payload, 42); // data references are the caller's
    const int changes = view.structureChanges;
    lines.Clear(); // already empty: nothing happens
    EXPECT_EQ(view.structureChanges, changes);
}

TEST_F(GridLines, SelectionAndCutFlags)
{
    AddTagged(4);
    lines[3].SetVisible(false);
    lines[3].SetSelected(true); // a hidden line cannot be selected
    EXPECT_FALSE(lines[3].Selected());
    lines.SelectAll();
    EXPECT_EQ(lines.SelectedCount(), 3);
    lines[0].SetSelected(false);
    lines.CutSelection();
    EXPECT_EQ(std::vector<bool>({lines[0].Cut(), lines[1].Cut(), lines[2].Cut(), lines[3].Cut()}),
              std::vector<bool>({false, true, true, false}));
    lines.CutNone();
    lines.SelectNone();
    EXPECT_FALSE(lines[1].Cut());
    EXPECT_EQ(lines.SelectedCount(), 0);
}

TEST_F(GridLines, VisibilityMovesTopLineAndSelection)
{
    AddTagged(4);
    grid.SetTopLine(&lines[1]);
    grid.SetSelectedLine(&lines[1]);
    lines[2].SetVisible(false);
    lines[1].SetVisible(false);
    EXPECT_EQ(grid.TopLine(), &lines[3]); // the next visible line
    EXPECT_FALSE(lines[1].Selected());
    // Hiding the selected line unselects it and clears the grid's selected line.
    EXPECT_EQ(grid.SelectedLine(), nullptr);
    EXPECT_EQ(lines[0].NextVisibleLine(), &lines[3]);
    EXPECT_EQ(lines[3].PrevVisibleLine(), &lines[0]);
    EXPECT_TRUE(lines[3].IsLastVisibleLine());
    lines[0].SetVisible(false);
    EXPECT_TRUE(lines[3].IsFirstVisibleLine());
    lines[0].SetVisible(true); // the first line shown again becomes the top line
    EXPECT_EQ(grid.TopLine(), &lines[0]);
}

TEST_F(GridLines, CaptionsStayIntactAsTheyGrowShrinkAndMove)
{
    // captions rewritten many times, longer and shorter, some copied from other cells:
    // every text reads back as set, and the shared buffer stays within a bound of what
    // is in use
    constexpr int kLines = 300;
    // There are 300 lines of two captions each; expected holds column 0 at 2*i and column 1 at
    // 2*i+1.
    AddTagged(kLines);
    std::vector<std::u16string> expected(kLines * 2);
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < kLines; ++i) {
            const std::size_t length = static_cast<std::size_t>((i * 7 + round * 13) % 90);
            std::u16string text(length, static_cast<char16_t>(u'a' + (i + round) % 26));
            lines[i].SetCellCaption(0, text);
            expected[static_cast<std::size_t>(i) * 2] = text;
            // Every fifth round, column 1 is written from the previous line's column 0 while that
            // text still sits in the shared buffer.
            if (i > 0 && round % 5 == 0) {
                // from the buffer itself: the previous line's caption
                lines[i].SetCellCaption(1, lines[i - 1].GetCellCaption(0));
                expected[static_cast<std::size_t>(i) * 2 + 1] = expected[(i - 1) * 2];
            }
        }
    }
    // the same cell's own text, and a part of it
    lines[5].SetCellCaption(0, lines[5].GetCellCaption(0).substr(1));
    expected[10].erase(0, 1);
    // inUse adds up the live text length. With kLines 300, the bound below allows 2*90*2*300 =
    // 108000 units plus 65536 plus inUse.
    std::size_t inUse = 0;
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[i].GetCellCaption(0), expected[static_cast<std::size_t>(i) * 2]) << i;
        ASSERT_EQ(lines[i].GetCellCaption(1), expected[static_cast<std::size_t>(i) * 2 + 1]) << i;
        inUse += expected[static_cast<std::size_t>(i) * 2].size() +
                 expected[static_cast<std::size_t>(i) * 2 + 1].size();
    }
    // a caption keeps at most its longest text's room; gaps are gathered past 64 Ki
    EXPECT_LE(lines.Captions().AllocatedSize(), 2 * 90 * 2 * kLines + 65536 + inUse);

    // lines freed by a smaller count give their slots and captions back
    lines.SetCount(10);
    lines.SetCount(kLines);
    EXPECT_EQ(lines[9].GetCellCaption(0), expected[18]);
    EXPECT_EQ(lines[10].GetCellCaption(0), u"");
    EXPECT_EQ(lines[kLines - 1].FindCell(0), nullptr);
    lines.Clear();
    // Once every line is cleared, the shared caption buffer holds nothing.
    EXPECT_EQ(lines.Captions().AllocatedSize(), 0u);
}

TEST_F(GridLines, CommaTextRoundTrip)
{
    TIVirtualGridLine &line = lines.Add();
    line.SetCellCaption(0, u"a");
    line.SetCellCaption(2, u"b c");
    line.SetCellCaption(3, u"say \"hi\"");
    // The missing cell 1 gives an empty item between commas. Items with a blank or a quote are
    // wrapped in quotes, with inner quotes doubled.
    EXPECT_EQ(line.CommaText(), u"a,,\"b c\",\"say \"\"hi\"\"\"");
    TIVirtualGridLine &copy = lines.Add();
    copy.SetCommaText(line.CommaText());
    EXPECT_EQ(copy.CommaText(), line.CommaText());
    // Reading the text back, the empty item makes no cell.
    EXPECT_EQ(copy.FindCell(1), nullptr); // an empty item makes no cell

    struct
    {
        std::u16string_view text;
        std::vector<std::u16string> items;
    } const cases[] = {
        {u"", {}},
        {u"x, y", {u"x", u"y"}},
        {u"x y", {u"x", u"y"}}, // blanks outside quotes separate too
        {u"a,", {u"a", u""}},
        {u"\"\"", {u""}},
        {u"\"open", {u"open"}},
        {std::u16string_view(u"a\0b", 3), {u"a"}},
    };
    // Blanks outside quotes split items, a trailing comma adds an empty item, an unclosed quote
    // runs to the end, and a NUL ends the text.
    for (const auto &c : cases)
        EXPECT_EQ(ItemsOfCommaText(c.text), c.items);
    // A lone empty item is written as two quotes, but two empty items are just a comma. Items
    // holding a comma or a tab are quoted.
    EXPECT_EQ(CommaTextOf({u""}), u"\"\"");
    EXPECT_EQ(CommaTextOf({u"", u""}), u",");
    EXPECT_EQ(CommaTextOf({u"a,b", u"\t"}), u"\"a,b\",\"\t\"");
}

} // namespace
} // namespace qvb
