// The list grid widget: event forwarding to the model, painting, and the built-in menus.
#include "ui/CIVirtualGrid.h"

#include "services/UMultiLang.h"
#include "ui/UParseText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace qvb {

namespace {

constexpr double kDesignDpi = 96.0;
constexpr int kCaptionInset = 3;  // caption margin on both sides of a cell
constexpr int kImageGap = 4;      // after the first cell's image
constexpr int kBorderHandle = 4;  // resize handle on either side of a column's right edge
constexpr int kDragThreshold = 2; // pixels a header press moves before it drags
constexpr int kPixelsPerChar = 3; // captions are cut to one character per 3 pixels
constexpr int kMinCellWidth = 3;  // narrower cells show no content
constexpr int kScrollStep = 8;    // horizontal small step
constexpr int kWheelNotch = 120;  // angle delta of one wheel notch
constexpr int kArrowWidth = 8;    // sort arrow in the header
constexpr int kMarkerWidth = 3;   // column drop marker
constexpr double kMarkerDarken = 0.2;
constexpr double kDraggedOpacity = 0.6;
constexpr double kMaxCustomWidth = 100000;
constexpr TColor kCutGrey = RGBColor(128, 128, 128);

QColor ToQColor(TColor color)
{
    return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
            static_cast<int>((color >> 16) & 0xFF)};
}

TColor ToTColor(const QColor &color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

QString Translated(std::u16string_view text)
{
    return ToQString(TranslateText(text));
}

Qt::Alignment AlignmentFlags(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// A brush that sets only the pixels whose coordinate along a line is even (with the
// painter's brush origin at 0, 0).
QBrush DottedBrush(const QColor &color, bool horizontal)
{
    QImage pattern(horizontal ? 2 : 1, horizontal ? 1 : 2, QImage::Format_ARGB32);
    pattern.fill(Qt::transparent);
    pattern.setPixelColor(0, 0, color);
    return QBrush(pattern);
}

unsigned ShiftOf(Qt::KeyboardModifiers modifiers)
{
    unsigned shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= gsShift;
    if (modifiers & Qt::ControlModifier)
        shift |= gsCtrl;
    return shift;
}

bool GridKeyOf(int key, TGridKey &gridKey)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        gridKey = TGridKey::gkEnter;
        return true;
    case Qt::Key_Up:
        gridKey = TGridKey::gkUp;
        return true;
    case Qt::Key_Down:
        gridKey = TGridKey::gkDown;
        return true;
    case Qt::Key_PageUp:
        gridKey = TGridKey::gkPageUp;
        return true;
    case Qt::Key_PageDown:
        gridKey = TGridKey::gkPageDown;
        return true;
    case Qt::Key_Home:
        gridKey = TGridKey::gkHome;
        return true;
    case Qt::Key_End:
        gridKey = TGridKey::gkEnd;
        return true;
    case Qt::Key_Escape:
        gridKey = TGridKey::gkEscape;
        return true;
    case Qt::Key_Delete:
        gridKey = TGridKey::gkDelete;
        return true;
    case Qt::Key_F2:
        gridKey = TGridKey::gkF2;
        return true;
    case Qt::Key_A:
        gridKey = TGridKey::gkA;
        return true;
    case Qt::Key_D:
        gridKey = TGridKey::gkD;
        return true;
    case Qt::Key_X:
        gridKey = TGridKey::gkX;
        return true;
    default:
        return false;
    }
}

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

// --- the model's view

void TIVirtualGrid::GridChanged(bool structure)
{
    if (structure)
        FLayoutDirty = true;
    ScheduleSettle();
    viewport()->update();
}

