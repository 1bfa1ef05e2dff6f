// The list grid widget: a custom-drawn scroll area over TIVirtualGridModel. It turns Qt's
// key, mouse, wheel and menu events into model calls and paints what the model holds; the
// model's handlers (OnDblClick, OnCellClick, OnCellDblClick, OnSelectionChanged) are the
// grid's events. The class is defined in four files: CIVirtualGrid.cpp (construction, the
// model link, layout and hit-testing), CIVirtualGridPaint.cpp (painting),
// CIVirtualGridInput.cpp (mouse, keys, type-ahead, wheel and scrolling, tooltips) and
// CIVirtualGridMenus.cpp (the copy, header, column border and scroll bar menus).
#pragma once

#include "ui/CIVirtualGridModel.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <functional>
#include <vector>

class QMenu;
class QScrollBar;

namespace qvb {

class TIVirtualGrid : public QAbstractScrollArea, private IVirtualGridView
{
    Q_OBJECT

public:
    explicit TIVirtualGrid(QWidget *parent = nullptr);
    ~TIVirtualGrid() override;

    TIVirtualGridModel &Model() { return FModel; }
    const TIVirtualGridModel &Model() const { return FModel; }
    TIVirtualGridLines &Lines() { return FModel.Lines(); }
    TIVGColumns &Columns() { return FModel.Columns(); }

    /// The images of the first column's cells (ImageIndex into this list); empty: none.
    void SetImages(const QList<QPixmap> &images);
    /// The control's background colour (clNone: the palette's base colour).
    void SetColor(TColor color);
    /// Colour of the dotted grid and column lines (clNone: the palette's button face).
    void SetGridColor(TColor color);

    /// Design sizes (96 DPI) in device pixels at the current DPI.
    int Scaled(int designSize) const;
    /// Header and row heights in device pixels.
    int HeaderPixels() const;
    int RowPixels() const;
    /// Viewport rectangle of a line's row, empty when it is not shown.
    QRect LineRect(const TIVirtualGridLine &line);
    /// Viewport rectangle of a column's header button, empty when it is not shown.
    QRect HeaderRect(int columnIndex);

    /// The visible lines in row order (empty while the lines are being updated).
    const std::vector<TIVirtualGridLine *> &ShownRows();
    /// What a viewport point lies on: a header button (Row -1) or a row's cell.
    struct TCellHit
    {
        int Row = -1;
        TIVGColumn *Column = nullptr;
    };
    TCellHit CellAt(QPoint point);

    /// Called as the row menu (right click on a row, or the Menu key) is built, before
    /// the grid's copy items: the owner adds its own commands for the selected lines.
    std::function<void(QMenu &menu)> OnRowMenu;

protected:
    // CIVirtualGrid.cpp
    void resizeEvent(QResizeEvent *event) override;
    // CIVirtualGridPaint.cpp
    void paintEvent(QPaintEvent *event) override;
    // CIVirtualGridInput.cpp
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    // CIVirtualGridMenus.cpp
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What lies under a viewport point.
    enum class THitKind {
        hkNone,
        hkHeaderButton,
        hkHeaderBorder,
        hkHeaderSpace,
        hkRow,
        hkBelowRows
    };
    struct THit
    {
        THitKind Kind = THitKind::hkNone;
        TIVGColumn *Column = nullptr; // button, border, or the column under a row point
        TIVirtualGridLine *Line = nullptr;
    };
    // A visible column laid out in content pixels (before the horizontal scroll).
    struct TColumnSpan
    {
        TIVGColumn *Column;
        int Left;
        int Width;
    };

    // CIVirtualGrid.cpp: IVirtualGridView
    void GridChanged(bool structure) override;
    void PostSelectionChanged() override;

    // CIVirtualGrid.cpp: layout and hit-testing
    void ScheduleSettle();
    void Settle();
    void EnsureLayout();
    void UpdateScrollBars();
    bool IsUpdating() const;
    int TopRow() const;
    int EffectiveWidth(const TIVGColumn &column) const;
    int ColumnLeft(const TColumnSpan &span) const;
    THit HitTest(QPoint point);
    int DesignUnits(int pixels) const;

    // CIVirtualGridPaint.cpp
    TGridColors PaletteColors() const;
    void PaintHeader(QPainter &painter);
    void PaintHeaderButton(QPainter &painter, const TColumnSpan &span, QRect rect);
    void PaintRow(QPainter &painter, const TIVirtualGridLine *line, int row, int top,
                  const TGridColors &colors, bool focused);
    void PaintCellContent(QPainter &painter, const TIVirtualGridLine &line, const TColumnSpan &span,
                          QRect cell, TColor textColor);
    void PaintGrid(QPainter &painter);

    // CIVirtualGridMenus.cpp
    void FitColumn(TIVGColumn &column);
    void AskColumnWidth(TIVGColumn &column);
    void ShowCopyMenu(QPoint globalPos);
    /// The copy menu opened from the keyboard: its cell is the selected line's first shown
    /// column, and it shows under that row (else under the header).
    void ShowKeyboardMenu();
    void ShowHeaderMenu(QPoint globalPos);
    void ShowBorderMenu(TIVGColumn &column, QPoint globalPos);
    void ShowScrollBarMenu(QScrollBar &bar, QPoint pos, QPoint globalPos);
    QMenu *NewMenu();

    TIVirtualGridModel FModel;
    QList<QPixmap> FImages;
    TColor FColor = clNone;
    TColor FGridColor = clNone;
    QElapsedTimer FClock; // click and type-ahead timing

    // layout, rebuilt after a structure change or a resize
    bool FLayoutDirty = true;
    bool FSettlePosted = false;
    bool FSyncingScrollBars = false;
    double FScale = 1.0;
    std::vector<TIVirtualGridLine *> FRows; // the model's visible lines, borrowed
    bool FAllLinesVisible = true;
    std::vector<TColumnSpan> FSpans;
    std::vector<int> FAutoWidths; // per column index, for AutoWidth columns

    // mouse state
    enum class TDrag { dkNone, dkHeaderPress, dkColumnDrag, dkResize };
    TDrag FDrag = TDrag::dkNone;
    TIVGColumn *FDragColumn = nullptr;
    QPoint FPressPos;
    std::int64_t FPressMs = 0;
    int FDragX = 0;
    int FResizeStartWidth = 0;
    int FWheelDelta = 0;
};

} // namespace qvb
