// The list grid without its widget: lines, columns, selection, keeping a line in view,
// header-click sorting, keyboard moves, type-ahead search and the copy texts. The widget
// forwards its key, mouse and timer events here and paints what this model holds; the
// model reaches the widget only through IVirtualGridView.
#pragma once

#include "ui/CIVGColumns.h"
#include "ui/CIVirtualGridLines.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvb {

/// Control options, in bit order.
enum TITVOption : unsigned {
    itvMultiSelect = 1u << 0,
    itvFullRowSelect = 1u << 1,
    itvHideRoot = 1u << 2,
    itvHideBaseConnector = 1u << 3,
    itvGridLines = 1u << 4,
    itvGridColumns = 1u << 5,
    itvGridRowShading = 1u << 6,
    itvCut = 1u << 7,
    itvEditAlways = 1u << 8,
    itvHoverLight = 1u << 9,
    itvNoLongClickEdit = 1u << 10,
    itvDontShadeSortedColumn = 1u << 11
};
using TITVOptions = unsigned;

/// Sort options handed to the sort: the grid always passes isoRecursive.
enum TITVSortOption : unsigned { isoDescending = 1, isoRecursive = 2 };

/// Modifier keys held with a key or a mouse press.
enum TGridShift : unsigned { gsShift = 1, gsCtrl = 2 };

/// The keys the grid acts on (letters with Ctrl: A, D, X).
enum class TGridKey {
    gkEnter,
    gkUp,
    gkDown,
    gkPageUp,
    gkPageDown,
    gkHome,
    gkEnd,
    gkEscape,
    gkDelete,
    gkF2,
    gkA,
    gkD,
    gkX
};

/// What the model asks of its widget.
class IVirtualGridView
{
public:
    virtual ~IVirtualGridView() = default;
    /// Something shown changed: repaint; on a structure change also drop the recorded
    /// clickable areas.
    virtual void GridChanged(bool structure) = 0;
    /// Queue a call of TIVirtualGridModel::DeliverSelectionChanged on the event loop.
    virtual void PostSelectionChanged() = 0;
};

// Texts of the built-in menus (shown through the translation service).
inline constexpr std::u16string_view kAutoWidthMenuText = u"Largeur Automatique";
inline constexpr std::u16string_view kMinWidthMenuText = u"Largeur Minimale";
inline constexpr std::u16string_view kCustomWidthMenuText = u"Largeur Personnalis\u00E9e...";
inline constexpr std::u16string_view kCustomWidthTitle = u"Custom Width";
inline constexpr std::u16string_view kCustomWidthPrompt = u"Enter width in pixels";
inline constexpr std::u16string_view kScrollHereMenuText = u"D\u00E9filement ici";
inline constexpr std::u16string_view kScrollTopMenuText = u"Debut";
inline constexpr std::u16string_view kScrollBottomMenuText = u"Fin";
inline constexpr std::u16string_view kPageUpMenuText = u"Page pr\u00E9c\u00E9dente";
inline constexpr std::u16string_view kPageDownMenuText = u"Page suivante";

/// System colours the grid paints with, resolved by the widget from its palette.
struct TGridColors
{
    TColor Window = clWhite;     // the control's Color
    TColor WindowText = clBlack; // the control's font colour
    TColor Highlight = RGBColor(0, 120, 215);
    TColor HighlightText = clWhite;
    TColor HotLight = RGBColor(0, 102, 204);
    TColor Grey = RGBColor(128, 128, 128); // cut lines mix their text half-way with it
};

/// Background and text colour of one cell.
struct TCellColors
{
    TColor Back;
    TColor Text;
};

/// Texts of the built-in copy menu for a reference language: French, or English when
/// its primary language (low 8 bits) is 9.
std::u16string CopyCellMenuText(int referenceLanguage);
std::u16string CopyLinesMenuText(int referenceLanguage, int selectedCount);

/// Top row that keeps row `lineRow` in view (rows counted among visible lines): with
/// fewer lines than page rows row 0; a row above the top becomes the top; a row below
/// the last fully shown row becomes that last row; otherwise `topRow` stays. Nothing
/// moves with fewer than 2 lines.
int TopRowToShow(int topRow, int pageRows, int lineRow, int lineCount);

/// Whole rows that fit below the header: (client height - header height - horizontal
/// scroll bar height) / row height, at least 0.
int PageRowCount(int clientHeight, int headerHeight, int scrollBarHeight, int rowHeight);

/// True when a header press counts as a click: released at the exact press position
/// within 0.25 s.
bool IsHeaderClick(int pressX, int pressY, std::int64_t pressMs, int releaseX, int releaseY,
                   std::int64_t releaseMs);

