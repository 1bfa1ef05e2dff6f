// Helpers shared by the program's own controls.
#include "ui/UControls97.h"

#include "ui/UGraphicUtilsQt.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qvb {

int ControlPpi(const QWidget *widget)
{
    // A null widget, or one not yet on a screen, falls back to the primary screen. With no screen
    // at all, the design DPI of 96 is used.
    const QScreen *screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 96;
    // The rounded DPI is never below 1.
    return std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInch())));
}

int ScaledFor(const QWidget *widget, int value)
{
    return ScaleToPpi(value, ControlPpi(widget));
}

QColor DisabledTextColor(const QPalette &palette)
{
    return ToQColor(MixColors(FromQColor(palette.color(QPalette::Active, QPalette::Button)),
                              FromQColor(palette.color(QPalette::Active, QPalette::ButtonText)),
                              0.5));
}

// A null image or a size that is not positive gives a null image. The device size is the logical
// size times the ratio, rounded: 16 at ratio 1.5 is 24 pixels. The ratio is set in both branches,
// so painters draw the result at its logical size.
QImage ResampledForDevice(const QImage &image, int width, int height, qreal devicePixelRatio)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    const int deviceWidth = static_cast<int>(std::lround(width * devicePixelRatio));
    const int deviceHeight = static_cast<int>(std::lround(height * devicePixelRatio));
    QImage result = image.size() == QSize(deviceWidth, deviceHeight)
                        ? image
                        : image.scaled(deviceWidth, deviceHeight, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace qvb
