// Selection, scrolling, sorting, keyboard, type-ahead and copy logic of the list grid.
#include "ui/CIVirtualGridModel.h"

#include "base/UCompareText.h"
#include "services/UMultiLang.h"
#include "ui/UParseText.h"
#include "ui/USortCompare.h"

#include <algorithm>

namespace qvb {

namespace {

// Compared with the low byte of the reference language value.
constexpr int kEnglish = 9;
// Longest gap in milliseconds from press to release that still counts as a header click.
constexpr std::int64_t kHeaderClickMs = 250;
constexpr int kCellTextMargin = 7;
constexpr int kImageGap = 4;
constexpr double kUnfocusedSelectionMix = 0.75; // towards the control colour
// Darkening weight for shaded odd rows; the sorted tint and the cut text mix below are weights
// passed to MixColors.
constexpr double kRowShading = 0.02;
constexpr double kSortedColumnTint = 0.03;
constexpr double kCutTextMix = 0.5;

// Returns -1, 0 or 1 without subtracting, so large values cannot overflow: Order(3, 5) is 0 - 1 =
// -1.
template <typename T> int Order(T a, T b)
{
    return (a > b) - (a < b);
}

// The text of an HTML caption without its tags.
std::u16string WithoutTags(std::u16string_view text)
{
    // Everything from '<' to the next '>' is dropped. A '>' outside a tag is kept, and an unclosed
    // '<' drops the rest, so "<b>12</b>" becomes "12".
    std::u16string plain;
    bool inTag = false;
    for (const char16_t c : text) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>' && inTag)
            inTag = false;
        else if (!inTag)
            plain += c;
    }
    return plain;
}

// Values that parse come before those that do not; two that do not compare as text.
template <typename TParse>
int CompareParsed(std::u16string_view a, std::u16string_view b, TParse parse)
{
    // Example with numbers: "10" against "abc" gives -1 because only the first parses, and "abc"
    // against "xyz" falls back to text comparison.
    double x = 0;
    double y = 0;
    const bool hasX = parse(a, x);
    const bool hasY = parse(b, y);
    if (hasX && hasY)
        return Order(x, y);
    if (hasX != hasY)
        return hasX ? -1 : 1;
    return CompareText(a, b);
}

// Plain and separated text compare the same way. The HTML kinds strip tags first, and any other
// kind compares as smart text.
int CompareCaptions(std::u16string_view a, std::u16string_view b, TITVSortKind kind)
{
    switch (kind) {
    case iskText:
    case iskSeparatedText:
        return CompareText(a, b);
    case iskNumeric:
        return CompareParsed(a, b,
                             [](std::u16string_view t, double &v) { return TryParseNumber(t, v); });
    case iskDateTime:
        return CompareParsed(
            a, b, [](std::u16string_view t, double &v) { return TryParseDateTime(t, v); });
    case iskHTMLText:
        return CompareText(WithoutTags(a), WithoutTags(b));
    case iskHTMLNumeric:
        // The numeric case is reused on the stripped text, so non-numbers still sort after
        // numbers.
        return CompareCaptions(WithoutTags(a), WithoutTags(b), iskNumeric);
    case iskHTMLSmartText:
        return CompareSmartText(WithoutTags(a), WithoutTags(b));
    default:
        return CompareSmartText(a, b);
    }
}

} // namespace

std::u16string CopyCellMenuText(int referenceLanguage)
{
    // Only the low byte is tested, so any value whose low byte equals kEnglish gets the English
    // label.
    return (referenceLanguage & 0xFF) == kEnglish ? u"Copy cell to clipboard"
                                                  : u"Copier la cellule";
}

std::u16string CopyLinesMenuText(int referenceLanguage, int selectedCount)
{
    if ((referenceLanguage & 0xFF) == kEnglish)
        return selectedCount > 1 ? u"Copy lines to clipboard" : u"Copy line to clipboard";
    return selectedCount > 1 ? u"Copier les lignes" : u"Copier la ligne";
}

