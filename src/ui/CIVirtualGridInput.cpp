// Input to the list grid widget: mouse presses, moves and releases (selection, header
// clicks, column drags and resizes), double-clicks, the wheel, keys and type-ahead, the
// scroll bars moving the rows, focus changes and tooltips.
#include "ui/CIVirtualGrid.h"
#include "ui/CIVirtualGridAccessible.h"
#include "ui/CIVirtualGridQt.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace qvb {

namespace {

// A header press becomes a column drag only once the Manhattan distance from the press point
// exceeds this, so a move of 2 pixels or less still counts as a press that can end in a click.
constexpr int kDragThreshold = 2; // pixels a header press moves before it drags
// Angle deltas add up in FWheelDelta and each full 120 becomes one notch, so smaller
// high-resolution deltas wait until they make up a whole notch.
constexpr int kWheelNotch = 120;  // angle delta of one wheel notch

// Builds the model's gsShift/gsCtrl bit set from Qt's modifier flags; Alt and Meta add nothing,
// and Shift+Ctrl gives both bits.
unsigned ShiftOf(Qt::KeyboardModifiers modifiers)
{
    unsigned shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= gsShift;
    if (modifiers & Qt::ControlModifier)
        shift |= gsCtrl;
    return shift;
}

// Writes gridKey only when it returns true; Return and Enter both become gkEnter, and the letters
// A, D and X map whatever the modifiers, with the modifiers passed on separately by the caller.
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

// The hit test runs once; the column index is -1 when no column is under the pointer.
void TIVirtualGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const THit hit = HitTest(point);
    const int column = hit.Column != nullptr ? hit.Column->Index() : -1;
    // A right press hands the model a line only when it is on a row, and returns before setFocus,
    // so it does not take the focus.
    if (event->button() == Qt::RightButton) {
        FModel.RightPress(hit.Kind == THitKind::hkRow ? hit.Line : nullptr, column);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    switch (hit.Kind) {
    // A press on a row or on the empty space below the rows goes to the model with whatever line
    // the hit test reported, so the model decides what each means.
    case THitKind::hkRow:
    case THitKind::hkBelowRows:
        FModel.LeftPress(hit.Line, column, ShiftOf(event->modifiers()));
        break;
    // A header press only arms a drag state; whether it ends as a sort click or a column move is
    // decided on move and release, using the press position and time kept here.
    case THitKind::hkHeaderButton:
        FDrag = TDrag::dkHeaderPress;
        FDragColumn = hit.Column;
        FPressPos = point;
        FPressMs = FClock.elapsed();
        break;
    // The start width is kept in pixels so each move can add the pointer offset to it directly.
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
        // The first visible column in display order never becomes a drag, so it keeps its place
        // however far the pointer moves.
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
        // Example: start width 100 px, pressed at x=200, pointer now at 150 gives 50 px; a
        // negative result is clamped to 0 before converting to design units, and the width never
        // drops below MinWidth.
        const int pixels = FResizeStartWidth + point.x() - FPressPos.x();
        FDragColumn->SetWidth(std::max(FDragColumn->MinWidth(), DesignUnits(std::max(0, pixels))));
        break;
    }
    // With no button drag active, a move only switches the cursor to the split shape over a header
    // border.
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
    // The drag state is copied and cleared first, so every left release ends the drag; a resize
    // needs nothing more because each move already set the width.
    const TDrag drag = FDrag;
    TIVGColumn *column = FDragColumn;
    FDrag = TDrag::dkNone;
    FDragColumn = nullptr;
    // A click needs IsHeaderClick to accept the press and release positions and times; a column
    // drag released outside the viewport is dropped, and the landing column is found from the
    // content x (viewport x plus horizontal scroll) in design units.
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
    // Double-clicks on header buttons or the empty space below the rows do nothing here.
    if (hit.Kind == THitKind::hkRow)
        FModel.DoubleClickRow(*hit.Line, hit.Column != nullptr ? hit.Column->Index() : -1);
    else if (hit.Kind == THitKind::hkHeaderBorder)
        FitColumn(*hit.Column);
}

void TIVirtualGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A purely horizontal wheel goes to the base class, which moves the horizontal scroll bar.
    if (delta.y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    FWheelDelta += delta.y();
    // Integer division truncates toward zero, so the remainder keeps its sign: -180 gives -1 notch
    // and leaves -60 waiting; one notch down scrolls kWheelLines lines forward.
    const int notches = FWheelDelta / kWheelNotch;
    FWheelDelta -= notches * kWheelNotch;
    // During an update the notches are still taken out of FWheelDelta, so they are not applied
    // later.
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
    // The exact comparison means Shift+F10 only; Ctrl+Shift+F10 continues to the other checks.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        ShowKeyboardMenu(); // the desktops' other menu key
        event->accept();
        return;
    }
    TGridKey key{};
    if (GridKeyOf(event->key(), key)) {
        if (key == TGridKey::gkF2) {
            setFocus(Qt::OtherFocusReason); // a read-only grid has no cell editor
            event->accept();
            return;
        }
        // When KeyDown returns false the key continues, so a mapped letter can still reach
        // type-ahead below.
        if (FModel.KeyDown(key, ShiftOf(modifiers))) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    // Only the first character is used; Shift is allowed so capitals type ahead, and the clock
    // time lets the model join quick keystrokes into one search.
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
    AnnounceGridSelection(*this); // the focused cell for screen readers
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
    // Every tooltip event is consumed here, and an empty tip hides any tooltip already shown.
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

void TIVirtualGrid::scrollContentsBy(int /*dx*/, int dy)
{
    // The vertical scroll bar value is an index into FRows; the guard skips changes made while
    // FSyncingScrollBars is set, and an out-of-range value leaves the top line as it is.
    if (!FSyncingScrollBars && dy != 0 && !IsUpdating()) {
        EnsureLayout();
        const auto row = static_cast<std::size_t>(verticalScrollBar()->value());
        if (row < FRows.size())
            FModel.SetTopLine(FRows[row]);
    }
    // The viewport is repainted for every scroll, horizontal ones included, although dx is not
    // used.
    viewport()->update();
}

} // namespace qvb
