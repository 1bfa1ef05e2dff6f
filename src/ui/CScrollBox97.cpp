// The scroll box that scrolls by itself.
#include "ui/CScrollBox97.h"

#include <QScrollBar>

namespace qvb {

TScrollBox97::TScrollBox97(QWidget *parent)
    : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    // the content follows the thumb while it is dragged
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
}

void TScrollBox97::SetFlat(bool flat)
{
    setFrameShape(flat ? QFrame::NoFrame : QFrame::StyledPanel);
    setBackgroundRole(flat ? QPalette::Base : QPalette::Window);
    viewport()->setAutoFillBackground(!flat);
}

} // namespace qvb
