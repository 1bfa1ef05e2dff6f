// TLabel97: a label that translates its caption when it draws it, with border styles,
// a hot colour and underline while the mouse is over an active label, a standard image
// beside the text and a link opened by the desktop's handler.
#pragma once

#include "ui/UControlRules.h"
#include "ui/UGraphicUtils.h"

#include <QColor>
#include <QWidget>
#include <string>

namespace qvb {

enum TLabelBorderStyle { lbsNone, lbsSingle, lbsSunken, lbsRaised, lbsFlat };

class TLabel97 : public QWidget
{
    Q_OBJECT

public:
    explicit TLabel97(QWidget *parent = nullptr);

    /// The caption as set; it is translated when drawn (with MultiLang active).
    const std::u16string &Caption() const { return FCaption; }
    void SetCaption(std::u16string caption);
    /// A caption translated by the caller: drawn as it is.
    void SetTranslatedCaption(std::u16string caption);
    /// The text drawn: the caption translated, or as given by SetTranslatedCaption.
    std::u16string DisplayText() const;

    TMultiLang MultiLang;

    bool Active() const { return FActive; }
    /// An active label reacts to the mouse: hot colour, underline, link.
    void SetActive(bool active);
    /// Hot text colour; invalid (the default) means the palette's link colour, the
    /// desktop's active caption colour for links.
    void SetHotColor(const QColor &color);
    QColor HotColor() const;
    bool HotUnderline = true;
    bool IsHot() const { return FHot; }
    /// Opened with the desktop's handler when an active label is clicked and nothing is
    /// connected to clicked().
    std::u16string URL;

    TLabelBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TLabelBorderStyle style);
    bool Rounded = false;
    /// Standard image drawn at the left of the text.
    void SetStdIcon(std::u16string name);
    const std::u16string &StdIcon() const { return FStdIcon; }

    /// Text layout: alignment flags (Qt::AlignLeft by default, Qt::AlignTop), word wrap,
    /// "&" as accelerator mark, and word ellipsis (lines wider than the label end in
    /// "...").
    void SetAlignment(Qt::Alignment alignment);
    void SetWordWrap(bool wordWrap);
    void SetShowAccelChar(bool show);
    void SetWordEllipsis(bool ellipsis);

    /// Where the text goes: the client area less the border's inset (3 by 2 pixels,
    /// scaled) and the image.
    QRect TextRect() const;
    /// The text colour as drawn now (disabled, hot or normal).
    QColor TextColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int TextFlags() const;
    QImage IconImage() const;
    QString ElidedText(const QString &text, int width) const;

    std::u16string FCaption;
    bool FCaptionTranslated = false;
    bool FActive = false;
    bool FHot = false;
    QColor FHotColor;
    TLabelBorderStyle FBorderStyle = lbsNone;
    std::u16string FStdIcon;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignTop;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    bool FWordEllipsis = false;
};

} // namespace qvb
