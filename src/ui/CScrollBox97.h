// TScrollBox97: a scroll box that scrolls by itself: scroll bars appear when the content
// is larger than the box, and a focused child is scrolled into view.
#pragma once

#include <QScrollArea>

namespace qvb {

class TScrollBox97 : public QScrollArea
{
public:
    explicit TScrollBox97(QWidget *parent = nullptr);

    /// No border and flat scroll bars (the message dialog's box).
    void SetFlat(bool flat);
};

} // namespace qvb