int TopRowToShow(int topRow, int pageRows, int lineRow, int lineCount)
{
    if (lineCount < 2)
        return topRow;
    if (lineCount < pageRows)
        return 0;
    if (lineRow < topRow)
        return lineRow;
    // a page of no whole row still shows the line itself at the top
    const int rows = std::max(pageRows, 1);
    if (lineRow > topRow + rows - 1)
        return lineRow - rows + 1;
    return topRow;
}

// Example: a client height of 300 less a header of 20 and a bar of 16 leaves 264, and 264 / 18
// gives 14 rows. A height of 0 or less, or too little room, gives 0.
int PageRowCount(int clientHeight, int headerHeight, int scrollBarHeight, int rowHeight)
{
    if (rowHeight <= 0)
        return 0;
    return std::max(0, (clientHeight - headerHeight - scrollBarHeight) / rowHeight);
}

// A header click needs the same point, a release not earlier than the press, and at most 250 ms
// between them.
bool IsHeaderClick(int pressX, int pressY, std::int64_t pressMs, int releaseX, int releaseY,
                   std::int64_t releaseMs)
{
    return pressX == releaseX && pressY == releaseY && releaseMs >= pressMs &&
           releaseMs - pressMs <= kHeaderClickMs;
}

// A column's text callback, when set, replaces the stored caption.
std::u16string GridCellText(const TIVirtualGridLine &line, const TIVGColumn &column)
{
    return column.OnCellNeedText() ? column.OnCellNeedText()(line, column.Index())
                                   : std::u16string(line.GetCellCaption(column.Index()));
}

// The field is always quoted and inner quotes are doubled: say "hi" becomes "say ""hi""".
std::u16string QuotedCopyField(std::u16string_view caption)
{
    std::u16string field = u"\"";
    for (const char16_t c : caption) {
        if (c == u'"')
            field += u'"';
        field += c;
    }
    field += u'"';
    return field;
}

// Tag, data and image index compare as numbers and need no caption. Custom compare without a
// handler makes all lines equal, and every other kind compares captions.
int CompareGridLines(const TIVirtualGridLine &a, const TIVirtualGridLine &b,
                     const TIVGColumn &column, TITVSortKind kind)
{
    const int index = column.Index();
    switch (kind) {
    case iskTag:
        return Order(a.Tag(), b.Tag());
    case iskData:
        return Order(a.GetCellData(index), b.GetCellData(index));
    case iskImageIndex:
        return Order(a.GetCellImageIndex(index), b.GetCellImageIndex(index));
    case iskCustom:
        return column.OnCellCompare() ? column.OnCellCompare()(a, b, index) : 0;
    default:
        return CompareCaptions(a.GetCellCaption(index), b.GetCellCaption(index), kind);
    }
}

// --- the model

TIVirtualGridModel::TIVirtualGridModel(IVirtualGridView *view)
    : FView(view)
    , FLines(this)
    , FColumns(this)
{}

// LinesChanged and PostSelectionChange both check FView, so nothing reaches the view after this
// point.
TIVirtualGridModel::~TIVirtualGridModel()
{
    FView = nullptr;
}

void TIVirtualGridModel::SetOptions(TITVOptions options)
{
    if (FOptions == options)
        return;
    FOptions = options;
    LinesChanged(true);
}

// Null lines and lines of another collection are rejected, which guards every pointer a caller
// hands in.
bool TIVirtualGridModel::Owns(const TIVirtualGridLine *line) const
{
    return line != nullptr && line->Owner() == &FLines;
}

void TIVirtualGridModel::LinesChanged(bool structure)
{
    if (FView != nullptr)
        FView->GridChanged(structure);
}

// Only the first change is posted. Later ones are absorbed until DeliverSelectionChanged clears
// the flag, so a burst of changes yields one notification.
void TIVirtualGridModel::PostSelectionChange()
{
    if (FSelectionChangePosted)
        return;
    FSelectionChangePosted = true;
    if (FView != nullptr)
        FView->PostSelectionChanged();
}

