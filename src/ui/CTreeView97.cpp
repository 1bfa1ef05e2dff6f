// The tree with the fixed click rule, the flat frame and optional header sections.
#include "ui/CTreeView97.h"

#include "ui/UControls97.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace qvb {

namespace {

// Side in pixels of the expand box, which is centred on the node's connector line.
constexpr int kBoxSize = 9;

} // namespace

// Counts the node's ancestors: a top-level node is level 0 and its child is level 1.
int NodeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *parent = node->parent(); parent != nullptr;
         parent = parent->parent())
        ++level;
    return level;
}

TTreeView97::TTreeView97(QWidget *parent)
    : QTreeWidget(parent)
{
    // The indentation step used by drawBranches is kTreeClickColumn, so every level is one click
    // column wide.
    setIndentation(kTreeClickColumn);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    // A new tree starts with the flat border on.
    SetBorder(true);
}

void TTreeView97::SetBorder(bool border)
{
    FBorder = border;
    // the frame keeps one pixel, which event() paints flat
    setFrameStyle(border ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    // The line width is 1 in both cases.
    setLineWidth(1);
    update();
}

void TTreeView97::SetHeaderSections(std::vector<THeaderSection> sections)
{
    FSections = std::move(sections);
    // No sections bring back the single column with the header hidden.
    if (FSections.empty()) {
        setColumnCount(1);
        setHeaderHidden(true);
        return;
    }
    setColumnCount(static_cast<int>(FSections.size()));
    QStringList captions;
    for (const auto &section : FSections)
        captions << ToQString(MultiLang.Translate(section.Caption));
    setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(FSections.size()); ++i) {
        const THeaderSection &section = FSections[static_cast<std::size_t>(i)];
        // Each section sets its column's width, and its alignment with vertical centring added.
        header()->resizeSection(i, section.Width);
        headerItem()->setTextAlignment(i, section.Alignment | Qt::AlignVCenter);
    }
    setHeaderHidden(false);
}

void TTreeView97::SetNodeExtraTexts(QTreeWidgetItem *node, const std::vector<std::u16string> &texts)
{
    // columns past the texts are emptied: the node holds only what was given last
    for (int i = 1; i < std::max(node->columnCount(), static_cast<int>(texts.size()) + 1); ++i) {
        // Column i holds texts[i - 1], because column 0 is the node's caption. A node with four
        // columns given {"a"} gets "a" in column 1, and columns 2 and 3 are emptied.
        const auto index = static_cast<std::size_t>(i - 1);
        node->setText(i, index < texts.size() ? ToQString(texts[index]) : QString());
        // Columns without a matching section keep their alignment.
        if (static_cast<std::size_t>(i) < FSections.size())
            node->setTextAlignment(i, FSections[static_cast<std::size_t>(i)].Alignment |
                                          Qt::AlignVCenter);
    }
}

std::vector<std::u16string> TTreeView97::NodeExtraTexts(const QTreeWidgetItem *node) const
{
    std::vector<std::u16string> texts;
    for (int i = 1; i < node->columnCount(); ++i)
        texts.push_back(FromQString(node->text(i)));
    // Trailing empty columns are dropped, so texts set as {"a", ""} read back as {"a"}.
    while (!texts.empty() && texts.back().empty())
        texts.pop_back();
    return texts;
}

void TTreeView97::mousePressEvent(QMouseEvent *event)
{
    // Only the left button gets the click rule; other buttons go straight to the base handler.
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        QTreeWidgetItem *node = itemAt(at);
        if (node == nullptr) {
            // empty space below the last node: no node stays selected
            clearSelection();
            setCurrentItem(nullptr);
            // The event is accepted and the base handler is skipped, so a press on empty space
            // starts neither a selection nor a drag.
            event->accept();
            return;
        }
        // When the rule accepts the press position for the node's level, the node becomes current
        // before the base handler runs; the base still handles the rest of the press.
        if (TreePressSelectsNode(at.x(), NodeLevel(node)))
            setCurrentItem(node);
    }
    QTreeWidget::mousePressEvent(event);
}

bool TTreeView97::event(QEvent *event)
{
    // The base paints first, so the flat line is drawn over the frame it leaves.
    const bool handled = QTreeWidget::event(event);
    if (event->type() == QEvent::Paint && FBorder) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Button));
        // The rectangle is shrunk by one pixel so that its right and bottom edges stay inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return handled;
}

void TTreeView97::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // When HasHeaderControl() is false, the standard branch drawing is used.
    if (!HasHeaderControl()) {
        QTreeWidget::drawBranches(painter, rect, index);
        return;
    }
    const QTreeWidgetItem *node = itemFromIndex(index);
    if (node == nullptr)
        return;
    const int step = indentation();
    const int level = NodeLevel(node);
    const int middleY = rect.top() + rect.height() / 2;
    painter->save();
    QPen dotted(palette().color(QPalette::Mid));
    dotted.setStyle(Qt::DotLine);
    painter->setPen(dotted);
    // the lines of the ancestors that have nodes below them
    const auto hasNext = [this](const QModelIndex &at) {
        // True when the index has a later sibling under the same parent.
        return at.row() + 1 < model()->rowCount(at.parent());
    };
    QModelIndex ancestor = index.parent();
    // This walks from the parent upward, for depth level - 1 down to 0; each ancestor with a later
    // sibling gets a dotted line at left + depth * step + step / 2.
    for (int depth = level - 1; depth >= 0 && ancestor.isValid(); --depth) {
        if (hasNext(ancestor)) {
            const int x = rect.left() + depth * step + step / 2;
            painter->drawLine(x, rect.top(), x, rect.bottom());
        }
        ancestor = ancestor.parent();
    }
    // the node's own connector
    const int x = rect.left() + level * step + step / 2;
    // For a last child, the vertical line stops at the middle of the row, forming a corner instead
    // of a tee.
    painter->drawLine(x, rect.top(), x, hasNext(index) ? rect.bottom() : middleY);
    // The horizontal line reaches one pixel short of the next level's column.
    painter->drawLine(x, middleY, rect.left() + (level + 1) * step - 1, middleY);
    if (node->childCount() > 0) {
        // The box is centred on the connector: with kBoxSize 9 it spans x - 4 to x + 4.
        const QRect box(x - kBoxSize / 2, middleY - kBoxSize / 2, kBoxSize, kBoxSize);
        painter->setPen(palette().color(QPalette::Dark));
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::Text));
        painter->drawLine(box.left() + 2, middleY, box.right() - 2, middleY);
        // The vertical bar turns the minus sign into a plus while the node is collapsed.
        if (!node->isExpanded())
            painter->drawLine(x, box.top() + 2, x, box.bottom() - 2);
    }
    // The painter's pen, saved above, is restored so the rest of the row is drawn unaffected.
    painter->restore();
}

} // namespace qvb