void TIVirtualGrid::PostSelectionChanged()
{
    QMetaObject::invokeMethod(
        this, [this] { FModel.DeliverSelectionChanged(); }, Qt::QueuedConnection);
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

// --- layout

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

void TIVirtualGrid::scrollContentsBy(int /*dx*/, int dy)
{
    if (!FSyncingScrollBars && dy != 0 && !IsUpdating()) {
        EnsureLayout();
        const auto row = static_cast<std::size_t>(verticalScrollBar()->value());
        if (row < FRows.size())
            FModel.SetTopLine(FRows[row]);
    }
    viewport()->update();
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

TGridColors TIVirtualGrid::PaletteColors() const
{
    const QPalette &colors = palette();
    TGridColors result;
    result.Window =
        FColor != clNone ? FColor : ToTColor(colors.color(QPalette::Active, QPalette::Base));
    result.WindowText = ToTColor(colors.color(QPalette::Active, QPalette::Text));
    result.Highlight = ToTColor(colors.color(QPalette::Active, QPalette::Highlight));
    result.HighlightText = ToTColor(colors.color(QPalette::Active, QPalette::HighlightedText));
    result.HotLight = ToTColor(colors.color(QPalette::Active, QPalette::Link));
    result.Grey = kCutGrey;
    return result;
}

// --- painting

void TIVirtualGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const TGridColors colors = PaletteColors();
    if (IsUpdating()) {
        // lines may be gone until the outermost EndUpdate reports the change
        painter.fillRect(event->rect(), ToQColor(colors.Window));
        return;
    }
    EnsureLayout();
    const bool focused = hasFocus();
    const int headerHeight = HeaderPixels();
    const int rowHeight = RowPixels();
    const int height = viewport()->height();
    const QRect exposed = event->rect();
    const int topRow = TopRow();
    int row = topRow;
    for (int y = headerHeight; y < height; y += rowHeight, ++row) {
        const auto index = static_cast<std::size_t>(row);
        const TIVirtualGridLine *line = index < FRows.size() ? FRows[index] : nullptr;
        if (y + rowHeight > exposed.top() && y <= exposed.bottom())
            PaintRow(painter, line, row, y, colors, focused);
    }
    PaintGrid(painter);
    if (focused && FModel.SelectedLine() == nullptr && !FRows.empty() && topRow == 0 &&
        !FSpans.empty()) {
        const int left = ColumnLeft(FSpans.front());
        const int right = ColumnLeft(FSpans.back()) + FSpans.back().Width;
        painter.setPen(QPen(ToQColor(colors.WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(left, headerHeight, right - left - 1, rowHeight - 1);
    }
    PaintHeader(painter);
}

void TIVirtualGrid::PaintRow(QPainter &painter, const TIVirtualGridLine *line, int row, int top,
                             const TGridColors &colors, bool focused)
{
    const int rowHeight = RowPixels();
    const int width = viewport()->width();
    painter.fillRect(0, top, width, rowHeight,
                     ToQColor(FModel.RowColor(line, row, focused, colors)));
    for (const TColumnSpan &span : FSpans) {
        const QRect cell(ColumnLeft(span), top, span.Width, rowHeight);
        if (cell.right() < 0 || cell.left() >= width)
            continue;
        const TCellColors cellColors = FModel.CellColors(line, *span.Column, row, focused, colors);
        painter.fillRect(cell, ToQColor(cellColors.Back));
        if (line != nullptr && cell.width() >= kMinCellWidth)
            PaintCellContent(painter, *line, span, cell, cellColors.Text);
    }
    if (line != nullptr && FModel.HasOption(itvGridLines) && !FSpans.empty()) {
        const int left = ColumnLeft(FSpans.front());
        const int right = ColumnLeft(FSpans.back()) + FSpans.back().Width;
        const TColor gridColor =
            FGridColor != clNone ? FGridColor : ToTColor(palette().color(QPalette::Button));
        painter.fillRect(QRect(left, top + rowHeight - 1, right - left, 1),
                         DottedBrush(ToQColor(gridColor), true));
    }
}

void TIVirtualGrid::PaintCellContent(QPainter &painter, const TIVirtualGridLine &line,
                                     const TColumnSpan &span, QRect cell, TColor textColor)
{
    const TIVGColumn &column = *span.Column;
    int x = cell.left();
    const int right = cell.left() + cell.width();
    if (column.Index() == 0) {
        x += Scaled(FModel.RowIndentBase);
        if (!FImages.empty()) {
            const QSizeF imageSize = FImages.front().deviceIndependentSize();
            const int imageWidth = static_cast<int>(imageSize.width());
            const int imageIndex = line.GetCellImageIndex(0);
            if (imageIndex >= 0 && imageIndex < FImages.size() && x + imageWidth <= right) {
                const int imageTop =
                    cell.top() + (cell.height() - static_cast<int>(imageSize.height())) / 2;
                painter.drawPixmap(x, imageTop, FImages[imageIndex]);
            }
            x += imageWidth + Scaled(kImageGap);
        }
    }
    const int inset = Scaled(kCaptionInset);
    const QRect textRect(x + inset, cell.top(), right - inset - (x + inset), cell.height());
    if (textRect.width() <= 0)
        return;
    QString text = ToQString(column.OnCellNeedText() ? column.OnCellNeedText()(line, column.Index())
                                                     : line.GetCellCaption(column.Index()));
    const qsizetype maxChars = std::max(1, textRect.width() / kPixelsPerChar);
    if (text.size() > maxChars) {
        // cut before measuring; the ellipsis still shows that something was cut
        text.truncate(maxChars);
        text += QChar(0x2026);
    }
    text = painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    painter.setPen(ToQColor(textColor));
    painter.drawText(
        textRect, AlignmentFlags(column.Alignment()) | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TIVirtualGrid::PaintGrid(QPainter &painter)
{
    if (!FModel.HasOption(itvGridColumns))
        return;
    const TColor gridColor =
        FGridColor != clNone ? FGridColor : ToTColor(palette().color(QPalette::Button));
    const QBrush dotted = DottedBrush(ToQColor(gridColor), false);
    const int top = HeaderPixels();
    const int height = viewport()->height() - top;
    for (const TColumnSpan &span : FSpans) {
        const int x = ColumnLeft(span) + span.Width - 1;
        if (x >= 0 && x < viewport()->width())
            painter.fillRect(QRect(x, top, 1, height), dotted);
    }
}

void TIVirtualGrid::PaintHeader(QPainter &painter)
{
    if (!FModel.HeaderVisible)
        return;
    const int height = HeaderPixels();
    painter.fillRect(0, 0, viewport()->width(), height, palette().color(QPalette::Light));
    for (const TColumnSpan &span : FSpans) {
        const QRect rect(ColumnLeft(span), 0, span.Width, height);
        if (rect.right() >= 0 && rect.left() < viewport()->width())
            PaintHeaderButton(painter, span, rect);
    }
    if (FDrag != TDrag::dkColumnDrag || FDragColumn == nullptr)
        return;
    // the drop marker before the landing column, and the dragged button under the pointer
    const int xOffset = horizontalScrollBar()->value();
    const TIVGColumn *landing = FModel.Columns().LandingColumn(DesignUnits(FDragX + xOffset));
    int markerX = FSpans.empty() ? 0 : ColumnLeft(FSpans.back()) + FSpans.back().Width;
    for (const TColumnSpan &span : FSpans) {
        if (span.Column == landing)
            markerX = ColumnLeft(span);
    }
    const TColor highlight = ToTColor(palette().color(QPalette::Active, QPalette::Highlight));
    painter.fillRect(markerX - kMarkerWidth / 2, 0, kMarkerWidth, height,
                     ToQColor(DarkenColor(highlight, kMarkerDarken)));
    for (const TColumnSpan &span : FSpans) {
        if (span.Column != FDragColumn)
            continue;
        const int grabOffset = FPressPos.x() - ColumnLeft(span);
        painter.setOpacity(kDraggedOpacity);
        PaintHeaderButton(painter, span, QRect(FDragX - grabOffset, 0, span.Width, height));
        painter.setOpacity(1.0);
    }
}

void TIVirtualGrid::PaintHeaderButton(QPainter &painter, const TColumnSpan &span, QRect rect)
{
    const TIVGColumn &column = *span.Column;
    const bool sortable = column.SortKind() != iskNoSort;
    if (sortable) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect;
        option.state |= QStyle::State_Raised;
        option.orientation = Qt::Horizontal;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    } else {
        painter.fillRect(rect, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    const int inset = Scaled(kCaptionInset);
    QRect textRect = rect.adjusted(inset, 0, -inset, 0);
    if (sortable && column.Index() == FModel.SortColumn()) {
        const int arrowWidth = Scaled(kArrowWidth);
        const int centerX = rect.right() - inset - arrowWidth / 2;
        const int centerY = rect.center().y();
        const int half = arrowWidth / 2;
        const int rise = std::max(2, arrowWidth / 4);
        const bool up = FModel.SortDirection() == sdAscending;
        const QPoint arrow[3] = {
            {centerX - half, up ? centerY + rise : centerY - rise},
            {centerX + half, up ? centerY + rise : centerY - rise},
            {centerX, up ? centerY - rise : centerY + rise},
        };
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Active, QPalette::Highlight));
        painter.drawPolygon(arrow, 3);
        painter.restore();
        textRect.setRight(centerX - half - inset);
    }
    if (textRect.width() <= 0)
        return;
    const QString caption = painter.fontMetrics().elidedText(ToQString(FModel.HeaderText(column)),
                                                             Qt::ElideRight, textRect.width());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textRect,
                     AlignmentFlags(column.Alignment()) | Qt::AlignVCenter | Qt::TextSingleLine,
                     caption);
}

// --- mouse and keys

void TIVirtualGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const THit hit = HitTest(point);
    const int column = hit.Column != nullptr ? hit.Column->Index() : -1;
    if (event->button() == Qt::RightButton) {
        FModel.RightPress(hit.Kind == THitKind::hkRow ? hit.Line : nullptr, column);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    switch (hit.Kind) {
    case THitKind::hkRow:
    case THitKind::hkBelowRows:
        FModel.LeftPress(hit.Line, column, ShiftOf(event->modifiers()));
        break;
    case THitKind::hkHeaderButton:
        FDrag = TDrag::dkHeaderPress;
        FDragColumn = hit.Column;
        FPressPos = point;
        FPressMs = FClock.elapsed();
        break;
    case THitKind::hkHeaderBorder:
        FDrag = TDrag::dkResize;
        FDragColumn = hit.Column;
        FPressPos = point;
        FResizeStartWidth = Scaled(EffectiveWidth(*hit.Column));
        break;
    default:
        break;
    }
}

void TIVirtualGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    switch (FDrag) {
    case TDrag::dkHeaderPress: {
        const bool moved = (point - FPressPos).manhattanLength() > kDragThreshold;
        const auto visible = FModel.Columns().VisibleInDisplayOrder();
        const bool first = !visible.empty() && visible.front() == FDragColumn;
        if (moved && !first) {
            FDrag = TDrag::dkColumnDrag;
            FDragX = point.x();
            viewport()->update();
        }
        break;
    }
    case TDrag::dkColumnDrag:
        FDragX = point.x();
        viewport()->update();
        break;
    case TDrag::dkResize: {
        const int pixels = FResizeStartWidth + point.x() - FPressPos.x();
        FDragColumn->SetWidth(std::max(FDragColumn->MinWidth(), DesignUnits(std::max(0, pixels))));
        break;
    }
    case TDrag::dkNone:
        if (HitTest(point).Kind == THitKind::hkHeaderBorder)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        break;
    }
}

void TIVirtualGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const TDrag drag = FDrag;
    TIVGColumn *column = FDragColumn;
    FDrag = TDrag::dkNone;
    FDragColumn = nullptr;
    if (drag == TDrag::dkHeaderPress && IsHeaderClick(FPressPos.x(), FPressPos.y(), FPressMs,
                                                      point.x(), point.y(), FClock.elapsed()))
        FModel.HeaderClick(column->Index());
    else if (drag == TDrag::dkColumnDrag && viewport()->rect().contains(point))
        FModel.Columns().MoveColumn(*column, FModel.Columns().LandingColumn(DesignUnits(
                                                 point.x() + horizontalScrollBar()->value())));
    viewport()->update();
}

void TIVirtualGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const THit hit = HitTest(event->position().toPoint());
    if (hit.Kind == THitKind::hkRow)
        FModel.DoubleClickRow(*hit.Line, hit.Column != nullptr ? hit.Column->Index() : -1);
    else if (hit.Kind == THitKind::hkHeaderBorder)
        FitColumn(*hit.Column);
}

void TIVirtualGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    FWheelDelta += delta.y();
    const int notches = FWheelDelta / kWheelNotch;
    FWheelDelta -= notches * kWheelNotch;
    if (notches != 0 && !IsUpdating()) {
        EnsureLayout();
        FModel.ScrollRows(-notches * TIVirtualGridModel::kWheelLines);
    }
    event->accept();
}

