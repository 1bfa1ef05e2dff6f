// Columns of the list grid: display settings, sort settings and per-column handlers.
#pragma once

#include "ui/UGraphicUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class TIVirtualGridModel;
class TIVirtualGridLine;
class TIVGColumns;

enum TITVSortKind : int {
    iskNoSort,
    iskText,
    iskNumeric,
    iskDateTime,
    iskSmartText,
    iskTag,
    iskData,
    iskCustom,
    iskImageIndex,
    iskHTMLText,
    iskHTMLNumeric,
    iskHTMLSmartText,
    iskSeparatedText
};

enum TITVSortDirection : int { sdAscending, sdDescending };

enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };

/// One column. Every change is reported to the grid, which repaints.
class TIVGColumn
{
public:
    /// Compares two lines in the column (negative, zero, positive).
    using TCellCompareEvent =
        std::function<int(const TIVirtualGridLine &, const TIVirtualGridLine &, int column)>;
    using TBeforeSortEvent = std::function<void(TIVGColumn &)>;
    /// Supplies the text drawn for a line's cell instead of its caption.
    using TCellNeedTextEvent = std::function<std::u16string(const TIVirtualGridLine &, int column)>;

    TIVGColumn(TIVGColumns &owner, int index);

    int Index() const { return FIndex; }

    const std::u16string &Caption() const { return FCaption; }
    void SetCaption(std::u16string_view caption);
    const std::u16string &Text() const { return FCaption; }
    void SetText(std::u16string_view text) { SetCaption(text); }
    const std::u16string &Hint() const { return FHint; }
    void SetHint(std::u16string_view hint);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int minWidth);
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool autoWidth);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    /// Display order: columns show by ascending rank (index + 1 by default).
    int Rank() const { return FRank; }
    void SetRank(int rank);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor color);
    TITVSortKind SortKind() const { return FSortKind; }
    /// Changing the kind of the last sorted column sorts again at once.
    void SetSortKind(TITVSortKind kind);
    TITVSortDirection DefaultSortDirection() const { return FDefaultSortDirection; }
    void SetDefaultSortDirection(TITVSortDirection direction) { FDefaultSortDirection = direction; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    int EditorMode() const { return FEditorMode; }
    void SetEditorMode(int mode) { FEditorMode = mode; }
    std::vector<std::u16string> &Items() { return FItems; }
    const std::vector<std::u16string> &Items() const { return FItems; }
    bool CanCopyValue() const { return FCanCopyValue; }
    void SetCanCopyValue(bool canCopy) { FCanCopyValue = canCopy; }
    std::int64_t Tag() const { return FTag; }
    void SetTag(std::int64_t tag) { FTag = tag; }

    const TBeforeSortEvent &OnBeforeSort() const { return FOnBeforeSort; }
    void SetOnBeforeSort(TBeforeSortEvent handler) { FOnBeforeSort = std::move(handler); }
    const TCellCompareEvent &OnCellCompare() const { return FOnCellCompare; }
    /// Assigning a handler makes the column's sort kind iskCustom.
    void SetOnCellCompare(TCellCompareEvent handler);
    const TCellNeedTextEvent &OnCellNeedText() const { return FOnCellNeedText; }
    void SetOnCellNeedText(TCellNeedTextEvent handler);

private:
    void Changed();

    TIVGColumns &FOwner;
    int FIndex;
    std::u16string FCaption;
    std::u16string FHint;
    int FWidth = 100;
    int FMinWidth = 0;
    bool FAutoWidth = false;
    bool FVisible = true;
    TAlignment FAlignment = taLeftJustify;
    int FRank;
    TColor FColor = clNone;
    TColor FTextColor = clNone;
    TITVSortKind FSortKind = iskSmartText;
    TITVSortDirection FDefaultSortDirection = sdAscending;
    bool FReadOnly = true;
    int FEditorMode = 0;
    std::vector<std::u16string> FItems;
    bool FCanCopyValue = false;
    std::int64_t FTag = 0;
    TBeforeSortEvent FOnBeforeSort;
    TCellCompareEvent FOnCellCompare;
    TCellNeedTextEvent FOnCellNeedText;
};

/// The grid's columns, by index; display order follows the ranks.
class TIVGColumns
{
public:
    explicit TIVGColumns(TIVirtualGridModel *owner)
        : FOwner(owner)
    {}

    TIVirtualGridModel *Owner() const { return FOwner; }
    /// A new column at the end, with the default settings and rank index + 1.
    TIVGColumn &Add();
    int Count() const { return static_cast<int>(FColumns.size()); }
    /// The column at an index, or none when out of range.
    TIVGColumn *Find(int index) const;
    TIVGColumn &operator[](int index) const;
    /// Visible columns by ascending rank (equal ranks by index).
    std::vector<TIVGColumn *> VisibleInDisplayOrder() const;
    /// Index of the visible column under `x` (pixels from the left edge of the first
    /// column, in design units), -1 right of the last column or left of the first.
    int ColumnIndexAt(int x) const;
    /// Total width of the visible columns.
    int TotalWidth() const;
    /// Where a column dragged by its header lands when dropped at `x`: the first visible
    /// column, from the second in display order, whose middle lies right of `x`; none
    /// (go last) when `x` is right of every middle.
    TIVGColumn *LandingColumn(int x) const;
    /// Moves `dragged` before `landing` (taking its rank, the others at or above moving
    /// up by one), or last when `landing` is none. The first column always stays first.
    void MoveColumn(TIVGColumn &dragged, TIVGColumn *landing);

private:
    friend class TIVGColumn;
    void ColumnChanged(TIVGColumn &column, bool sortKindChanged);

    TIVirtualGridModel *FOwner;
    std::vector<std::unique_ptr<TIVGColumn>> FColumns;
};

} // namespace qvb
