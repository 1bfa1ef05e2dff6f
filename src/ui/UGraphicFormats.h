// Picture formats: recognising a format from encoded bytes or from a file name, its MIME
// type, and the limits and errors shared by every picture decoder. No Qt here: the
// decoders over Qt's image readers are in UGraphicFormatsUtils.
#pragma once

#include "base/UExceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// The picture formats this program tells apart.
enum TGraphicClass {
    gcNone,     ///< no recognised format
    gcBitmap,   ///< Windows bitmap (.bmp)
    gcJPEG,     ///< JPEG with a JFIF or Exif header
    gcPNG,      ///< PNG
    gcGIF,      ///< GIF
    gcMetafile, ///< Windows metafile (.wmf, .emf)
    gcIcon      ///< Windows icon (.ico)
};

/// A picture that cannot be decoded: damaged, too large or of a format this program does
/// not decode. The message names the file when the caller knew it.
class EInvalidGraphic : public Exception
{
public:
    using Exception::Exception;
};

/// Largest decoded picture, counted at 4 bytes a pixel: a larger one is refused before
/// anything is allocated, so that a small file cannot claim gigabytes.
constexpr std::int64_t kMaxPictureBytes = std::int64_t{256} << 20;

/// The format the first bytes of `data` announce, or gcNone. A test never matches when
/// the data is shorter than the bytes it compares.
TGraphicClass GraphicClassFromContent(std::string_view data);

/// The format of a file name's extension (".JPG" and ".JPEG", ".PNG", ".BMP", ".GIF",
/// ".WMF" and ".EMF", ".ICO", case ignored), or gcNone for any other extension or none.
TGraphicClass GraphicClassFromFileName(std::u16string_view fileName);

/// The MIME type of a format: "image/jpeg", "image/gif", "image/png", "image/bmp",
/// "image/x-icon", "application/x-msmetafile", and "image/unknown" for gcNone.
std::string GraphicClassMimeType(TGraphicClass graphicClass);

/// A short name of the format for messages ("PNG", "Windows bitmap").
std::string GraphicClassName(TGraphicClass graphicClass);

/// Raises EInvalidGraphic when a picture of `width` x `height` pixels is above
/// kMaxPictureBytes. `fileName` (UTF-8, may be empty) names the picture in the message.
void CheckPictureSize(std::int64_t width, std::int64_t height, const std::string &fileName);

/// "NAME: " + `message`, or `message` alone when `fileName` is empty.
std::string PictureMessage(const std::string &fileName, const std::string &message);

} // namespace qvb
