// Lines, cells and the line collection of the list grid.
#include "ui/CIVirtualGridLines.h"

#include "base/UCompareText.h"
#include "ui/CIVirtualGridModel.h"

#include <algorithm>

namespace qvb {

namespace {

const TIVGCellData kDefaultCellData;
const std::u16string kEmptyText;

bool NeedsQuotes(std::u16string_view item)
{
    return std::any_of(item.begin(), item.end(),
                       [](char16_t c) { return c <= u' ' || c == u'"' || c == u','; });
}

} // namespace

// --- cells

const TIVGCellData &TIVirtualGridCell::CellData() const
{
    return FOwnData ? *FOwnData : kDefaultCellData;
}

void TIVirtualGridCell::Changed()
{
    if (FOwner != nullptr)
        FOwner->Changed(true);
}

void TIVirtualGridCell::SetCaption(std::u16string_view caption)
{
    if (FCaption == caption)
        return;
    FCaption = caption;
    Changed();
}

void TIVirtualGridCell::SetData(std::int64_t data)
{
    if (Data() == data)
        return;
    if (!FOwnData)
        FOwnData = std::make_unique<TIVGCellData>(kDefaultCellData);
    FOwnData->Data = data;
    Changed();
}

void TIVirtualGridCell::SetImageIndex(int imageIndex)
{
    if (ImageIndex() == imageIndex)
        return;
    if (!FOwnData)
        FOwnData = std::make_unique<TIVGCellData>(kDefaultCellData);
    FOwnData->ImageIndex = imageIndex;
    Changed();
}

int TIVirtualGridCell::CellIndex() const
{
    if (FOwner == nullptr)
        return -1;
    const auto &cells = FOwner->FCellsList;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].get() == this)
            return static_cast<int>(i);
    }
    return -1;
}

TIVGColumn *TIVirtualGridCell::CellColumn() const
{
    const TIVirtualGridModel *grid = FOwner ? FOwner->VirtualGrid() : nullptr;
    return grid ? grid->Columns().Find(CellIndex()) : nullptr;
}

int TIVirtualGridCell::CaptionItemIndex() const
{
    const TIVGColumn *column = CellColumn();
    if (column == nullptr)
        return -1;
    const auto &items = column->Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (SameTextNoCase(items[i], FCaption))
            return static_cast<int>(i);
    }
    return -1;
}

void TIVirtualGridCell::SetCaptionItemIndex(int itemIndex)
{
    if (itemIndex < 0) {
        SetCaption(u"");
        return;
    }
    const TIVGColumn *column = CellColumn();
    if (column == nullptr || static_cast<std::size_t>(itemIndex) >= column->Items().size())
        throw EIVirtualGridError(FormatText("List index out of bounds (%d)", itemIndex));
    SetCaption(column->Items()[static_cast<std::size_t>(itemIndex)]);
}

// --- lines

TIVirtualGridLine::TIVirtualGridLine(TConstructionKey /*key*/, TIVirtualGridLines *owner,
                                     int cellSlots)
    : FOwner(owner)
    , FCellsList(static_cast<std::size_t>(std::max(cellSlots, 0)))
{}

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
    if (slot >= FCellsList.size())
        FCellsList.resize(slot + 1);
    if (!FCellsList[slot])
        FCellsList[slot] = std::make_unique<TIVirtualGridCell>(this);
    return *FCellsList[slot];
}

TIVirtualGridCell *TIVirtualGridLine::FindCell(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= FCellsList.size())
        return nullptr;
    return FCellsList[static_cast<std::size_t>(column)].get();
}

void TIVirtualGridLine::SetCellCaption(int column, std::u16string_view text)
{
    if (!text.empty()) {
        GetCell(column).SetCaption(text);
    } else if (TIVirtualGridCell *cell = FindCell(column)) {
        cell->SetCaption(text);
    }
}

const std::u16string &TIVirtualGridLine::GetCellCaption(int column) const
{
    const TIVirtualGridCell *cell = FindCell(column);
    return cell ? cell->Caption() : kEmptyText;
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

void TIVirtualGridLine::Clear()
{
    if (FCellsList.empty())
        return;
    FCellsList.clear();
    Changed(true);
}

int TIVirtualGridLine::Index() const
{
    if (FOwner == nullptr)
        return -1;
    const auto &lines = FOwner->FLines;
    if (FIndexCache >= 0 && static_cast<std::size_t>(FIndexCache) < lines.size() &&
        lines[static_cast<std::size_t>(FIndexCache)].get() == this)
        return FIndexCache;
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [this](const auto &line) { return line.get() == this; });
    FIndexCache = found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    return FIndexCache;
}

TIVirtualGridLine *TIVirtualGridLine::NextVisibleLine() const
{
    TIVirtualGridLine *line = FNextLine;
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
    for (auto &cell : FCellsList) {
        if (cell)
            cell->FOwner = this;
    }
}