void TIVirtualGrid::keyPressEvent(QKeyEvent *event)
{
    if (IsUpdating()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    EnsureLayout();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    TGridKey key{};
    if (GridKeyOf(event->key(), key)) {
        if (key == TGridKey::gkF2) {
            setFocus(Qt::OtherFocusReason); // a read-only grid has no cell editor
            event->accept();
            return;
        }
        if (FModel.KeyDown(key, ShiftOf(modifiers))) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.front().isPrint() &&
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        FModel.TypeAhead(text.front().unicode(), FClock.elapsed());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TIVirtualGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TIVirtualGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TIVirtualGrid::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const THit hit = HitTest(help->pos());
    std::u16string tip;
    if (hit.Kind == THitKind::hkHeaderButton)
        tip = hit.Column->Hint();
    else if (hit.Kind == THitKind::hkRow && FModel.OnNeedLineHint)
        tip = FModel.OnNeedLineHint(*hit.Line);
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), ToQString(tip), viewport());
    return true;
}

// --- column widths and menus

void TIVirtualGrid::FitColumn(TIVGColumn &column)
{
    EnsureLayout();
    const QFontMetrics metrics(font());
    const int imagesWidth =
        FImages.empty()
            ? 0
            : DesignUnits(static_cast<int>(FImages.front().deviceIndependentSize().width()));
    column.SetWidth(FModel.AutoColumnWidth(
        column,
        [&](std::u16string_view text) {
            return DesignUnits(metrics.horizontalAdvance(ToQString(text)));
        },
        imagesWidth, 0));
}

