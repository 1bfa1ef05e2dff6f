// Conversions between the list grid's own colour and text types and Qt's, for the grid
// widget's source files.
#pragma once

#include "ui/UGraphicUtils.h"

#include <QColor>
#include <QString>
#include <string_view>

namespace qvb {

inline QColor ToQColor(TColor color)
{
    return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
            static_cast<int>((color >> 16) & 0xFF)};
}

inline TColor ToTColor(const QColor &color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

inline QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

} // namespace qvb
