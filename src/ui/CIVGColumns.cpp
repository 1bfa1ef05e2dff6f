// Column settings and the column collection's layout helpers.
#include "ui/CIVGColumns.h"

#include "base/UExceptions.h"
#include "ui/CIVirtualGridModel.h"

#include <algorithm>

namespace qvb {

TIVGColumn::TIVGColumn(TIVGColumns &owner, int index)
    : FOwner(owner)
    , FIndex(index)
    , FRank(index + 1)
{}

void TIVGColumn::Changed()
{
    FOwner.ColumnChanged(*this, false);
}

void TIVGColumn::SetCaption(std::u16string_view caption)
{
    if (FCaption != caption) {
        FCaption = caption;
        Changed();
    }
}

void TIVGColumn::SetHint(std::u16string_view hint)
{
    FHint = hint;
}

void TIVGColumn::SetWidth(int width)
{
    width = std::max(width, 0);
    if (FWidth != width) {
        FWidth = width;
        Changed();
    }
}

void TIVGColumn::SetMinWidth(int minWidth)
{
    FMinWidth = std::max(minWidth, 0);
}

void TIVGColumn::SetAutoWidth(bool autoWidth)
{
    if (FAutoWidth != autoWidth) {
        FAutoWidth = autoWidth;
        Changed();
    }
}

void TIVGColumn::SetVisible(bool visible)
{
    if (FVisible != visible) {
        FVisible = visible;
        Changed();
    }
}

void TIVGColumn::SetAlignment(TAlignment alignment)
{
    if (FAlignment != alignment) {
        FAlignment = alignment;
        Changed();
    }
}

void TIVGColumn::SetRank(int rank)
{
    if (FRank != rank) {
        FRank = rank;
        Changed();
    }
}

void TIVGColumn::SetColor(TColor color)
{
    if (FColor != color) {
        FColor = color;
        Changed();
    }
}

void TIVGColumn::SetTextColor(TColor color)
{
    if (FTextColor != color) {
        FTextColor = color;
        Changed();
    }
}

void TIVGColumn::SetSortKind(TITVSortKind kind)
{
    if (FSortKind != kind) {
        FSortKind = kind;
        FOwner.ColumnChanged(*this, true);
    }
}

void TIVGColumn::SetOnCellCompare(TCellCompareEvent handler)
{
    FOnCellCompare = std::move(handler);
    SetSortKind(iskCustom);
}

void TIVGColumn::SetOnCellNeedText(TCellNeedTextEvent handler)
{
    FOnCellNeedText = std::move(handler);
    Changed();
}

TIVGColumn &TIVGColumns::Add()
{
    FColumns.push_back(std::make_unique<TIVGColumn>(*this, Count()));
    ColumnChanged(*FColumns.back(), false);
    return *FColumns.back();
}

TIVGColumn *TIVGColumns::Find(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FColumns[static_cast<std::size_t>(index)].get();
}

TIVGColumn &TIVGColumns::operator[](int index) const
{
    TIVGColumn *column = Find(index);
    if (column == nullptr)
        throw EAssertionFailed();
    return *column;
}

std::vector<TIVGColumn *> TIVGColumns::VisibleInDisplayOrder() const
{
    std::vector<TIVGColumn *> result;
    for (const auto &column : FColumns) {
        if (column->Visible())
            result.push_back(column.get());
    }
    std::stable_sort(result.begin(), result.end(), [](const TIVGColumn *a, const TIVGColumn *b) {
        return a->Rank() < b->Rank();
    });
    return result;
}

int TIVGColumns::ColumnIndexAt(int x) const
{
    int left = 0;
    for (const TIVGColumn *column : VisibleInDisplayOrder()) {
        if (x >= left && x < left + column->Width())
            return column->Index();
        left += column->Width();
    }
    return -1;
}

int TIVGColumns::TotalWidth() const
{
    int total = 0;
    for (const TIVGColumn *column : VisibleInDisplayOrder())
        total += column->Width();
    return total;
}

TIVGColumn *TIVGColumns::LandingColumn(int x) const
{
    const std::vector<TIVGColumn *> shown = VisibleInDisplayOrder();
    int left = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && left + shown[i]->Width() / 2 > x)
            return shown[i];
        left += shown[i]->Width();
    }
    return nullptr;
}

void TIVGColumns::MoveColumn(TIVGColumn &dragged, TIVGColumn *landing)
{
    const std::vector<TIVGColumn *> shown = VisibleInDisplayOrder();
    if (&dragged == landing || (!shown.empty() && shown.front() == &dragged))
        return;
    if (landing == nullptr) {
        int highest = 0;
        for (const auto &column : FColumns)
            highest = std::max(highest, column->Rank());
        dragged.SetRank(highest + 1);
        return;
    }
    const int rank = landing->Rank();
    for (const auto &column : FColumns) {
        if (column.get() != &dragged && column->Rank() >= rank)
            column->SetRank(column->Rank() + 1);
    }
    dragged.SetRank(rank);
}

void TIVGColumns::ColumnChanged(TIVGColumn &column, bool sortKindChanged)
{
    if (FOwner != nullptr)
        FOwner->ColumnChanged(column, sortKindChanged);
}

} // namespace qvb
