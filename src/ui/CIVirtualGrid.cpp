// The list grid widget's core: construction, the settings the owner sets, the link to the
// model (repaint and queued notifications), the layout of rows and columns with the scroll
// bars, and hit-testing. Painting is in CIVirtualGridPaint.cpp, key, mouse, wheel and
// scroll handling in CIVirtualGridInput.cpp, the built-in menus in CIVirtualGridMenus.cpp.
#include "ui/CIVirtualGrid.h"

#include "ui/CIVirtualGridAccessible.h"
#include "ui/CIVirtualGridQt.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qvb {

namespace {

constexpr double kDesignDpi = 96.0;
constexpr int kBorderHandle = 4; // resize handle on either side of a column's right edge
constexpr int kScrollStep = 8;   // horizontal small step

} // namespace

TIVirtualGrid::TIVirtualGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
    , FModel(this)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    FClock.start();
    static const bool accessible = [] {
        QAccessible::installFactory(VirtualGridAccessibleFactory);
        return true;
    }();
    (void)accessible;
}

TIVirtualGrid::~TIVirtualGrid() = default;

void TIVirtualGrid::SetImages(const QList<QPixmap> &images)
{
    FImages = images;
    GridChanged(true);
}

void TIVirtualGrid::SetColor(TColor color)
{
    FColor = color;
    viewport()->update();
}

void TIVirtualGrid::SetGridColor(TColor color)
{
    FGridColor = color;
    viewport()->update();
}

int TIVirtualGrid::Scaled(int designSize) const
{
    return static_cast<int>(std::lround(designSize * FScale));
}

int TIVirtualGrid::DesignUnits(int pixels) const
{
    return static_cast<int>(std::ceil(pixels / FScale));
}

int TIVirtualGrid::HeaderPixels() const
{
    return FModel.HeaderVisible ? Scaled(FModel.HeaderHeight) : 0;
}

int TIVirtualGrid::RowPixels() const
{
    return std::max(1, Scaled(FModel.RowHeight));
}

bool TIVirtualGrid::IsUpdating() const
{
    return FModel.Lines().UpdateState() > 0;
}

void TIVirtualGrid::GridChanged(bool structure)
{
    if (structure) {
        FLayoutDirty = true;
        AnnounceGridReset(*this);
    }
    ScheduleSettle();
    viewport()->update();
}

void TIVirtualGrid::PostSelectionChanged()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            FModel.DeliverSelectionChanged();
            AnnounceGridSelection(*this);
        },
        Qt::QueuedConnection);
}

void TIVirtualGrid::ScheduleSettle()
{
    if (FSettlePosted)
        return;
    FSettlePosted = true;
    QMetaObject::invokeMethod(
        this, [this] { Settle(); }, Qt::QueuedConnection);
}

void TIVirtualGrid::Settle()
{
    FSettlePosted = false;
    if (IsUpdating())
        return; // the outermost EndUpdate reports the changes
    EnsureLayout();
    UpdateScrollBars();
}

int TIVirtualGrid::EffectiveWidth(const TIVGColumn &column) const
{
    const auto index = static_cast<std::size_t>(column.Index());
    if (column.AutoWidth() && index < FAutoWidths.size())
        return FAutoWidths[index];
    return column.Width();
}

void TIVirtualGrid::EnsureLayout()
{
    if (!FLayoutDirty || IsUpdating())
        return;
    FLayoutDirty = false;
    FScale = std::max(1, logicalDpiY()) / kDesignDpi;
    FRows = FModel.VisibleLines();
    FAllLinesVisible = static_cast<int>(FRows.size()) == FModel.Lines().Count();

    const QFontMetrics metrics(font());
    const auto textWidth = [&](std::u16string_view text) {
        return DesignUnits(metrics.horizontalAdvance(ToQString(text)));
    };
    const int imagesWidth =
        FImages.empty()
            ? 0
            : DesignUnits(static_cast<int>(FImages.front().deviceIndependentSize().width()));
    FAutoWidths.assign(static_cast<std::size_t>(FModel.Columns().Count()), 0);
    for (int i = 0; i < FModel.Columns().Count(); ++i) {
        const TIVGColumn &column = FModel.Columns()[i];
        if (column.AutoWidth() && column.Visible())
            FAutoWidths[static_cast<std::size_t>(i)] =
                FModel.AutoColumnWidth(column, textWidth, imagesWidth, 0);
    }

    FSpans.clear();
    int left = 0;
    for (TIVGColumn *column : FModel.Columns().VisibleInDisplayOrder()) {
        const int width = Scaled(EffectiveWidth(*column));
        FSpans.push_back({column, left, width});
        left += width;
    }
    if (FModel.HeaderFitWidth && !FSpans.empty()) {
        TColumnSpan &last = FSpans.back();
        last.Width = std::max(Scaled(last.Column->MinWidth()), viewport()->width() - last.Left);
    }
    FModel.SetPageRows(PageRowCount(viewport()->height(), HeaderPixels(), 0, RowPixels()));
}

