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

/// A caption's place in the collection's caption buffer: its text and the room it may
/// grow into without moving.
struct TIVGCaptionRef
{
    const char16_t *Text = nullptr;
    std::uint32_t Length = 0;
    std::uint32_t Room = 0;
};

/// The captions of every cell of a collection, side by side in a few large blocks rather
/// than one allocation each. A caption that grows past its room moves to the end and
/// leaves a gap; gaps are gathered up (by the collection, which knows every caption) once
/// they outweigh the captions in use.
class TIVGCaptionBuffer
{
public:
    /// Puts `text` in `ref`'s place, or in a new place when it does not fit there.
    void Assign(TIVGCaptionRef &ref, std::u16string_view text);
    /// The room of a caption that no cell uses any more.
    void Release(const TIVGCaptionRef &ref) { FUnused += ref.Room; }
    /// Whether gathering the captions into new blocks is due.
    bool WantsCompaction() const;
    /// Forgets every caption.
    void Clear();
    /// Characters handed out, gaps included.
    std::size_t AllocatedSize() const { return FAllocated; }

private:
    char16_t *Reserve(std::size_t length);

    std::vector<std::unique_ptr<char16_t[]>> FBlocks;
    std::size_t FBlockFree = 0; ///< room left at the end of the last block
    char16_t *FBlockEnd = nullptr;
    std::size_t FAllocated = 0; ///< characters handed out
    std::size_t FUnused = 0;    ///< of which no caption uses any more
};

/// A cell of a line; held by value in its line, its caption in the collection's caption
/// buffer. A reference to a cell stays valid until its line gains cell slots or is cleared;
/// a caption's text until the next caption change in the collection.
class TIVirtualGridCell
{
public:
    TIVirtualGridCell() = default;

    TIVirtualGridLine *Owner() const { return FOwner; }
    std::u16string_view Caption() const { return {FCaption.Text, FCaption.Length}; }
    /// An equal text changes nothing; a different one is reported to the grid.
    void SetCaption(std::u16string_view caption);
    std::int64_t Data() const { return FData; }
    void SetData(std::int64_t data);
    TID64 DataAsID64() const { return Data(); }
    void SetDataAsID64(TID64 id) { SetData(id); }
    int ImageIndex() const { return FImageIndex; }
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
    bool SharesDefaultData() const { return !FDataSet; }

private:
    friend class TIVirtualGridLine;
    friend class TIVirtualGridLines;
    void Changed();

    TIVirtualGridLine *FOwner = nullptr; // none: an empty slot
    TIVGCaptionRef FCaption;
    std::int64_t FData = 0;
    int FImageIndex = -1;
    bool FDataSet = false;
};

/// The cell slots of a line, side by side: the first few inside the line itself, more in
/// one allocation of their own.
class TIVGCellSlots
{
public:
    TIVGCellSlots() = default;
    TIVGCellSlots(const TIVGCellSlots &) = delete;
    TIVGCellSlots &operator=(const TIVGCellSlots &) = delete;

    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TIVirtualGridCell *data() { return FCells; }
    const TIVirtualGridCell *data() const { return FCells; }
    TIVirtualGridCell &operator[](std::size_t index) { return FCells[index]; }
    const TIVirtualGridCell &operator[](std::size_t index) const { return FCells[index]; }
    TIVirtualGridCell *begin() { return FCells; }
    TIVirtualGridCell *end() { return FCells + FCount; }
    const TIVirtualGridCell *begin() const { return FCells; }
    const TIVirtualGridCell *end() const { return FCells + FCount; }
    /// Grows to `count` slots (never shrinks), the new ones empty; the cells may move to
    /// a larger place.
    void resize(std::size_t count);
    void clear();

private:
    static constexpr std::size_t kInlineCells = 4; // the explorer's list has four columns

    // slots past FCount are always empty
    TIVirtualGridCell FInline[kInlineCells];
    std::unique_ptr<TIVirtualGridCell[]> FMore;
    TIVirtualGridCell *FCells = FInline;
    std::size_t FCount = 0;
    std::size_t FRoom = kInlineCells;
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
    std::u16string_view GetCellCaption(int column) const;
    void SetCellData(int column, std::int64_t data) { GetCell(column).SetData(data); }
    std::int64_t GetCellData(int column) const;
    void SetCellImageIndex(int column, int imageIndex)
    {
        GetCell(column).SetImageIndex(imageIndex);
    }
    int GetCellImageIndex(int column) const;
    /// Number of cell slots (some may be empty).
    int Count() const { return static_cast<int>(FCells.size()); }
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
    /// Gives the captions' room back to the collection's buffer.
    void ReleaseCaptions();

    TIVirtualGridLines *FOwner;
    TIVGCellSlots FCells;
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
    ~TIVirtualGridLines();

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
    TIVirtualGridLine *First() const { return FLines.empty() ? nullptr : FLines.front(); }
    TIVirtualGridLine *Last() const { return FLines.empty() ? nullptr : FLines.back(); }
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

    /// The buffer that holds the captions of the cells.
    const TIVGCaptionBuffer &Captions() const { return FCaptions; }

private:
    friend class TIVirtualGridLine;
    friend class TIVirtualGridCell;
    enum : unsigned { ivgcRepaint = 1, ivgcStructure = 2 };

    void Changed(unsigned changes);
    void SetSelectedFlag(TIVirtualGridLine &line, bool selected);
    void DetachLine(TIVirtualGridLine &line);
    void RelinkAround(std::size_t index);
    /// A new line in a free slot of the line blocks.
    TIVirtualGridLine *MakeLine(int cellSlots);
    /// Ends a line and keeps its slot for the next one.
    void FreeLine(TIVirtualGridLine *line);
    /// Ends every line and frees the blocks.
    void FreeAllLines();
    void AssignCaption(TIVirtualGridCell &cell, std::u16string_view text);
    /// Copies every caption in use into a new buffer, leaving the gaps behind.
    void CompactCaptions();

    /// Lines live in blocks of growing size rather than one allocation each.
    struct TLineBlock
    {
        TIVirtualGridLine *Slots = nullptr;
        std::size_t Capacity = 0;
    };

    TIVirtualGridModel *FOwner;
    std::vector<TIVirtualGridLine *> FLines; ///< the lines in order
    std::vector<TLineBlock> FBlocks;
    std::size_t FLastBlockUsed = 0;              ///< slots handed out in the last block
    std::vector<TIVirtualGridLine *> FFreeSlots; ///< slots of freed lines
    TIVGCaptionBuffer FCaptions;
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
