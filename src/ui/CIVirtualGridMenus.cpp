// The list grid widget's built-in menus: copy cell and line(s), the header menu that
// shows and hides columns, the column border menu with the width commands, and the
// scroll bar menu.
#include "services/UMultiLang.h"
#include "ui/CIVirtualGrid.h"
#include "ui/CIVirtualGridQt.h"
#include "ui/UParseText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace qvb {

namespace {

// Largest width accepted from the custom width dialog; a larger entry leaves the width as it was.
constexpr double kMaxCustomWidth = 100000;
constexpr int kKeyboardMenuInset = 20; // design units from the left of the row

QString Translated(std::u16string_view text)
{
    return ToQString(TranslateText(text));
}

} // namespace

void TIVirtualGrid::FitColumn(TIVGColumn &column)
{
    EnsureLayout();
    const QFontMetrics metrics(font());
    // Only the first image's width is used, in design units, and it is 0 when the grid has no
    // images. State images always count as 0 here.
    const int imagesWidth =
        FImages.empty()
            ? 0
            : DesignUnits(static_cast<int>(FImages.front().deviceIndependentSize().width()));
    column.SetWidth(FModel.AutoColumnWidth(
        column,
        [&](std::u16string_view text) {
            // Text is measured in the widget's font and converted to design units, the same units
            // as the other widths passed to AutoColumnWidth.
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
    // The typed text is parsed as a number and rounded, so 150.6 becomes 151. A cancelled dialog,
    // an unparsable text, a negative value or one above 100000 keeps the width.
    double width = 0;
    // text that is no width in pixels keeps the width
    if (accepted && TryParseNumber(text.toStdU16String(), width) && width >= 0 &&
        width <= kMaxCustomWidth)
        column.SetWidth(static_cast<int>(std::lround(width)));
}

QMenu *TIVirtualGrid::NewMenu()
{
    // Each menu is a child of the grid and deletes itself when closed, so the callers that pop it
    // up never free it.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void TIVirtualGrid::ShowCopyMenu(QPoint globalPos)
{
    QMenu *menu = NewMenu();
    // Callers can put their own entries first; a separator follows them only if they actually
    // added something.
    if (OnRowMenu) {
        OnRowMenu(*menu);
        if (!menu->isEmpty())
            menu->addSeparator();
    }
    QAction *copyCell = menu->addAction(Translated(CopyCellMenuText(ReferenceLanguage())));
    copyCell->setEnabled(FModel.CanCopyCell());
    connect(copyCell, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(ToQString(FModel.CopyCellText())); });
    // The label is picked from the selected count when the menu opens: plural above one line. The
    // enabled state is also fixed at that moment.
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
        // The lambda keeps a raw pointer to the column, so the column must still exist when the
        // item is chosen.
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

// pos is in the scroll bar's own coordinates; globalPos only places the menu.
void TIVirtualGrid::ShowScrollBarMenu(QScrollBar &bar, QPoint pos, QPoint globalPos)
{
    QMenu *menu = NewMenu();
    QScrollBar *target = &bar;
    connect(
        menu->addAction(Translated(kScrollHereMenuText)), &QAction::triggered, this, [target, pos] {
            // The option is filled from the bar's current state, so the style reports the groove
            // and slider rectangles as the bar would draw them.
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
            // span is how far the slider can travel inside the groove. at is the clicked point
            // moved back by half a slider, so that point becomes the slider's centre.
            const int span =
                horizontal ? groove.width() - slider.width() : groove.height() - slider.height();
            const int at = horizontal ? pos.x() - groove.left() - slider.width() / 2
                                      : pos.y() - groove.top() - slider.height() / 2;
            // Example: a vertical groove of 200 with a slider of 20 gives a span of 180, and a
            // click at 110 gives at = 100, so the value lands about 100/180 along the range. The
            // clamp keeps the position inside the groove, and max(span, 1) avoids a zero span.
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
        // The action is copied into a local so that each lambda captures its own value.
        const QAbstractSlider::SliderAction action = move.action;
        connect(menu->addAction(Translated(move.text)), &QAction::triggered, this,
                [target, action] { target->triggerAction(action); });
    }
    menu->popup(globalPos);
}

void TIVirtualGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // Any reason other than the mouse goes to ShowKeyboardMenu, which places the menu under the
    // selected row instead of at the event position.
    if (event->reason() != QContextMenuEvent::Mouse) {
        ShowKeyboardMenu(); // the Menu key
        event->accept();
        return;
    }
    const THit hit = HitTest(event->pos());
    // The hit test picks the menu: a column border gets the width menu, a header button or the
    // empty header gets the column list, and anything else gets the copy menu.
    if (hit.Kind == THitKind::hkHeaderBorder)
        ShowBorderMenu(*hit.Column, event->globalPos());
    else if (hit.Kind == THitKind::hkHeaderButton || hit.Kind == THitKind::hkHeaderSpace)
        ShowHeaderMenu(event->globalPos());
    else
        ShowCopyMenu(event->globalPos());
    event->accept();
}

void TIVirtualGrid::ShowKeyboardMenu()
{
    // row stays empty when nothing is selected, so the menu then falls just below the header.
    QRect row;
    if (TIVirtualGridLine *line = FModel.SelectedLine()) {
        row = LineRect(*line);
        const std::vector<TIVGColumn *> shown = FModel.Columns().VisibleInDisplayOrder();
        // Pressing on the first shown column sets the column that "copy cell" reads, as a
        // right-click on that row would.
        if (!shown.empty())
            FModel.RightPress(line, shown.front()->Index());
    }
    const QPoint local = row.isEmpty() ? QPoint(Scaled(kKeyboardMenuInset), HeaderPixels())
                                       : QPoint(Scaled(kKeyboardMenuInset), row.bottom());
    ShowCopyMenu(viewport()->mapToGlobal(local));
}

bool TIVirtualGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Context menu events of the grid's two scroll bars are answered here. Returning true stops
    // any further handling of the event.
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
