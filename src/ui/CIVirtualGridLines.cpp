// Lines, cells and the line collection of the list grid.
#include "ui/CIVirtualGridLines.h"

#include "base/UCompareText.h"
#include "ui/CIVirtualGridModel.h"

#include <algorithm>
#include <cstring>

namespace qvb {

namespace {

// Fallback values returned by the line's getters for a column that has no cell: data 0 and image
// index -1.
const TIVGCellData kDefaultCellData;
constexpr std::size_t kCaptionBlockSize = 16384; // characters
constexpr std::size_t kCompactionFloor = 65536;  // gaps below this are left alone
// Line blocks double in capacity from this size (16, 32, 64 and so on) until they reach 4096;
// after that, every new block holds 4096 lines.
constexpr std::size_t kFirstLineBlock = 16;      // lines
constexpr std::size_t kLargestLineBlock = 4096;  // lines

// True for an item that ItemsOfCommaText would split or unquote if written bare: any character up
// to the space (blanks and control characters), a double quote or a comma. An empty item needs no
// quotes here.
bool NeedsQuotes(std::u16string_view item)
{
    return std::any_of(item.begin(), item.end(),
                       [](char16_t c) { return c <= u' ' || c == u'"' || c == u','; });
}

} // namespace

// --- the caption buffer

char16_t *TIVGCaptionBuffer::Reserve(std::size_t length)
{
    // A request that does not fit the space left opens a new block. The tail of the old block is
    // abandoned and is not counted in FAllocated. Example: with 100 characters left, asking for
    // 200 gives a 16384-character block with 16184 left after the caption; asking for 20000 gives
    // a block of exactly 20000 with nothing left.
    if (length > FBlockFree) {
        // a caption larger than a block gets a block of its own, which ends the current one
        const std::size_t size = std::max(length, kCaptionBlockSize);
        FBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        FBlockEnd = FBlocks.back().get();
        FBlockFree = size;
    }
    // The caption is carved from the front of the free tail of the last block.
    char16_t *place = FBlockEnd;
    FBlockEnd += length;
    FBlockFree -= length;
    FAllocated += length;
    return place;
}

void TIVGCaptionBuffer::Assign(TIVGCaptionRef &ref, std::u16string_view text)
{
    // Length and Room are 32-bit fields, so longer text cannot be recorded.
    if (text.size() > UINT32_MAX)
        throw EIVirtualGridError("Caption too long");
    const auto length = static_cast<std::uint32_t>(text.size());
    // A caption that fits its room is rewritten in place and keeps its full room, so a caption
    // that shrinks can later grow back without moving. Length zero always fits, so Reserve is
    // never asked for zero characters from here.
    if (length <= ref.Room) {
        // the text may lie in the buffer itself, even overlap the caption it replaces
        if (length > 0)
            std::memmove(const_cast<char16_t *>(ref.Text), text.data(), length * sizeof(char16_t));
        ref.Length = length;
        return;
    }
    // Otherwise the text gets a fresh place sized exactly to it, and the old room counts as a gap.
    // Example: with room 10 and a new text of 12 characters, 12 are reserved, FUnused grows by 10
    // and the ref now has room 12.
    char16_t *place = Reserve(length);
    std::memcpy(place, text.data(), length * sizeof(char16_t));
    FUnused += ref.Room;
    ref = {place, length, length};
}

bool TIVGCaptionBuffer::WantsCompaction() const
{
    // Compaction is due only when the gaps exceed both the floor and the characters still in use.
    // Example: 200000 allocated with 120000 unused leaves 80000 in use, so compaction is due;
    // 60000 unused would stay under the floor.
    return FUnused > kCompactionFloor && FUnused > FAllocated - FUnused;
}

void TIVGCaptionBuffer::Clear()
{
    // Frees every block, so each caption ref into the buffer must be dropped along with this call,
    // as FreeAllLines does by ending every line first.
    FBlocks.clear();
    FBlockFree = 0;
    FBlockEnd = nullptr;
    FAllocated = 0;
    FUnused = 0;
}

// --- cells

void TIVirtualGridCell::Changed()
{
    // Any change to a cell reaches its line as a structure change.
    if (FOwner != nullptr)
        FOwner->Changed(true);
}

void TIVirtualGridCell::SetCaption(std::u16string_view caption)
{
    // Comparing first keeps an equal caption from taking new room or sending a report.
    if (Caption() == caption)
        return;
    // FOwner->FOwner is the collection of the cell's line, which holds the caption buffer.
    if (FOwner == nullptr || FOwner->FOwner == nullptr)
        throw EAssertionFailed(); // a detached cell has no buffer for its caption
    // The buffer may be compacted during this call, which moves every caption of the collection.
    FOwner->FOwner->AssignCaption(*this, caption);
    Changed();
}

void TIVirtualGridCell::SetData(std::int64_t data)
{
    if (Data() == data)
        return;
    // FDataSet marks the cell as no longer using the default record; nothing here clears it again.
    FData = data;
    FDataSet = true;
    Changed();
}

void TIVirtualGridCell::SetImageIndex(int imageIndex)
{
    if (ImageIndex() == imageIndex)
        return;
    FImageIndex = imageIndex;
    FDataSet = true;
    Changed();
}

int TIVirtualGridCell::CellIndex() const
{
    if (FOwner == nullptr)
        return -1;
    const auto &cells = FOwner->FCells;
    // The slot is derived from the cell's address within its line's slot array, so no index is
    // stored. A cell outside that array gives -1.
    if (cells.empty() || this < cells.data() || this >= cells.data() + cells.size())
        return -1;
    return static_cast<int>(this - cells.data());
}

TIVGColumn *TIVirtualGridCell::CellColumn() const
{
    const TIVirtualGridModel *grid = FOwner ? FOwner->VirtualGrid() : nullptr;
    // Find receives -1 for a cell that is not in its line's slots.
    return grid ? grid->Columns().Find(CellIndex()) : nullptr;
}

int TIVirtualGridCell::CaptionItemIndex() const
{
    const TIVGColumn *column = CellColumn();
    if (column == nullptr)
        return -1;
    const auto &items = column->Items();
    // Linear search: when Items holds duplicates, the first case-insensitive match wins.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (SameTextNoCase(items[i], Caption()))
            return static_cast<int>(i);
    }
    return -1;
}

