// Helpers shared by the program's own controls: text conversion at the widget edge, the
// DPI a control scales its design pixels by, and the colours the controls mix.
#pragma once

#include "ui/UControlRules.h"
#include "ui/UGraphicUtils.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>

class QPalette;
class QWidget;

namespace qvb {

inline QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString &text)
{
    return text.toStdU16String();
}

/// The logical DPI of the screen that shows `widget` (the primary screen before it is
/// shown): the PPI that design pixels at 96 are scaled by. Qt maps logical pixels to the
/// device itself (devicePixelRatio), so this is 96 on most screens.
int ControlPpi(const QWidget *widget);

/// Design pixels at 96 DPI scaled to the control: value x PPI / 96, integer arithmetic.
int ScaledFor(const QWidget *widget, int value);

/// The colour halfway between button face and button text: disabled texts.
QColor DisabledTextColor(const QPalette &palette);

/// `image` resampled smoothly to width x height logical pixels for a device pixel ratio
/// (the result carries that ratio); the image itself when the size already matches.
QImage ResampledForDevice(const QImage &image, int width, int height, qreal devicePixelRatio);

} // namespace qvb
