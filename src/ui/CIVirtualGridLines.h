// Lines and cells of the list grid: the ordered line collection with its update nesting
// and selection count, lines with their cells, flags, links and cached index, and cells
// that share one default data record until their data or image is set.
#pragma once

#include "base/UExceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class TIVirtualGridModel;
class TIVirtualGridLines;
class TIVirtualGridLine;
class TIVGColumn;

/// A line or column index out of range.
class EIVirtualGridError : public Exception
{
public:
    using Exception::Exception;
};

/// An identifier value kept in a 64-bit data field.
using TID64 = std::int64_t;

/// The data record of a cell.
struct TIVGCellData
{
    std::int64_t Data = 0;
    int ImageIndex = -1;
};

/// A cell of a line; owned by its line.
class TIVirtualGridCell
{
public:
    explicit TIVirtualGridCell(TIVirtualGridLine *owner)
        : FOwner(owner)
    {}

    TIVirtualGridLine *Owner() const { return FOwner; }
    const std::u16string &Caption() const { return FCaption; }
    /// An equal text changes nothing; a different one is reported to the grid.
    void SetCaption(std::u16string_view caption);
    std::int64_t Data() const { return CellData().Data; }
    void SetData(std::int64_t data);
    TID64 DataAsID64() const { return Data(); }
    void SetDataAsID64(TID64 id) { SetData(id); }
    int ImageIndex() const { return CellData().ImageIndex; }
    void SetImageIndex(int imageIndex);
    /// Index of the caption in the column's Items (case-insensitive), -1 when absent or
    /// when the cell has no column.
    int CaptionItemIndex() const;
    /// Takes the caption from the column's Items; a negative index clears it. Raises
    /// EIVirtualGridError ("List index out of bounds (%d)") past the end of Items.
    void SetCaptionItemIndex(int itemIndex);
    /// Slot of the cell in its line, -1 when detached.
    int CellIndex() const;
    /// The column of CellIndex(), none when out of range.
    TIVGColumn *CellColumn() const;
    /// True until the data or the image index is first changed.
    bool SharesDefaultData() const { return FOwnData == nullptr; }

private:
    friend class TIVirtualGridLine;
    const TIVGCellData &CellData() const;
    void Changed();

    TIVirtualGridLine *FOwner;
    std::u16string FCaption;
    std::unique_ptr<TIVGCellData> FOwnData; // none: the shared read-only default record
};

enum TIVGLineState : unsigned { ivglsSelected = 1, ivglsCut = 2, ivglsVisible = 4 };

/// A line of the grid; owned by its collection, which alone makes lines and never gives
/// one away: a line lives until Clear, a smaller Count or the collection's end.
class TIVirtualGridLine
{
public:
    /// Only TIVirtualGridLines can make a key, so only it can make a line.
    class TConstructionKey
    {
        friend class TIVirtualGridLines;
        TConstructionKey() = default;
    };

    TIVirtualGridLine(TConstructionKey, TIVirtualGridLines *owner, int cellSlots);
    TIVirtualGridLine(const TIVirtualGridLine &) = delete;
    TIVirtualGridLine &operator=(const TIVirtualGridLine &) = delete;

    TIVirtualGridLines *Owner() const { return FOwner; }
    /// The grid that owns the collection, or none.
    TIVirtualGridModel *VirtualGrid() const;

    /// The cell of a column, created on demand (missing slots are added empty). Raises
    /// EIVirtualGridError ("Indice de colonne invalide %d") for a negative column.
    TIVirtualGridCell &GetCell(int column);
    /// The cell of a column, none when missing.
    TIVirtualGridCell *FindCell(int column) const;
    /// A non-empty text creates the cell if needed; an empty one only clears an existing
    /// cell's caption.
    void SetCellCaption(int column, std::u16string_view text);
    /// The caption, empty for a missing cell.
    const std::u16string &GetCellCaption(int column) const;
    void SetCellData(int column, std::int64_t data) { GetCell(column).SetData(data); }
    std::int64_t GetCellData(int column) const;
    void SetCellImageIndex(int column, int imageIndex)
    {
        GetCell(column).SetImageIndex(imageIndex);
    }
    int GetCellImageIndex(int column) const;
    /// Number of cell slots (some may be empty).
    int Count() const { return static_cast<int>(FCellsList.size()); }
    /// Drops every cell.
    void Clear();

    /// Position in the collection, -1 when detached.
    int Index() const;
    bool IsFirstLine() const { return FOwner != nullptr && FPrevLine == nullptr; }
    bool IsLastLine() const { return FOwner != nullptr && FNextLine == nullptr; }
    TIVirtualGridLine *NextLine() const { return FNextLine; }
    TIVirtualGridLine *PrevLine() const { return FPrevLine; }
    TIVirtualGridLine *NextVisibleLine() const;
    TIVirtualGridLine *PrevVisibleLine() const;
    bool IsFirstVisibleLine() const { return FOwner != nullptr && PrevVisibleLine() == nullptr; }
    bool IsLastVisibleLine() const { return FOwner != nullptr && NextVisibleLine() == nullptr; }
    /// Points every cell back at this line.
    void PropagateOwner();