void TIVirtualGridCell::SetCaptionItemIndex(int itemIndex)
{
    // Clearing goes through SetCaption, which returns early when the caption is already empty.
    if (itemIndex < 0) {
        SetCaption(u"");
        return;
    }
    const TIVGColumn *column = CellColumn();
    // A cell with no column raises the same error as an index past the end.
    if (column == nullptr || static_cast<std::size_t>(itemIndex) >= column->Items().size())
        throw EIVirtualGridError(FormatText("List index out of bounds (%d)", itemIndex));
    SetCaption(column->Items()[static_cast<std::size_t>(itemIndex)]);
}

// --- cell slots

void TIVGCellSlots::resize(std::size_t count)
{
    if (count > FRoom) {
        // Growth at least doubles the room. Example: from the four inline slots, resize(5) gives
        // room 8 and resize(20) gives room 20.
        const std::size_t room = std::max(count, FRoom * 2);
        auto more = std::make_unique<TIVirtualGridCell[]>(room);
        // The cells are copied before FMore is replaced, because replacing it frees the old
        // out-of-line slots they may still be in.
        std::copy(FCells, FCells + FCount, more.get());
        FMore = std::move(more);
        FCells = FMore.get();
        FRoom = room;
    }
    // Slots between the old and the new count are already empty, since slots past FCount are kept
    // empty.
    FCount = std::max(FCount, count);
}

void TIVGCellSlots::clear()
{
    // The used slots are reset to empty rather than freeing FMore, so the room is kept for later
    // cells.
    std::fill(FCells, FCells + FCount, TIVirtualGridCell());
    FCount = 0;
}

// --- lines

