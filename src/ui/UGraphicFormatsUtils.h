// Decoding pictures: the format is chosen by file name or by content (UGraphicFormats), the
// pixels come from Qt's image readers (PNG, GIF, JPEG, Windows bitmap and icon). Qt Gui
// only, no widgets.
#pragma once

#include "ui/UGraphicFormats.h"

#include <QImage>
#include <memory>
#include <string>
#include <string_view>

namespace qvb {

/// A decoded picture and the format it was decoded as.
class TGraphic
{
public:
    TGraphic(TGraphicClass graphicClass, QImage image)
        : FClass(graphicClass)
        , FImage(std::move(image))
    {}
    TGraphicClass GraphicClass() const { return FClass; }
    const QImage &Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    /// True for a picture made from empty data: it has no pixels.
    bool IsEmpty() const { return FImage.isNull(); }

private:
    TGraphicClass FClass;
    QImage FImage;
};

/// Decodes `data`. The format comes from the extension of `fileName` when one is given
/// and known, else from the content; when neither names a format the result is null.
/// Empty data gives an empty picture of that format. The bytes are read in place, never
/// copied. Raises EInvalidGraphic, naming `fileName` when given, for data that its format's
/// reader refuses, for a picture above kMaxPictureBytes and for Windows metafiles, which
/// this program does not decode.
std::unique_ptr<TGraphic> CreateGraphicFromData(std::string_view data,
                                                std::u16string_view fileName = {});

/// The MIME type of a decoded picture's format (GraphicClassMimeType).
std::string GraphicMimeType(const TGraphic &graphic);

} // namespace qvb
