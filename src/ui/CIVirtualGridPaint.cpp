// Painting the list grid widget: rows and cells with their colours and images, the
// dotted grid, the focus rectangle, and the header with its sort arrow and the column
// being dragged.
#include "ui/CIVirtualGrid.h"
#include "ui/CIVirtualGridQt.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace qvb {

namespace {

constexpr int kCaptionInset = 3;  // caption margin on both sides of a cell
constexpr int kImageGap = 4;      // after the first cell's image
constexpr int kPixelsPerChar = 3; // captions are cut to one character per 3 pixels
constexpr int kMinCellWidth = 3;  // narrower cells show no content
constexpr int kArrowWidth = 8;    // sort arrow in the header
constexpr int kMarkerWidth = 3;   // column drop marker
constexpr double kMarkerDarken = 0.2;
constexpr double kDraggedOpacity = 0.6;
constexpr TColor kCutGrey = RGBColor(128, 128, 128);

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

} // namespace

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
    QString text = ToQString(GridCellText(line, column));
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

} // namespace qvb