TIVirtualGridLine::TIVirtualGridLine(TConstructionKey /*key*/, TIVirtualGridLines *owner,
                                     int cellSlots)
    : FOwner(owner)
{
    // The slots start empty, with no owner; a cell comes into use only through GetCell.
    if (cellSlots > 0)
        FCells.resize(static_cast<std::size_t>(cellSlots));
}

TIVirtualGridModel *TIVirtualGridLine::VirtualGrid() const
{
    return FOwner ? FOwner->Owner() : nullptr;
}

void TIVirtualGridLine::Changed(bool structure)
{
    if (FOwner != nullptr)
        FOwner->Changed(structure ? TIVirtualGridLines::ivgcStructure
                                  : TIVirtualGridLines::ivgcRepaint);
}

TIVirtualGridCell &TIVirtualGridLine::GetCell(int column)
{
    if (column < 0)
        throw EIVirtualGridError(FormatText("Indice de colonne invalide %d", column));
    const auto slot = static_cast<std::size_t>(column);
    if (slot >= FCells.size())
        FCells.resize(slot + 1); // the cells move, their line does not
    TIVirtualGridCell &cell = FCells[slot];
    // Setting the owner marks the slot as in use; FindCell treats slots without an owner as
    // missing.
    cell.FOwner = this;
    return cell;
}

TIVirtualGridCell *TIVirtualGridLine::FindCell(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= FCells.size())
        return nullptr;
    const TIVirtualGridCell &cell = FCells[static_cast<std::size_t>(column)];
    // An empty slot inside the slot count is reported as missing, the same as a column past the
    // end.
    return cell.FOwner != nullptr ? const_cast<TIVirtualGridCell *>(&cell) : nullptr;
}

void TIVirtualGridLine::SetCellCaption(int column, std::u16string_view text)
{
    // An empty caption on a missing cell is already the result, so no slot is created for it.
    if (!text.empty()) {
        GetCell(column).SetCaption(text);
    } else if (TIVirtualGridCell *cell = FindCell(column)) {
        cell->SetCaption(text);
    }
}

std::u16string_view TIVirtualGridLine::GetCellCaption(int column) const
{
    const TIVirtualGridCell *cell = FindCell(column);
    return cell ? cell->Caption() : std::u16string_view();
}

std::int64_t TIVirtualGridLine::GetCellData(int column) const
{
    const TIVirtualGridCell *cell = FindCell(column);
    return cell ? cell->Data() : kDefaultCellData.Data;
}

int TIVirtualGridLine::GetCellImageIndex(int column) const
{
    const TIVirtualGridCell *cell = FindCell(column);
    return cell ? cell->ImageIndex() : kDefaultCellData.ImageIndex;
}

void TIVirtualGridLine::ReleaseCaptions()
{
    if (FOwner == nullptr)
        return;
    // Each slot's room (zero for an empty slot) is added to the buffer's gaps; the refs themselves
    // are left unchanged.
    for (const TIVirtualGridCell &cell : FCells)
        FOwner->FCaptions.Release(cell.FCaption);
}

void TIVirtualGridLine::Clear()
{
    if (FCells.empty())
        return;
    // Room is given back before the slots are reset, because clearing them loses the refs.
    ReleaseCaptions();
    FCells.clear();
    Changed(true);
}

int TIVirtualGridLine::Index() const
{
    if (FOwner == nullptr)
        return -1;
    const auto &lines = FOwner->FLines;
    // The cached index is used only after checking that the collection really holds this line
    // there; otherwise a linear search refreshes it.
    if (FIndexCache >= 0 && static_cast<std::size_t>(FIndexCache) < lines.size() &&
        lines[static_cast<std::size_t>(FIndexCache)] == this)
        return FIndexCache;
    const auto found = std::find(lines.begin(), lines.end(), this);
    FIndexCache = found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    return FIndexCache;
}

TIVirtualGridLine *TIVirtualGridLine::NextVisibleLine() const
{
    TIVirtualGridLine *line = FNextLine;
    // Walks the links past hidden lines, so the cost grows with the run of hidden lines skipped.
    while (line != nullptr && !line->Visible())
        line = line->FNextLine;
    return line;
}