/// A caption as a copied field: in double quotes, inner double quotes doubled.
std::u16string QuotedCopyField(std::u16string_view caption);

/// Compares two lines by a column with a sort kind (the smart comparison for
/// iskSmartText).
int CompareGridLines(const TIVirtualGridLine &a, const TIVirtualGridLine &b,
                     const TIVGColumn &column, TITVSortKind kind);

/// The text shown in a line's cell: the column's OnCellNeedText, else the caption.
std::u16string GridCellText(const TIVirtualGridLine &line, const TIVGColumn &column);

/// The list grid's state and logic.
class TIVirtualGridModel
{
public:
    using TCellEvent = std::function<void(int line, int column)>;

    static constexpr std::int64_t kTypeAheadPauseMs = 1250;
    static constexpr int kWheelLines = 3;

    explicit TIVirtualGridModel(IVirtualGridView *view = nullptr);
    TIVirtualGridModel(const TIVirtualGridModel &) = delete;
    TIVirtualGridModel &operator=(const TIVirtualGridModel &) = delete;
    ~TIVirtualGridModel();

    TIVirtualGridLines &Lines() { return FLines; }
    const TIVirtualGridLines &Lines() const { return FLines; }
    TIVGColumns &Columns() { return FColumns; }
    const TIVGColumns &Columns() const { return FColumns; }

    TITVOptions Options() const { return FOptions; }
    void SetOptions(TITVOptions options);
    bool HasOption(TITVOption option) const { return (FOptions & option) != 0; }

    // Display settings the widget reads (design units at 96 DPI).
    int HeaderHeight = 18;
    int RowHeight = 18;
    int RowIndent = 20;
    int RowIndentBase = 4;
    bool HeaderVisible = true;
    bool HeaderMultiLang = true;
    bool HeaderFitWidth = false;
    bool ShadeSortedColumn = true;
    bool ReadOnly = true;
    std::u16string Caption;

    void BeginUpdate() { FLines.BeginUpdate(); }
    void EndUpdate() { FLines.EndUpdate(); }
    void Clear() { FLines.Clear(); }
    int RowCount() const { return FLines.Count(); }
    void SetRowCount(int count) { FLines.SetCount(count); }

    /// The focused selected line, or none.
    TIVirtualGridLine *SelectedLine() const { return FSelectedLine; }
    /// Selects `line` alone (none for null, a foreign or a hidden line). Inside an
    /// OnSelectionChanged handler the request waits until the handler returns. A change
    /// posts OnSelectionChanged.
    void SetSelectedLine(TIVirtualGridLine *line);
    int SelectedIndex() const { return FSelectedLine ? FSelectedLine->Index() : -1; }
    /// An index outside 0..Count-1 selects none.
    void SetSelectedIndex(int index);

    /// The first line shown; none means the top of the list.
    TIVirtualGridLine *TopLine() const { return FTopLine; }
    /// A line that is not in this grid sets none.
    void SetTopLine(TIVirtualGridLine *line);
    int TopLineIndex() const { return FTopLine ? FTopLine->Index() : -1; }
    void SetTopLineIndex(int index);
    /// Rows that fit in the control (the widget updates it on every resize).
    int PageRows() const { return FPageRows; }
    void SetPageRows(int rows) { FPageRows = rows < 0 ? 0 : rows; }

    /// The visible lines in order (the rows).
    std::vector<TIVirtualGridLine *> VisibleLines() const;
    /// Scrolls so that `line` is in view (TopRowToShow).
    void MakeLineVisible(TIVirtualGridLine &line);
    /// Scrolls by whole rows (the wheel: 3 per notch), clamped to the list.
    void ScrollRows(int rows);

    /// Raised from the widget's event queue after the selected line changed.
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnScrolled;
    std::function<void()> OnAfterCutAction;
    /// The platform double-click: a double-click on a row, or Enter with a line selected.
    std::function<void()> OnDblClick;
    TCellEvent OnCellClick;
    TCellEvent OnCellDblClick;
    /// The tooltip of a line (none when unassigned).
    std::function<std::u16string(const TIVirtualGridLine &)> OnNeedLineHint;
    /// Runs OnSelectionChanged, then any selection asked for from inside it.
    void DeliverSelectionChanged();

    /// Index of the last sorted column, -1 before the first sort (kept by Clear).
    int SortColumn() const { return FSortColumn; }
    TITVSortDirection SortDirection() const { return FSortDirection; }
    /// A click on a column header: sorts by it (reversed when it is the last sorted
    /// column, else in its default direction). False for iskNoSort or no such column.
    bool HeaderClick(int columnIndex);
    /// Sorts every line, visible or hidden, by a column, keeping the top row position.
    void Sort(int columnIndex, TITVSortDirection direction);