void TIVirtualGridModel::DeliverSelectionChanged()
{
    // The flag is cleared before the handler runs, so a change made by the handler posts a new
    // notification.
    FSelectionChangePosted = false;
    if (OnSelectionChanged) {
        // While the handler runs, SetSelectedLine only records the request. The flag is reset even
        // if the handler throws.
        FInSelectionChanged = true;
        try {
            OnSelectionChanged();
        } catch (...) {
            FInSelectionChanged = false;
            throw;
        }
        FInSelectionChanged = false;
    }
    // The deferred request is applied after the handler. With several requests the last one wins,
    // and a line detached meanwhile turns into null.
    if (FHasPendingSelection) {
        FHasPendingSelection = false;
        TIVirtualGridLine *line = FPendingSelection;
        FPendingSelection = nullptr;
        SetSelectedLine(line);
    }
}

// Only the focused line changes and a notification is posted; no line's selected flag is touched
// here.
void TIVirtualGridModel::SetFocusLine(TIVirtualGridLine *line)
{
    if (FSelectedLine == line)
        return;
    FSelectedLine = line;
    PostSelectionChange();
}

void TIVirtualGridModel::SetSelectedLine(TIVirtualGridLine *line)
{
    // During the selection handler the request is stored instead of applied;
    // DeliverSelectionChanged applies it afterwards.
    if (FInSelectionChanged) {
        FHasPendingSelection = true;
        FPendingSelection = line;
        return;
    }
    if (line == FSelectedLine)
        return;
    ApplySelection(line);
}

// In multi-select mode all lines are cleared, otherwise only the old selection. FApplyingSelection
// stops LineUnselected from dropping focus halfway, and the update makes the whole step report
// once.
void TIVirtualGridModel::ApplySelection(TIVirtualGridLine *line)
{
    FApplyingSelection = true;
    FLines.BeginUpdate();
    if (HasOption(itvMultiSelect))
        FLines.SelectNone();
    else if (FSelectedLine != nullptr)
        FSelectedLine->SetSelected(false);
    // A foreign, stale or hidden line selects nothing.
    if (!Owns(line) || !line->Visible())
        line = nullptr;
    if (line != nullptr)
        line->SetSelected(true);
    FApplyingSelection = false;
    FAnchorLine = line;
    SetFocusLine(line);
    FLines.EndUpdate();
}

// An out-of-range index selects none instead of throwing.
void TIVirtualGridModel::SetSelectedIndex(int index)
{
    SetSelectedLine(index >= 0 && index < FLines.Count() ? &FLines.GetLine(index) : nullptr);
}

// A foreign line becomes null. An unchanged top reports nothing; a change only repaints and then
// calls OnScrolled.
void TIVirtualGridModel::SetTopLine(TIVirtualGridLine *line)
{
    if (!Owns(line))
        line = nullptr;
    if (FTopLine == line)
        return;
    FTopLine = line;
    LinesChanged(false);
    if (OnScrolled)
        OnScrolled();
}

void TIVirtualGridModel::SetTopLineIndex(int index)
{
    SetTopLine(index >= 0 && index < FLines.Count() ? &FLines.GetLine(index) : nullptr);
}

std::vector<TIVirtualGridLine *> TIVirtualGridModel::VisibleLines() const
{
    std::vector<TIVirtualGridLine *> rows;
    for (TIVirtualGridLine *line = FLines.First(); line != nullptr; line = line->NextLine()) {
        if (line->Visible())
            rows.push_back(line);
    }
    return rows;
}

// A hidden line is ignored. If the top line is not among the visible rows it counts as row 0, and
// the top is always set.
void TIVirtualGridModel::MakeLineVisible(TIVirtualGridLine &line)
{
    const std::vector<TIVirtualGridLine *> rows = VisibleLines();
    const auto lineAt = std::find(rows.begin(), rows.end(), &line);
    if (lineAt == rows.end())
        return;
    const auto topAt = std::find(rows.begin(), rows.end(), FTopLine);
    const int topRow = topAt == rows.end() ? 0 : static_cast<int>(topAt - rows.begin());
    const int newTop = TopRowToShow(topRow, FPageRows, static_cast<int>(lineAt - rows.begin()),
                                    static_cast<int>(rows.size()));
    if (newTop != topRow || topAt == rows.end())
        SetTopLine(rows[static_cast<std::size_t>(newTop)]);
}