TIVirtualGridLine *TIVirtualGridLine::PrevVisibleLine() const
{
    TIVirtualGridLine *line = FPrevLine;
    while (line != nullptr && !line->Visible())
        line = line->FPrevLine;
    return line;
}

void TIVirtualGridLine::PropagateOwner()
{
    for (TIVirtualGridCell &cell : FCells) {
        // Empty slots keep a null owner so that they stay empty.
        if (cell.FOwner != nullptr)
            cell.FOwner = this;
    }
}

void TIVirtualGridLine::SetSelected(bool selected)
{
    // Selecting a hidden line is ignored, so this method never selects a hidden line.
    if (selected == Selected() || (selected && !Visible()))
        return;
    // A detached line has no count to keep, so only its flag changes.
    if (FOwner == nullptr) {
        FLineStates ^= ivglsSelected;
        return;
    }
    // The collection flips the flag and keeps SelectedCount in step.
    FOwner->SetSelectedFlag(*this, selected);
    Changed(false);
    // The grid is told only about unselection.
    if (!selected && FOwner->Owner() != nullptr)
        FOwner->Owner()->LineUnselected(*this);
}

void TIVirtualGridLine::SetCut(bool cut)
{
    if (cut == Cut())
        return;
    FLineStates ^= ivglsCut;
    Changed(false);
}

void TIVirtualGridLine::SetVisible(bool visible)
{
    if (visible == Visible())
        return;
    TIVirtualGridModel *grid = VirtualGrid();
    // The grid is told of hiding while the line still counts as visible, and of showing only after
    // the flag has flipped.
    if (!visible && grid != nullptr)
        grid->LineHidden(*this);
    FLineStates ^= ivglsVisible;
    // The line is already hidden here, and SetSelected(false) still works on a hidden line, so a
    // selected line loses its selection.
    if (!visible)
        SetSelected(false);
    else if (grid != nullptr)
        grid->LineShown(*this);
    Changed(true);
}

void TIVirtualGridLine::SetStateIndex(int stateIndex)
{
    if (FStateIndex == stateIndex)
        return;
    FStateIndex = stateIndex;
    Changed(false);
}

std::u16string TIVirtualGridLine::CommaText() const
{
    std::vector<std::u16string> items;
    // Every slot gives an item, empty slots included. For example, "a", an empty slot and "b c"
    // give a,,"b c".
    items.reserve(FCells.size());
    for (const TIVirtualGridCell &cell : FCells)
        items.emplace_back(cell.Caption());
    return CommaTextOf(items);
}

void TIVirtualGridLine::SetCommaText(std::u16string_view text)
{
    const std::vector<std::u16string> items = ItemsOfCommaText(text);
    // Inside one update, the clearing and each new caption are reported together, once, at
    // EndUpdate.
    if (FOwner != nullptr)
        FOwner->BeginUpdate();
    Clear();
    for (std::size_t i = 0; i < items.size(); ++i)
        SetCellCaption(static_cast<int>(i), items[i]);
    if (FOwner != nullptr)
        FOwner->EndUpdate();
}

// --- the collection

TIVirtualGridLines::TIVirtualGridLines(TIVirtualGridModel *owner)
    : FOwner(owner)
{}

TIVirtualGridLines::~TIVirtualGridLines()
{
    // Lines are ended without DetachLine, so the grid gets no detach or unselect calls here.
    FreeAllLines();
}