void TIVirtualGrid::AskColumnWidth(TIVGColumn &column)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(this, Translated(kCustomWidthTitle), Translated(kCustomWidthPrompt),
                              QLineEdit::Normal, QString::number(column.Width()), &accepted);
    double width = 0;
    // text that is no width in pixels keeps the width
    if (accepted && TryParseNumber(text.toStdU16String(), width) && width >= 0 &&
        width <= kMaxCustomWidth)
        column.SetWidth(static_cast<int>(std::lround(width)));
}

QMenu *TIVirtualGrid::NewMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void TIVirtualGrid::ShowCopyMenu(QPoint globalPos)
{
    QMenu *menu = NewMenu();
    QAction *copyCell = menu->addAction(Translated(CopyCellMenuText(ReferenceLanguage())));
    copyCell->setEnabled(FModel.CanCopyCell());
    connect(copyCell, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(ToQString(FModel.CopyCellText())); });
    QAction *copyLines = menu->addAction(
        Translated(CopyLinesMenuText(ReferenceLanguage(), FModel.Lines().SelectedCount())));
    copyLines->setEnabled(FModel.CanCopyLines());
    connect(copyLines, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(ToQString(FModel.CopyLinesText())); });
    menu->popup(globalPos);
}

void TIVirtualGrid::ShowHeaderMenu(QPoint globalPos)
{
    QMenu *menu = NewMenu();
    for (int i = 0; i < FModel.Columns().Count(); ++i) {
        TIVGColumn *column = &FModel.Columns()[i];
        QAction *item = menu->addAction(ToQString(FModel.HeaderText(*column)));
        item->setCheckable(true);
        item->setChecked(column->Visible());
        item->setEnabled(i != 0); // the first column stays
        connect(item, &QAction::triggered, this,
                [column] { column->SetVisible(!column->Visible()); });
    }
    menu->popup(globalPos);
}