// Scrolling moves the top by the given rows, clamped between the first row and the last top that
// still fills a page.
void TIVirtualGridModel::ScrollRows(int rows)
{
    const std::vector<TIVirtualGridLine *> shown = VisibleLines();
    if (shown.empty())
        return;
    const auto topAt = std::find(shown.begin(), shown.end(), FTopLine);
    const int topRow = topAt == shown.end() ? 0 : static_cast<int>(topAt - shown.begin());
    // Example: 30 visible rows and a page of 10 give a last top of 20, so scrolling 5 from row 18
    // stops at 20.
    const int lastTop = std::max(0, static_cast<int>(shown.size()) - std::max(FPageRows, 1));
    const int newTop = std::clamp(topRow + rows, 0, lastTop);
    SetTopLine(shown[static_cast<std::size_t>(newTop)]);
}

// Every reference the model holds to a leaving line is dropped. Only the selected line goes
// through SetFocusLine, so only that change is posted.
void TIVirtualGridModel::LineDetached(TIVirtualGridLine &line)
{
    if (FSelectedLine == &line)
        SetFocusLine(nullptr);
    if (FTopLine == &line)
        FTopLine = nullptr;
    if (FAnchorLine == &line)
        FAnchorLine = nullptr;
    if (FPendingSelection == &line)
        FPendingSelection = nullptr; // the request now selects none
}

// When the last selected line is unselected directly, focus and anchor are cleared. This is
// skipped while the model itself is changing the selection.
void TIVirtualGridModel::LineUnselected(TIVirtualGridLine & /*line*/)
{
    if (!FApplyingSelection && FLines.SelectedCount() == 0 && FSelectedLine != nullptr) {
        FAnchorLine = nullptr;
        SetFocusLine(nullptr);
    }
}

// The top moves to the next visible line, which is null when none follows.
void TIVirtualGridModel::LineHidden(TIVirtualGridLine &line)
{
    if (FTopLine == &line)
        FTopLine = line.NextVisibleLine();
}

// Only the collection's first line becomes the top when shown again.
void TIVirtualGridModel::LineShown(TIVirtualGridLine &line)
{
    if (line.IsFirstLine())
        FTopLine = &line;
}

// A sort kind change on the sorted column sorts again, which reports through its own update. Any
// other column change is a structure change.
void TIVirtualGridModel::ColumnChanged(TIVGColumn &column, bool sortKindChanged)
{
    if (sortKindChanged && column.Index() == FSortColumn && column.SortKind() != iskNoSort) {
        Sort(FSortColumn, FSortDirection);
        return;
    }
    LinesChanged(true);
}

// Clicking the sorted column again flips the direction, and a new column starts in its default
// direction. Unsortable or unknown columns return false.
bool TIVirtualGridModel::HeaderClick(int columnIndex)
{
    const TIVGColumn *column = FColumns.Find(columnIndex);
    if (column == nullptr || column->SortKind() == iskNoSort)
        return false;
    TITVSortDirection direction = column->DefaultSortDirection();
    if (columnIndex == FSortColumn)
        direction = FSortDirection == sdAscending ? sdDescending : sdAscending;
    Sort(columnIndex, direction);
    return true;
}