TIVirtualGridLine *TIVirtualGridLines::MakeLine(int cellSlots)
{
    // Freed slots are reused last-in first-out before any new block slot is taken.
    const bool reused = !FFreeSlots.empty();
    TIVirtualGridLine *slot = nullptr;
    if (reused) {
        slot = FFreeSlots.back();
        FFreeSlots.pop_back();
    } else {
        if (FBlocks.empty() || FLastBlockUsed == FBlocks.back().Capacity) {
            const std::size_t capacity =
                FBlocks.empty() ? kFirstLineBlock
                                : std::min(FBlocks.back().Capacity * 2, kLargestLineBlock);
            // Reserving first means the push_back that follows allocate cannot throw, so the
            // freshly allocated block cannot be lost.
            FBlocks.reserve(FBlocks.size() + 1);
            FBlocks.push_back({std::allocator<TIVirtualGridLine>().allocate(capacity), capacity});
            FLastBlockUsed = 0;
        }
        slot = FBlocks.back().Slots + FLastBlockUsed;
        ++FLastBlockUsed;
    }
    try {
        return ::new (static_cast<void *>(slot))
            TIVirtualGridLine(TIVirtualGridLine::TConstructionKey(), this, cellSlots);
    } catch (...) {
        // Handing the slot back leaves the slot accounting as it was before the failed
        // construction; a newly opened block stays, unused.
        if (reused)
            FFreeSlots.push_back(slot); // within the capacity it had: cannot fail
        else
            --FLastBlockUsed;
        throw;
    }
}

void TIVirtualGridLines::FreeLine(TIVirtualGridLine *line)
{
    // The destructor does not return caption room, so the room is given back first.
    line->ReleaseCaptions();
    line->~TIVirtualGridLine();
    FFreeSlots.push_back(line);
}

void TIVirtualGridLines::FreeAllLines()
{
    // Slots in FFreeSlots hold lines that have already been ended, so only the lines in FLines are
    // destroyed.
    for (TIVirtualGridLine *line : FLines)
        line->~TIVirtualGridLine();
    FLines.clear();
    FFreeSlots.clear();
    for (const TLineBlock &block : FBlocks)
        std::allocator<TIVirtualGridLine>().deallocate(block.Slots, block.Capacity);
    FBlocks.clear();
    FLastBlockUsed = 0;
    // The buffer is emptied only after every line is gone, since the cells referred to its blocks.
    FCaptions.Clear();
}

void TIVirtualGridLines::AssignCaption(TIVirtualGridCell &cell, std::u16string_view text)
{
    FCaptions.Assign(cell.FCaption, text);
    if (FCaptions.WantsCompaction())
        CompactCaptions();
}

void TIVirtualGridLines::CompactCaptions()
{
    TIVGCaptionBuffer compact;
    for (TIVirtualGridLine *line : FLines) {
        for (TIVirtualGridCell &cell : line->FCells) {
            const std::u16string_view text = cell.Caption();
            // Resetting the ref first makes Assign reserve a fresh place sized exactly to the
            // text; empty captions get no room at all.
            cell.FCaption = {};
            if (!text.empty())
                compact.Assign(cell.FCaption, text);
        }
    }
    FCaptions = std::move(compact); // the old blocks go only now: every text was copied
}

void TIVirtualGridLines::Changed(unsigned changes)
{
    // During an update, change kinds are only gathered as bits.
    if (FUpdateState > 0) {
        FChanges |= changes;
        return;
    }
    if (FOwner != nullptr)
        FOwner->LinesChanged((changes & ivgcStructure) != 0);
}

void TIVirtualGridLines::EndUpdate()
{
    if (FUpdateState <= 0)
        throw EAssertionFailed();
    // Only the outermost EndUpdate reports, and only when something changed.
    if (--FUpdateState > 0 || FChanges == 0)
        return;
    const unsigned changes = FChanges;
    // FChanges is emptied before the report. With FUpdateState back at zero, changes made during
    // the report are passed on at once.
    FChanges = 0;
    Changed(changes);
}

TIVirtualGridLine &TIVirtualGridLines::Add()
{
    // New lines get one slot per column; a collection without a grid gives them none.
    const int slots = FOwner ? FOwner->Columns().Count() : 0;
    TIVirtualGridLine *previous = Last();
    // FLines grows first (to at least 16, then by doubling), so that once the line is built,
    // push_back cannot fail and leave it unlisted.
    if (FLines.size() == FLines.capacity())
        FLines.reserve(std::max<std::size_t>(16, FLines.capacity() * 2));
    TIVirtualGridLine &line = *MakeLine(slots);
    FLines.push_back(&line); // within the capacity: cannot fail
    line.FIndexCache = Count() - 1;
    line.FPrevLine = previous;
    if (previous != nullptr)
        previous->FNextLine = &line;
    Changed(ivgcStructure);
    return line;
}