int TIVirtualGrid::TopRow() const
{
    const TIVirtualGridLine *top = FModel.TopLine();
    if (top == nullptr || FRows.empty())
        return 0;
    if (FAllLinesVisible)
        return std::min(top->Index(), static_cast<int>(FRows.size()) - 1);
    const auto at = std::find(FRows.begin(), FRows.end(), top);
    return at == FRows.end() ? 0 : static_cast<int>(at - FRows.begin());
}

int TIVirtualGrid::ColumnLeft(const TColumnSpan &span) const
{
    return span.Left - horizontalScrollBar()->value();
}

void TIVirtualGrid::UpdateScrollBars()
{
    if (FSyncingScrollBars)
        return;
    FSyncingScrollBars = true;
    const int total = FSpans.empty() ? 0 : FSpans.back().Left + FSpans.back().Width;
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, total - viewport()->width()));
    horizontal->setPageStep(std::max(1, viewport()->width()));

    const int rows = static_cast<int>(FRows.size());
    const int page = FModel.PageRows();
    const int top = TopRow();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, std::max({0, rows - page, top}));
    vertical->setPageStep(std::max(1, page));
    vertical->setSingleStep(1);
    vertical->setValue(top);
    FSyncingScrollBars = false;
    if (FLayoutDirty)
        ScheduleSettle(); // a scroll bar came or went: settle once more
}

void TIVirtualGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    FLayoutDirty = true;
    if (FSyncingScrollBars)
        ScheduleSettle();
    else
        Settle();
}

TIVirtualGrid::THit TIVirtualGrid::HitTest(QPoint point)
{
    THit hit;
    if (IsUpdating())
        return hit;
    EnsureLayout();
    const int headerHeight = HeaderPixels();
    if (point.y() < headerHeight) {
        const int handle = Scaled(kBorderHandle);
        for (auto span = FSpans.rbegin(); span != FSpans.rend(); ++span) {
            const int right = ColumnLeft(*span) + span->Width;
            if (!span->Column->AutoWidth() && point.x() >= right - handle &&
                point.x() < right + handle) {
                hit.Kind = THitKind::hkHeaderBorder;
                hit.Column = span->Column;
                return hit;
            }
        }
    }
    for (const TColumnSpan &span : FSpans) {
        const int left = ColumnLeft(span);
        if (point.x() >= left && point.x() < left + span.Width)
            hit.Column = span.Column;
    }
    if (point.y() < headerHeight) {
        hit.Kind = hit.Column != nullptr ? THitKind::hkHeaderButton : THitKind::hkHeaderSpace;
        return hit;
    }
    const int shownRow = (point.y() - headerHeight) / RowPixels();
    const auto row = static_cast<std::size_t>(TopRow()) + static_cast<std::size_t>(shownRow);
    if (row < FRows.size()) {
        hit.Kind = THitKind::hkRow;
        hit.Line = FRows[row];
    } else {
        hit.Kind = THitKind::hkBelowRows;
    }
    return hit;
}

QRect TIVirtualGrid::LineRect(const TIVirtualGridLine &line)
{
    EnsureLayout();
    const auto at = std::find(FRows.begin(), FRows.end(), &line);
    if (at == FRows.end())
        return {};
    const int shown = static_cast<int>(at - FRows.begin()) - TopRow();
    const int top = HeaderPixels() + shown * RowPixels();
    if (shown < 0 || top >= viewport()->height())
        return {};
    return {0, top, viewport()->width(), RowPixels()};
}

QRect TIVirtualGrid::HeaderRect(int columnIndex)
{
    EnsureLayout();
    for (const TColumnSpan &span : FSpans) {
        if (span.Column->Index() == columnIndex)
            return {ColumnLeft(span), 0, span.Width, HeaderPixels()};
    }
    return {};
}

const std::vector<TIVirtualGridLine *> &TIVirtualGrid::ShownRows()
{
    static const std::vector<TIVirtualGridLine *> kNone;
    EnsureLayout();
    return FLayoutDirty ? kNone : FRows; // still dirty: lines are being changed
}

TIVirtualGrid::TCellHit TIVirtualGrid::CellAt(QPoint point)
{
    const THit hit = HitTest(point);
    TCellHit cell;
    if (hit.Kind == THitKind::hkHeaderButton || hit.Kind == THitKind::hkHeaderBorder) {
        cell.Column = hit.Column;
    } else if (hit.Kind == THitKind::hkRow && hit.Line != nullptr) {
        const auto at = std::find(FRows.begin(), FRows.end(), hit.Line);
        cell.Row = static_cast<int>(at - FRows.begin());
        cell.Column = at == FRows.end() ? nullptr : hit.Column;
    }
    return cell;
}

} // namespace qvb