void TIVirtualGridModel::Sort(int columnIndex, TITVSortDirection direction)
{
    TIVGColumn *column = FColumns.Find(columnIndex);
    if (column == nullptr || column->SortKind() == iskNoSort)
        return;
    // Column and direction are recorded before the callback and the reordering.
    FSortColumn = columnIndex;
    FSortDirection = direction;
    if (column->OnBeforeSort())
        column->OnBeforeSort()(*column);
    // The top row's position among the visible rows is kept, so the view can stay at the same
    // place.
    std::vector<TIVirtualGridLine *> rows = VisibleLines();
    const auto topAt = std::find(rows.begin(), rows.end(), FTopLine);
    const bool hadTop = topAt != rows.end();
    const auto topRow = static_cast<std::size_t>(topAt - rows.begin());

    std::vector<TIVirtualGridLine *> lines;
    lines.reserve(static_cast<std::size_t>(FLines.Count()));
    for (TIVirtualGridLine *line = FLines.First(); line != nullptr; line = line->NextLine())
        lines.push_back(line);
    const TITVSortKind kind = column->SortKind();
    const bool descending = direction == sdDescending;
    if (kind == iskSmartText) {
        // each caption is read once; the order is the one CompareSmartText gives
        std::vector<TSmartTextKey> keys;
        keys.reserve(lines.size());
        for (const TIVirtualGridLine *line : lines)
            keys.push_back(MakeSmartTextKey(line->GetCellCaption(columnIndex)));
        // Indexes are sorted instead of lines, so each comparison reads two precomputed keys.
        std::vector<std::uint32_t> order(lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        MergeSortStable(
            order,
            [&keys](std::uint32_t a, std::uint32_t b) {
                return CompareSmartTextKeys(keys[a], keys[b]);
            },
            descending);
        std::vector<TIVirtualGridLine *> sorted(lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = lines[order[i]];
        lines.swap(sorted);
    } else {
        MergeSortStable(
            lines,
            [column, kind](const TIVirtualGridLine *a, const TIVirtualGridLine *b) {
                return CompareGridLines(*a, *b, *column, kind);
            },
            descending);
    }
    FLines.BeginUpdate();
    // The reorder and the top change happen in one update and report once.
    FLines.Reorder(lines);
    // the same row position stays at the top, not the same line
    rows = VisibleLines();
    // The old row position is clamped to the new last row.
    if (hadTop && !rows.empty())
        FTopLine = rows[std::min(topRow, rows.size() - 1)];
    FLines.EndUpdate();
}

void TIVirtualGridModel::ExtendSelectionTo(TIVirtualGridLine &line)
{
    TIVirtualGridLine *anchor = Owns(FAnchorLine) ? FAnchorLine : FSelectedLine;
    if (anchor == nullptr)
        anchor = &line;
    int from = anchor->Index();
    int to = line.Index();
    if (from > to)
        std::swap(from, to);
    // Lines unselected by the loop must not clear focus through LineUnselected.
    FApplyingSelection = true;
    FLines.BeginUpdate();
    for (int i = 0; i < FLines.Count(); ++i) {
        TIVirtualGridLine &each = FLines.GetLine(i);
        each.SetSelected(i >= from && i <= to);
    }
    FApplyingSelection = false;
    // The anchor is kept, so the next Shift step extends from the same line.
    FAnchorLine = anchor;
    SetFocusLine(&line);
    FLines.EndUpdate();
}

// Toggling off the focused line moves focus and anchor to the first visible line still selected,
// or to none.
void TIVirtualGridModel::ToggleLine(TIVirtualGridLine &line)
{
    FLines.BeginUpdate();
    if (line.Selected()) {
        // The flag stops LineUnselected from clearing focus before the replacement is chosen.
        FApplyingSelection = true;
        line.SetSelected(false);
        FApplyingSelection = false;
        if (FSelectedLine == &line) {
            TIVirtualGridLine *other = nullptr;
            for (TIVirtualGridLine *each : VisibleLines()) {
                if (each->Selected()) {
                    other = each;
                    break;
                }
            }
            FAnchorLine = other;
            SetFocusLine(other);
        }
    } else if (line.Visible()) {
        // Only a visible line can be toggled on.
        line.SetSelected(true);
        FAnchorLine = &line;
        SetFocusLine(&line);
    }
    FLines.EndUpdate();
}

void TIVirtualGridModel::MoveTo(TIVirtualGridLine *line, unsigned shift)
{
    if (line == nullptr)
        return;
    // Shift extends only in multi-select mode. Otherwise the line is selected alone, and it is
    // scrolled into view either way.
    if (HasOption(itvMultiSelect) && (shift & gsShift) != 0)
        ExtendSelectionTo(*line);
    else
        SetSelectedLine(line);
    MakeLineVisible(*line);
}

void TIVirtualGridModel::LeftPress(TIVirtualGridLine *line, int column, unsigned shift)
{
    // The column is recorded before any check, so "copy cell" uses it even after a press outside
    // the rows.
    FMouseColumn = column;
    if (!Owns(line)) {
        SetSelectedLine(nullptr);
        return;
    }
    // Ctrl takes precedence over Shift; both need multi-select mode.
    if (HasOption(itvMultiSelect) && (shift & gsCtrl) != 0)
        ToggleLine(*line);
    else if (HasOption(itvMultiSelect) && (shift & gsShift) != 0)
        ExtendSelectionTo(*line);
    else
        SetSelectedLine(line);
    // The cell callback is skipped when the press hit no column.
    if (OnCellClick && column >= 0)
        OnCellClick(line->Index(), column);
}

void TIVirtualGridModel::RightPress(TIVirtualGridLine *line, int column)
{
    FMouseColumn = column;
    // Right-clicking an already selected line keeps a multiple selection intact.
    if (Owns(line) && !line->Selected())
        SetSelectedLine(line);
}

void TIVirtualGridModel::DoubleClickRow(TIVirtualGridLine &line, int column)
{
    if (OnCellDblClick)
        OnCellDblClick(line.Index(), column);
    if (OnDblClick)
        OnDblClick();
}

// Returns whether the key was handled, so unhandled keys can go elsewhere.
bool TIVirtualGridModel::KeyDown(TGridKey key, unsigned shift)
{
    const bool ctrl = (shift & gsCtrl) != 0;
    const bool cutAllowed = HasOption(itvCut);
    TIVirtualGridLine *current = Owns(FSelectedLine) ? FSelectedLine : nullptr;
    const std::vector<TIVirtualGridLine *> rows = VisibleLines();
    // With no current visible line, the first row is returned whatever the delta. Otherwise the
    // step is clamped, so PageDown with a page of 8 from row 3 of 10 stops at row 9.
    const auto stepBy = [&](int delta) -> TIVirtualGridLine * {
        if (rows.empty())
            return nullptr;
        const auto at = std::find(rows.begin(), rows.end(), current);
        if (current == nullptr || at == rows.end())
            return rows.front();
        const int row = std::clamp(static_cast<int>(at - rows.begin()) + delta, 0,
                                   static_cast<int>(rows.size()) - 1);
        return rows[static_cast<std::size_t>(row)];
    };
    switch (key) {
    case TGridKey::gkEnter:
        // Enter is handled only when a line is selected and a double-click handler exists.
        if (FSelectedLine == nullptr || !OnDblClick)
            return false;
        OnDblClick();
        return true;
    case TGridKey::gkUp:
        MoveTo(stepBy(-1), shift);
        return true;
    case TGridKey::gkDown:
        MoveTo(stepBy(1), shift);
        return true;
    case TGridKey::gkPageUp:
        MoveTo(stepBy(-FPageRows), shift);
        return true;
    case TGridKey::gkPageDown:
        MoveTo(stepBy(FPageRows), shift);
        return true;
    case TGridKey::gkHome:
        MoveTo(rows.empty() ? nullptr : rows.front(), shift);
        return true;
    case TGridKey::gkEnd:
        MoveTo(rows.empty() ? nullptr : rows.back(), shift);
        return true;
    case TGridKey::gkA:
        if (!ctrl || !HasOption(itvMultiSelect))
            return false;
        FLines.SelectAll();
        // After Ctrl+A with nothing focused, the first visible row gets focus and anchor.
        if (FSelectedLine == nullptr && !rows.empty()) {
            FAnchorLine = rows.front();
            SetFocusLine(rows.front());
        }
        return true;
    case TGridKey::gkD:
        if (!ctrl)
            return false;
        // Ctrl+D clears the selection, and the cut marks when cutting is allowed, in one update.
        FLines.BeginUpdate();
        SetSelectedLine(nullptr);
        FLines.SelectNone();
        if (cutAllowed)
            FLines.CutNone();
        FLines.EndUpdate();
        return true;
    case TGridKey::gkX:
    case TGridKey::gkDelete:
        // Cutting takes Ctrl+X or Shift+Delete; other combinations are left unhandled.
        if (!cutAllowed || (key == TGridKey::gkX ? !ctrl : (shift & gsShift) == 0))
            return false;
        FLines.CutSelection();
        if (OnAfterCutAction)
            OnAfterCutAction();
        return true;
    case TGridKey::gkEscape:
        if (!cutAllowed)
            return false;
        FLines.CutNone();
        return true;
    case TGridKey::gkF2:
        return false; // no cell editor in a read-only grid
    }
    return false;
}

int TIVirtualGridModel::SearchColumn() const
{
    // The sort column is searched when it is above 0 and exists; otherwise column 0 is.
    return FSortColumn > 0 && FColumns.Find(FSortColumn) != nullptr ? FSortColumn : 0;
}

void TIVirtualGridModel::TypeAhead(char16_t character, std::int64_t nowMs)
{
    // Keys within the pause extend the search text, and a later key starts a new search.
    if (FTypedBefore && nowMs - FLastTypeAheadMs <= kTypeAheadPauseMs)
        FSearchText += character;
    else
        FSearchText.assign(1, character);
    FTypedBefore = true;
    FLastTypeAheadMs = nowMs;

    const std::vector<TIVirtualGridLine *> rows = VisibleLines();
    if (rows.empty())
        return;
    const int column = SearchColumn();
    // The score is how many leading characters match one by one, ignoring case.
    const auto score = [&](const TIVirtualGridLine *line) {
        const std::u16string_view text = line->GetCellCaption(column);
        std::size_t n = 0;
        while (n < text.size() && n < FSearchText.size() &&
               CompareTextNoCase(text.substr(n, 1),
                                 std::u16string_view(FSearchText).substr(n, 1)) == 0)
            ++n;
        return static_cast<int>(n);
    };
    // The search starts at the selected row and wraps, so it can find a line above it.
    auto startAt = std::find(rows.begin(), rows.end(), FSelectedLine);
    if (startAt == rows.end())
        startAt = rows.begin();
    const auto start = static_cast<std::size_t>(startAt - rows.begin());
    TIVirtualGridLine *best = rows[start];
    int bestScore = score(best);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        TIVirtualGridLine *line = rows[(start + k) % rows.size()];
        const int lineScore = score(line);
        // A line wins with a longer match, or when the best is still the start line matching one
        // character. Typing "b" on "banana" thus moves to the next line starting with b.
        if (lineScore > 0 && (lineScore > bestScore || (bestScore == 1 && best == rows[start]))) {
            best = line;
            bestScore = lineScore;
        }
    }
    if (best != FSelectedLine) {
        SetSelectedLine(best);
        MakeLineVisible(*best);
    }
}

std::u16string TIVirtualGridModel::CopyCellText() const
{
    const TIVirtualGridLine *line = FSelectedLine;
    // The copy column is the one from the last press; with no selection or no column the text is
    // empty.
    if (line == nullptr || FMouseColumn < 0)
        return {};
    return std::u16string(line->GetCellCaption(FMouseColumn));
}

std::u16string TIVirtualGridModel::CopyLinesText() const
{
    std::vector<const TIVGColumn *> shown;
    // Visible columns are taken in index order; display order does not change the copied field
    // order.
    for (int i = 0; i < FColumns.Count(); ++i) {
        if (FColumns[i].Visible())
            shown.push_back(&FColumns[i]);
    }
    std::u16string text;
    bool first = true;
    for (const TIVirtualGridLine *line = FLines.First(); line != nullptr; line = line->NextLine()) {
        if (!line->Selected())
            continue;
        // Selected lines follow collection order, joined by CRLF, with tab-separated quoted
        // fields.
        if (!first)
            text += u"\r\n";
        first = false;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i > 0)
                text += u'\t';
            text += QuotedCopyField(line->GetCellCaption(shown[i]->Index()));
        }
    }
    return text;
}