TIVirtualGridLine &TIVirtualGridLines::GetLine(int index) const
{
    if (index < 0 || index >= Count())
        throw EIVirtualGridError(FormatText("Line index out of bound (%d)", index));
    return *FLines[static_cast<std::size_t>(index)];
}

void TIVirtualGridLines::RelinkAround(std::size_t index)
{
    // Relinks the lines at index - 1, index and index + 1, clamped to the collection; callers pass
    // the index of an existing line, so FLines is not empty. Example: in 8 lines, index 0 relinks
    // 0 to 1 and index 7 relinks 6 to 7.
    const std::size_t first = index > 0 ? index - 1 : 0;
    const std::size_t last = std::min(index + 1, FLines.size() - 1);
    for (std::size_t i = first; i <= last; ++i) {
        TIVirtualGridLine &line = *FLines[i];
        line.FPrevLine = i > 0 ? FLines[i - 1] : nullptr;
        line.FNextLine = i + 1 < FLines.size() ? FLines[i + 1] : nullptr;
        line.FIndexCache = static_cast<int>(i);
    }
}

void TIVirtualGridLines::Exchange(TIVirtualGridLine &line1, TIVirtualGridLine &line2)
{
    Check(line1.FOwner == this && line2.FOwner == this);
    if (&line1 == &line2)
        return;
    const auto index1 = static_cast<std::size_t>(line1.Index());
    const auto index2 = static_cast<std::size_t>(line2.Index());
    // Swapping indexes 2 and 5 relinks 1 to 3 and 4 to 6. For neighbours 2 and 3, the two ranges
    // overlap and still cover every changed link.
    std::swap(FLines[index1], FLines[index2]);
    RelinkAround(index1);
    RelinkAround(index2);
    Changed(ivgcStructure);
}

void TIVirtualGridLines::DetachLine(TIVirtualGridLine &line)
{
    // SetSelectedFlag is used instead of SetSelected, so SelectedCount drops without a repaint
    // report or a LineUnselected call.
    if (line.Selected())
        SetSelectedFlag(line, false);
    if (FOwner != nullptr)
        FOwner->LineDetached(line);
    line.FNextLine = nullptr;
    line.FPrevLine = nullptr;
    line.FIndexCache = -1;
}

void TIVirtualGridLines::Clear()
{
    if (FLines.empty())
        return;
    BeginUpdate();
    // The grid's selected line is dropped before any line is detached or freed.
    if (FOwner != nullptr)
        FOwner->SetSelectedLine(nullptr);
    for (TIVirtualGridLine *line : FLines)
        DetachLine(*line);
    FreeAllLines();
    // The structure change is recorded directly, since freeing the lines reports nothing by
    // itself.
    FChanges |= ivgcStructure;
    EndUpdate();
}

void TIVirtualGridLines::SetCount(int count)
{
    // A negative count is treated as 0.
    count = std::max(count, 0);
    if (count == Count())
        return;
    if (count == 0) {
        Clear();
        return;
    }
    BeginUpdate();
    if (count < Count()) {
        // Reserving room for every freed slot means FreeLine's push_back cannot throw partway
        // through the loop.
        FFreeSlots.reserve(FFreeSlots.size() + FLines.size() - static_cast<std::size_t>(count));
        for (std::size_t i = static_cast<std::size_t>(count); i < FLines.size(); ++i) {
            DetachLine(*FLines[i]);
            FreeLine(FLines[i]);
        }
        FLines.resize(static_cast<std::size_t>(count));
        // count is at least 1 here, so back() exists, and the new last line must not link to a
        // freed one.
        FLines.back()->FNextLine = nullptr;
        FChanges |= ivgcStructure;
    } else {
        FLines.reserve(static_cast<std::size_t>(count));
        // Each Add reports a structure change, which is gathered into the single report at
        // EndUpdate.
        while (Count() < count)
            Add();
    }
    EndUpdate();
}

