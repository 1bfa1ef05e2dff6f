// TToolBar97: a tool bar that paints its own background, a smooth gradient or the short
// three-line gradient, with flat buttons showing the image beside the caption, the
// caption translated when drawn.
#pragma once

#include "ui/UControlRules.h"
#include "ui/UGraphicUtils.h"

#include <QToolBar>
#include <QToolButton>

namespace qvb {

/// A tool button whose caption (its action's text) is translated when drawn.
class TToolButton97 : public QToolButton
{
    Q_OBJECT

public:
    explicit TToolButton97(QWidget *parent = nullptr);

    TMultiLang MultiLang;
    /// The caption as drawn.
    std::u16string DisplayText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TToolBar97 : public QToolBar
{
    Q_OBJECT

public:
    explicit TToolBar97(QWidget *parent = nullptr);

    TMultiLang MultiLang;
    /// The short gradient: the first row in the start colour, the second a 50 % mix, the
    /// third a 75 % mix, the rest in the end colour. Off: a smooth S-shaped gradient,
    /// top to bottom when the bar is at least as wide as high, else left to right.
    bool KelpaGradient() const { return FKelpaGradient; }
    void SetKelpaGradient(bool on);
    void SetGradientColors(TColor startColor, TColor endColor);
    TColor StartColor() const { return FStartColor; }
    TColor EndColor() const { return FEndColor; }

    /// Adds a button for `action` (its caption, image, tooltip and state).
    TToolButton97 *AddButton(QAction *action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool FKelpaGradient = false;
    TColor FStartColor;
    TColor FEndColor;
};

} // namespace qvb