TColor TIVirtualGridModel::SelectionColor(const TGridColors &colors, bool focused)
{
    // An unfocused selection is the highlight mixed towards the window colour with weight 0.75.
    return focused ? colors.Highlight
                   : MixColors(colors.Highlight, colors.Window, kUnfocusedSelectionMix);
}

TColor TIVirtualGridModel::RowColor(const TIVirtualGridLine *line, int row, bool focused,
                                    const TGridColors &colors) const
{
    // A selected row takes the selection colour only with full row select. Otherwise odd rows are
    // shaded when that option is set.
    if (line != nullptr && line->Selected() && HasOption(itvFullRowSelect))
        return SelectionColor(colors, focused);
    if (HasOption(itvGridRowShading) && row % 2 != 0)
        return DarkenColor(colors.Window, kRowShading);
    return colors.Window;
}

TCellColors TIVirtualGridModel::CellColors(const TIVirtualGridLine *line, const TIVGColumn &column,
                                           int row, bool focused, const TGridColors &colors) const
{
    TCellColors result{colors.Window,
                       column.TextColor() != clNone ? column.TextColor() : colors.WindowText};
    // Without full row select, only column 0 of a selected line shows as selected, and its text
    // takes the highlight colour only when focused.
    const bool selectedCell =
        line != nullptr && line->Selected() && (HasOption(itvFullRowSelect) || column.Index() == 0);
    if (selectedCell) {
        result.Back = SelectionColor(colors, focused);
        if (focused)
            result.Text = colors.HighlightText;
    } else {
        // Column colour, odd-row shading and the sorted tint apply in that order, each on the
        // previous result.
        if (column.Color() != clNone)
            result.Back = column.Color();
        if (HasOption(itvGridRowShading) && row % 2 != 0)
            result.Back = DarkenColor(result.Back, kRowShading);
        if (column.Index() == FSortColumn && ShadeSortedColumn &&
            !HasOption(itvDontShadeSortedColumn))
            result.Back = MixColors(result.Back, colors.HotLight, kSortedColumnTint);
    }
    // The cut mark dims the text last, so it shows even on selected cells.
    if (line != nullptr && line->Cut())
        result.Text = MixColors(result.Text, colors.Grey, kCutTextMix);
    return result;
}