void TIVirtualGridLines::SetSelectedFlag(TIVirtualGridLine &line, bool selected)
{
    if (line.Selected() == selected)
        return;
    line.FLineStates ^= ivglsSelected;
    FSelectedCount += selected ? 1 : -1;
}

void TIVirtualGridLines::SelectAll()
{
    BeginUpdate();
    // SetSelected itself skips hidden lines, so only visible lines end up selected.
    for (TIVirtualGridLine *line : FLines)
        line->SetSelected(true);
    EndUpdate();
}

void TIVirtualGridLines::SelectNone()
{
    BeginUpdate();
    for (TIVirtualGridLine *line : FLines)
        line->SetSelected(false);
    EndUpdate();
}

void TIVirtualGridLines::CutSelection()
{
    BeginUpdate();
    // Cut follows selection line by line, so unselected lines lose their cut flag.
    for (TIVirtualGridLine *line : FLines)
        line->SetCut(line->Selected());
    EndUpdate();
}

void TIVirtualGridLines::CutNone()
{
    BeginUpdate();
    for (TIVirtualGridLine *line : FLines)
        line->SetCut(false);
    EndUpdate();
}

void TIVirtualGridLines::Reorder(const std::vector<TIVirtualGridLine *> &order)
{
    // The size check and the seen-once check together prove that order is a permutation of FLines.
    // Example: with lines A, B and C, the order B, B, C fails at the second B.
    Check(order.size() == FLines.size());
    // every line once: checked in full before any line moves
    std::vector<bool> named(FLines.size(), false);
    for (const TIVirtualGridLine *line : order) {
        Check(line != nullptr && line->FOwner == this);
        // Index() is valid here because the line belongs to this collection.
        const auto index = static_cast<std::size_t>(line->Index());
        Check(!named[index]);
        named[index] = true;
    }
    // The order is taken over only after every check passes; then every link and cached index is
    // rebuilt.
    FLines = order;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        TIVirtualGridLine &line = *FLines[i];
        line.FIndexCache = static_cast<int>(i);
        line.FPrevLine = i > 0 ? FLines[i - 1] : nullptr;
        line.FNextLine = i + 1 < FLines.size() ? FLines[i + 1] : nullptr;
    }
    Changed(ivgcStructure);
}

// --- comma-separated lists

std::u16string CommaTextOf(const std::vector<std::u16string> &items)
{
    // A bare empty string would read back as no items at all, so a single empty item is written as
    // a quoted empty string.
    if (items.size() == 1 && items.front().empty())
        return u"\"\"";
    std::u16string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += u',';
        const std::u16string &item = items[i];
        // An empty item is written as nothing, so two adjacent commas stand for it.
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += u'"';
        for (const char16_t c : item) {
            // An inner quote is doubled, so b"c becomes "b""c".
            if (c == u'"')
                text += u'"';
            text += c;
        }
        text += u'"';
    }
    return text;
}

std::vector<std::u16string> ItemsOfCommaText(std::u16string_view text)
{
    // a NUL ends the list, as in the platform's own reader
    text = text.substr(0, text.find(u'\0'));
    std::vector<std::u16string> items;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && text[i] <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::u16string item;
        if (text[i] == u'"') {
            // A quoted item runs to its closing quote, reading a doubled quote as one; an unclosed
            // quote takes the rest of the text.
            for (++i; i < text.size(); ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
        } else {
            const std::size_t start = i;
            // An unquoted item ends at a blank, a control character or a comma, so "a b" gives two
            // items.
            while (i < text.size() && text[i] > u' ' && text[i] != u',')
                ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < text.size() && text[i] == u',') {
            // A comma that is the very last character gives a trailing empty item; two commas in a
            // row give an empty item through the unquoted branch. Example: a, "b""c" , gives a,
            // b"c and a final empty item.
            if (i + 1 == text.size())
                items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

} // namespace qvb