void TIVirtualGridLine::SetSelected(bool selected)
{
    if (selected == Selected() || (selected && !Visible()))
        return;
    if (FOwner == nullptr) {
        FLineStates ^= ivglsSelected;
        return;
    }
    FOwner->SetSelectedFlag(*this, selected);
    Changed(false);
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
    if (!visible && grid != nullptr)
        grid->LineHidden(*this);
    FLineStates ^= ivglsVisible;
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
    items.reserve(FCellsList.size());
    for (const auto &cell : FCellsList)
        items.push_back(cell ? cell->Caption() : std::u16string());
    return CommaTextOf(items);
}

void TIVirtualGridLine::SetCommaText(std::u16string_view text)
{
    const std::vector<std::u16string> items = ItemsOfCommaText(text);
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

void TIVirtualGridLines::Changed(unsigned changes)
{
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
    if (--FUpdateState > 0 || FChanges == 0)
        return;
    const unsigned changes = FChanges;
    FChanges = 0;
    Changed(changes);
}

TIVirtualGridLine &TIVirtualGridLines::Add()
{
    const int slots = FOwner ? FOwner->Columns().Count() : 0;
    TIVirtualGridLine *previous = Last();
    FLines.push_back(
        std::make_unique<TIVirtualGridLine>(TIVirtualGridLine::TConstructionKey(), this, slots));
    TIVirtualGridLine &line = *FLines.back();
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
    const std::size_t first = index > 0 ? index - 1 : 0;
    const std::size_t last = std::min(index + 1, FLines.size() - 1);
    for (std::size_t i = first; i <= last; ++i) {
        TIVirtualGridLine &line = *FLines[i];
        line.FPrevLine = i > 0 ? FLines[i - 1].get() : nullptr;
        line.FNextLine = i + 1 < FLines.size() ? FLines[i + 1].get() : nullptr;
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
    std::swap(FLines[index1], FLines[index2]);
    RelinkAround(index1);
    RelinkAround(index2);
    Changed(ivgcStructure);
}

void TIVirtualGridLines::DetachLine(TIVirtualGridLine &line)
{
    if (line.Selected())
        SetSelectedFlag(line, false);
    if (FOwner != nullptr)
        FOwner->LineDetached(line);
    line.FOwner = nullptr;
    line.FNextLine = nullptr;
    line.FPrevLine = nullptr;
    line.FIndexCache = -1;
}

void TIVirtualGridLines::Clear()
{
    if (FLines.empty())
        return;
    BeginUpdate();
    if (FOwner != nullptr)
        FOwner->SetSelectedLine(nullptr);
    for (auto &line : FLines)
        DetachLine(*line);
    FLines.clear();
    FChanges |= ivgcStructure;
    EndUpdate();
}

void TIVirtualGridLines::SetCount(int count)
{
    count = std::max(count, 0);
    if (count == Count())
        return;
    if (count == 0) {
        Clear();
        return;
    }
    BeginUpdate();
    if (count < Count()) {
        for (std::size_t i = static_cast<std::size_t>(count); i < FLines.size(); ++i)
            DetachLine(*FLines[i]);
        FLines.resize(static_cast<std::size_t>(count));
        FLines.back()->FNextLine = nullptr;
        FChanges |= ivgcStructure;
    } else {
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
    for (auto &line : FLines)
        line->SetSelected(true);
    EndUpdate();
}

void TIVirtualGridLines::SelectNone()
{
    BeginUpdate();
    for (auto &line : FLines)
        line->SetSelected(false);
    EndUpdate();
}

void TIVirtualGridLines::CutSelection()
{
    BeginUpdate();
    for (auto &line : FLines)
        line->SetCut(line->Selected());
    EndUpdate();
}

void TIVirtualGridLines::CutNone()
{
    BeginUpdate();
    for (auto &line : FLines)
        line->SetCut(false);
    EndUpdate();
}

void TIVirtualGridLines::Reorder(const std::vector<TIVirtualGridLine *> &order)
{
    Check(order.size() == FLines.size());
    // every line once: checked in full before any line moves
    std::vector<bool> named(FLines.size(), false);
    std::vector<std::size_t> from;
    from.reserve(order.size());
    for (const TIVirtualGridLine *line : order) {
        Check(line != nullptr && line->FOwner == this);
        const auto index = static_cast<std::size_t>(line->Index());
        Check(!named[index]);
        named[index] = true;
        from.push_back(index);
    }
    std::vector<std::unique_ptr<TIVirtualGridLine>> reordered;
    reordered.reserve(FLines.size());
    for (const std::size_t index : from)
        reordered.push_back(std::move(FLines[index]));
    FLines = std::move(reordered);
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        TIVirtualGridLine &line = *FLines[i];
        line.FIndexCache = static_cast<int>(i);
        line.FPrevLine = i > 0 ? FLines[i - 1].get() : nullptr;
        line.FNextLine = i + 1 < FLines.size() ? FLines[i + 1].get() : nullptr;
    }
    Changed(ivgcStructure);
}

// --- comma-separated lists

std::u16string CommaTextOf(const std::vector<std::u16string> &items)
{
    if (items.size() == 1 && items.front().empty())
        return u"\"\"";
    std::u16string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += u',';
        const std::u16string &item = items[i];
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += u'"';
        for (const char16_t c : item) {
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
            while (i < text.size() && text[i] > u' ' && text[i] != u',')
                ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < text.size() && text[i] == u',') {
            if (i + 1 == text.size())
                items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

} // namespace qvb