void TIVirtualGrid::ShowBorderMenu(TIVGColumn &column, QPoint globalPos)
{
    QMenu *menu = NewMenu();
    TIVGColumn *target = &column;
    connect(menu->addAction(Translated(kAutoWidthMenuText)), &QAction::triggered, this,
            [this, target] { FitColumn(*target); });
    connect(menu->addAction(Translated(kMinWidthMenuText)), &QAction::triggered, this,
            [target] { target->SetWidth(target->MinWidth()); });
    connect(menu->addAction(Translated(kCustomWidthMenuText)), &QAction::triggered, this,
            [this, target] { AskColumnWidth(*target); });
    menu->popup(globalPos);
}

void TIVirtualGrid::ShowScrollBarMenu(QScrollBar &bar, QPoint pos, QPoint globalPos)
{
    QMenu *menu = NewMenu();
    QScrollBar *target = &bar;
    connect(
        menu->addAction(Translated(kScrollHereMenuText)), &QAction::triggered, this, [target, pos] {
            QStyleOptionSlider option;
            option.initFrom(target);
            option.orientation = target->orientation();
            option.minimum = target->minimum();
            option.maximum = target->maximum();
            option.sliderPosition = target->sliderPosition();
            option.sliderValue = target->value();
            option.singleStep = target->singleStep();
            option.pageStep = target->pageStep();
            option.subControls = QStyle::SC_All;
            const QRect groove = target->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, target);
            const QRect slider = target->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, target);
            const bool horizontal = target->orientation() == Qt::Horizontal;
            const int span =
                horizontal ? groove.width() - slider.width() : groove.height() - slider.height();
            const int at = horizontal ? pos.x() - groove.left() - slider.width() / 2
                                      : pos.y() - groove.top() - slider.height() / 2;
            target->setValue(QStyle::sliderValueFromPosition(target->minimum(), target->maximum(),
                                                             std::clamp(at, 0, std::max(span, 0)),
                                                             std::max(span, 1)));
        });
    menu->addSeparator();
    const struct
    {
        std::u16string_view text;
        QAbstractSlider::SliderAction action;
    } moves[] = {{kScrollTopMenuText, QAbstractSlider::SliderToMinimum},
                 {kScrollBottomMenuText, QAbstractSlider::SliderToMaximum},
                 {kPageUpMenuText, QAbstractSlider::SliderPageStepSub},
                 {kPageDownMenuText, QAbstractSlider::SliderPageStepAdd}};
    for (const auto &move : moves) {
        const QAbstractSlider::SliderAction action = move.action;
        connect(menu->addAction(Translated(move.text)), &QAction::triggered, this,
                [target, action] { target->triggerAction(action); });
    }
    menu->popup(globalPos);
}

void TIVirtualGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const THit hit = event->reason() == QContextMenuEvent::Mouse ? HitTest(event->pos()) : THit{};
    if (hit.Kind == THitKind::hkHeaderBorder)
        ShowBorderMenu(*hit.Column, event->globalPos());
    else if (hit.Kind == THitKind::hkHeaderButton || hit.Kind == THitKind::hkHeaderSpace)
        ShowHeaderMenu(event->globalPos());
    else
        ShowCopyMenu(event->globalPos());
    event->accept();
}

bool TIVirtualGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        ShowScrollBarMenu(*static_cast<QScrollBar *>(watched), menuEvent->pos(),
                          menuEvent->globalPos());
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace qvb
