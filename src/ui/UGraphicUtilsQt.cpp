// Shadow and gradient painting over the pixel sequences of UGraphicUtils.
#include "ui/UGraphicUtilsQt.h"

#include <QPainter>
#include <algorithm>

namespace qvb {

void DrawShadow(QPainter &canvas, const QRect &area, TColor shadowColor, TColor backgroundColor)
{
    const TRect r{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    for (const TPixelRun &run : ShadowRuns(r, shadowColor, backgroundColor)) {
        // QRect::normalized() would drop both end pixels of a run drawn backwards
        const QRect pixels(QPoint(std::min(run.X1, run.X2), std::min(run.Y1, run.Y2)),
                           QPoint(std::max(run.X1, run.X2), std::max(run.Y1, run.Y2)));
        canvas.fillRect(pixels, ToQColor(run.Color));
    }
}

void DrawGradient(QPainter &canvas, const QRect &rect, TColor startColor, TGradientProfile profile,
                  bool vertical, TColor endColor)
{
    const int extent = vertical ? rect.height() : rect.width();
    const std::vector<TColor> colors = GradientColors(startColor, endColor, profile, extent);
    for (int d = 0; d < static_cast<int>(colors.size()); ++d) {
        const QRect line = vertical ? QRect(rect.left(), rect.top() + d, rect.width(), 1)
                                    : QRect(rect.left() + d, rect.top(), 1, rect.height());
        canvas.fillRect(line, ToQColor(colors[static_cast<std::size_t>(d)]));
    }
}

} // namespace qvb