    bool Selected() const { return (FLineStates & ivglsSelected) != 0; }
    /// Only a visible line can be selected; the collection's SelectedCount follows.
    void SetSelected(bool selected);
    bool Cut() const { return (FLineStates & ivglsCut) != 0; }
    void SetCut(bool cut);
    bool Visible() const { return (FLineStates & ivglsVisible) != 0; }
    /// Hiding moves the top line on and unselects the line; showing the first line makes
    /// it the top line.
    void SetVisible(bool visible);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int stateIndex);
    /// The caller's object behind the line; never freed by the grid.
    void *Data() const { return FData; }
    void SetData(void *data) { FData = data; }
    std::int64_t Tag() const { return FTag; }
    void SetTag(std::int64_t tag) { FTag = tag; }
    TID64 TagAsID64() const { return FTag; }
    void SetTagAsID64(TID64 id) { FTag = id; }
    std::int32_t StateTag() const { return FStateTag; }
    void SetStateTag(std::int32_t stateTag) { FStateTag = stateTag; }

    /// Captions of all slots as a comma-separated list (items with blanks, commas or
    /// quotes are quoted, inner quotes doubled).
    std::u16string CommaText() const;
    /// Clears the cells and sets one caption per item of the list.
    void SetCommaText(std::u16string_view text);

private:
    friend class TIVirtualGridLines;
    friend class TIVirtualGridCell;

    void Changed(bool structure);

    TIVirtualGridLines *FOwner;
    std::vector<std::unique_ptr<TIVirtualGridCell>> FCellsList;
    void *FData = nullptr;
    std::int64_t FTag = 0;
    std::int32_t FStateTag = 0;
    std::int32_t FStateIndex = 0;
    unsigned FLineStates = ivglsVisible;
    TIVirtualGridLine *FNextLine = nullptr;
    TIVirtualGridLine *FPrevLine = nullptr;
    mutable int FIndexCache = -1;
};

/// The ordered lines of a grid.
class TIVirtualGridLines
{
public:
    /// `owner` is the grid, or none for a detached collection.
    explicit TIVirtualGridLines(TIVirtualGridModel *owner = nullptr);
    TIVirtualGridLines(const TIVirtualGridLines &) = delete;
    TIVirtualGridLines &operator=(const TIVirtualGridLines &) = delete;

    TIVirtualGridModel *Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FLines.size()); }
    /// 0 clears; a smaller count frees the lines beyond it; a larger one appends empty
    /// lines.
    void SetCount(int count);
    int SelectedCount() const { return FSelectedCount; }

    /// A new line at the end, its cell slots pre-sized to the grid's column count.
    TIVirtualGridLine &Add();
    /// Raises EIVirtualGridError ("Line index out of bound (%d)") outside 0..Count-1.
    TIVirtualGridLine &GetLine(int index) const;
    TIVirtualGridLine &operator[](int index) const { return GetLine(index); }
    TIVirtualGridLine *First() const { return FLines.empty() ? nullptr : FLines.front().get(); }
    TIVirtualGridLine *Last() const { return FLines.empty() ? nullptr : FLines.back().get(); }
    /// Swaps two lines of this collection (EAssertionFailed for a foreign line).
    void Exchange(TIVirtualGridLine &line1, TIVirtualGridLine &line2);
    /// Frees every line inside one update; the grid's selection becomes none.
    void Clear();

    void SelectAll();
    void SelectNone();
    /// Cut flag = selected flag, for every line.
    void CutSelection();
    void CutNone();

    /// Calls nest; the outermost EndUpdate reports the accumulated changes once.
    void BeginUpdate() { ++FUpdateState; }
    void EndUpdate();
    int UpdateState() const { return FUpdateState; }

    /// Puts the lines in the given order and rebuilds the links and the cached indexes.
    /// `order` only names the lines: it must hold each line of this collection exactly
    /// once, else EAssertionFailed is raised and the order is left as it was.
    void Reorder(const std::vector<TIVirtualGridLine *> &order);

private:
    friend class TIVirtualGridLine;
    enum : unsigned { ivgcRepaint = 1, ivgcStructure = 2 };

    void Changed(unsigned changes);
    void SetSelectedFlag(TIVirtualGridLine &line, bool selected);
    void DetachLine(TIVirtualGridLine &line);
    void RelinkAround(std::size_t index);

    TIVirtualGridModel *FOwner;
    std::vector<std::unique_ptr<TIVirtualGridLine>> FLines;
    int FUpdateState = 0;
    int FSelectedCount = 0;
    unsigned FChanges = 0;
};

/// Items as a comma-separated list: an item holding a blank, a control character, a
/// comma or a double quote is quoted with inner quotes doubled; a single empty item is
/// "\"\"".
std::u16string CommaTextOf(const std::vector<std::u16string> &items);
/// The items of a comma-separated list (blanks outside quotes also separate items).
std::vector<std::u16string> ItemsOfCommaText(std::u16string_view text);

} // namespace qvb