std::u16string TIVirtualGridModel::HeaderText(const TIVGColumn &column) const
{
    return HeaderMultiLang ? TranslateText(column.Caption()) : column.Caption();
}

int TIVirtualGridModel::AutoColumnWidth(const TIVGColumn &column,
                                        const std::function<int(std::u16string_view)> &textWidth,
                                        int imagesWidth, int stateImagesWidth) const
{
    const bool firstColumn = column.Index() == 0;
    // The header sets the floor; the first column's header also gets the row indent, and MinWidth
    // wins if larger.
    int width =
        std::max(column.MinWidth(), textWidth(HeaderText(column)) + (firstColumn ? RowIndent : 0));
    int firstColumnExtra = 0;
    if (firstColumn) {
        if (imagesWidth > 0)
            firstColumnExtra += imagesWidth + kImageGap;
        if (stateImagesWidth > 0)
            firstColumnExtra += stateImagesWidth + kImageGap;
        // Unless itvHideRoot is set, one extra indent level is added; RowIndentBase always is.
        const int depth = HasOption(itvHideRoot) ? 0 : 1;
        firstColumnExtra += depth * RowIndent + RowIndentBase;
    }
    // Each visible caption adds the text margin and the first column's extras. With images 16
    // wide, the extras are 20 plus the indents.
    for (const TIVirtualGridLine *line : VisibleLines()) {
        width = std::max(width, textWidth(line->GetCellCaption(column.Index())) + kCellTextMargin +
                                    firstColumnExtra);
    }
    return width;
}

} // namespace qvb