    /// Column under the last mouse press (-1: right of the last column).
    int MouseColumn() const { return FMouseColumn; }
    /// A left press on a row (or none: the empty area below the rows). Ctrl toggles and
    /// Shift extends with multi-selection. Raises OnCellClick when over a column.
    void LeftPress(TIVirtualGridLine *line, int column, unsigned shift);
    /// A right press on a row: records the column and selects the row unless selected.
    void RightPress(TIVirtualGridLine *line, int column);
    /// A double-click on a row: OnCellDblClick, then OnDblClick.
    void DoubleClickRow(TIVirtualGridLine &line, int column);
    /// A key press; true when the grid used it.
    bool KeyDown(TGridKey key, unsigned shift);
    /// A printable character typed at `nowMs` (any monotonic milliseconds).
    void TypeAhead(char16_t character, std::int64_t nowMs);
    const std::u16string &SearchText() const { return FSearchText; }

    /// The copy menu: both items need a selected line; copying lines also needs the last
    /// press over a column.
    bool CanCopyCell() const { return FLines.SelectedCount() > 0; }
    bool CanCopyLines() const { return FLines.SelectedCount() > 0 && FMouseColumn >= 0; }
    /// The selected line's caption in the column of the last press (empty right of the
    /// last column).
    std::u16string CopyCellText() const;
    /// Every selected line, top to bottom: the visible columns' captions quoted and
    /// joined by tabs; lines joined by CR LF.
    std::u16string CopyLinesText() const;

    /// The highlight while the control has the focus, else 25 % highlight and 75 % Window.
    static TColor SelectionColor(const TGridColors &colors, bool focused);
    /// Colour of a row right of the last column; `line` none for the empty rows below the
    /// lines, `row` the row number among the visible lines (odd rows shade).
    TColor RowColor(const TIVirtualGridLine *line, int row, bool focused,
                    const TGridColors &colors) const;
    /// Background and text colour of a cell: the selection colours on a selected line,
    /// else the column's Color (or Window), odd rows shaded with itvGridRowShading, the
    /// last sorted column mixed 3 % towards HotLight; cut lines grey their text.
    TCellColors CellColors(const TIVirtualGridLine *line, const TIVGColumn &column, int row,
                           bool focused, const TGridColors &colors) const;

    /// The header text of a column (translated when HeaderMultiLang is on).
    std::u16string HeaderText(const TIVGColumn &column) const;
    /// Width that fits a column's header and its visible cells, in design units;
    /// `textWidth` measures a text, `imagesWidth` / `stateImagesWidth` are 0 without an
    /// image list.
    int AutoColumnWidth(const TIVGColumn &column,
                        const std::function<int(std::u16string_view)> &textWidth, int imagesWidth,
                        int stateImagesWidth) const;

    // Called by the lines and columns.
    void LinesChanged(bool structure);
    void LineDetached(TIVirtualGridLine &line);
    void LineUnselected(TIVirtualGridLine &line);
    void LineHidden(TIVirtualGridLine &line);
    void LineShown(TIVirtualGridLine &line);
    void ColumnChanged(TIVGColumn &column, bool sortKindChanged);

private:
    void ApplySelection(TIVirtualGridLine *line);
    void SetFocusLine(TIVirtualGridLine *line);
    void ExtendSelectionTo(TIVirtualGridLine &line);
    void ToggleLine(TIVirtualGridLine &line);
    void MoveTo(TIVirtualGridLine *line, unsigned shift);
    void PostSelectionChange();
    int SearchColumn() const;
    bool Owns(const TIVirtualGridLine *line) const;

    IVirtualGridView *FView;
    TIVirtualGridLines FLines;
    TIVGColumns FColumns;
    TITVOptions FOptions =
        itvFullRowSelect | itvHideRoot | itvHideBaseConnector | itvGridLines | itvGridColumns;
    TIVirtualGridLine *FSelectedLine = nullptr;
    TIVirtualGridLine *FAnchorLine = nullptr;
    TIVirtualGridLine *FTopLine = nullptr;
    int FPageRows = 0;
    bool FApplyingSelection = false;
    bool FInSelectionChanged = false;
    bool FSelectionChangePosted = false;
    bool FHasPendingSelection = false;
    TIVirtualGridLine *FPendingSelection = nullptr;
    int FSortColumn = -1;
    TITVSortDirection FSortDirection = sdAscending;
    int FMouseColumn = -1;
    std::u16string FSearchText;
    std::int64_t FLastTypeAheadMs = 0;
    bool FTypedBefore = false;
};

} // namespace qvb
