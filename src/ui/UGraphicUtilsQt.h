// Painting the drawing helpers of UGraphicUtils with a QPainter. Qt Gui only, no widgets.
#pragma once

#include "ui/UGraphicUtils.h"

#include <QColor>
#include <QRect>

class QPainter;

namespace qvb {

inline QColor ToQColor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

inline TColor FromQColor(const QColor &color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

/// Draws the soft shadow of ShadowRuns around `area` (its pixels, as QRect counts them).
void DrawShadow(QPainter &canvas, const QRect &area, TColor shadowColor, TColor backgroundColor);

/// Fills `rect` line by line with GradientColors from `startColor` to `endColor`: rows
/// from top to bottom when `vertical`, else columns from left to right. Nothing is drawn
/// when the rectangle is one line thick or less in that direction.
void DrawGradient(QPainter &canvas, const QRect &rect, TColor startColor, TGradientProfile profile,
                  bool vertical, TColor endColor);

} // namespace qvb
