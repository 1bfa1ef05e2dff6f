// TTreeView97: a tree whose left press selects the node under the pointer from a fixed
// 19-pixel column per level on, selects nothing below the last node, has a flat frame,
// and can show header sections with extra texts per node.
#pragma once

#include "ui/UControlRules.h"

#include <QTreeWidget>
#include <string>
#include <vector>

namespace qvb {

/// One section of the tree's header: the first holds the node text, the others the
/// nodes' extra texts.
struct THeaderSection
{
    std::u16string Caption;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TTreeView97 : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TTreeView97(QWidget *parent = nullptr);

    /// Shows a header with these sections (captions translated when set); empty hides
    /// it, as the tree starts. With sections the tree draws its own connector lines and
    /// 9 x 9 plus/minus boxes.
    void SetHeaderSections(std::vector<THeaderSection> sections);
    const std::vector<THeaderSection> &HeaderSections() const { return FSections; }
    bool HasHeaderControl() const { return !FSections.empty(); }

    /// A node's extra texts, shown in the header's sections after the first with their
    /// alignment; they go when the node goes.
    void SetNodeExtraTexts(QTreeWidgetItem *node, const std::vector<std::u16string> &texts);
    std::vector<std::u16string> NodeExtraTexts(const QTreeWidgetItem *node) const;

    /// A one-pixel flat frame in the button face colour (on by default).
    void SetBorder(bool border);
    bool Border() const { return FBorder; }

    TMultiLang MultiLang;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private:
    std::vector<THeaderSection> FSections;
    bool FBorder = true;
};

/// The depth of a node: 0 for a top-level node.
int NodeLevel(const QTreeWidgetItem *node);

} // namespace qvb
