// Picture decoding over QImageReader, with the format fixed by the caller's choice rather
// than Qt's own sniffing.
#include "ui/UGraphicFormatsUtils.h"

#include "base/UText.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <mutex>

namespace qvb {

namespace {

const char *ReaderFormat(TGraphicClass graphicClass)
{
    switch (graphicClass) {
    case gcBitmap:
        return "bmp";
    case gcJPEG:
        return "jpeg";
    case gcPNG:
        return "png";
    case gcGIF:
        return "gif";
    case gcIcon:
        return "ico";
    case gcMetafile:
    case gcNone:
        break;
    }
    return nullptr;
}

// Qt refuses to allocate more than its limit (128 MB unless set) for one image. Ours is
// checked first from the header's size, with a clearer message; Qt's is set above it so
// that formats Qt keeps at 8 bytes a pixel (16-bit PNG) are not cut short before ours.
void SetReaderAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(static_cast<int>(2 * kMaxPictureBytes >> 20));
    });
}

} // namespace

std::unique_ptr<TGraphic> CreateGraphicFromData(std::string_view data, std::u16string_view fileName)
{
    TGraphicClass graphicClass = fileName.empty() ? gcNone : GraphicClassFromFileName(fileName);
    if (graphicClass == gcNone)
        graphicClass = GraphicClassFromContent(data);
    if (graphicClass == gcNone)
        return nullptr;
    if (data.empty())
        return std::make_unique<TGraphic>(graphicClass, QImage());
    const std::string name = Utf16ToUtf8(fileName);
    const char *format = ReaderFormat(graphicClass);
    if (format == nullptr)
        throw EInvalidGraphic(PictureMessage(
            name, "Windows metafile pictures (WMF, EMF) cannot be shown by this program; "
                  "convert the picture to PNG and open it again"));

    SetReaderAllocationLimit();
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(size.width(), size.height(), name);
    QImage image;
    if (!reader.read(&image)) {
        const std::string kind = GraphicClassName(graphicClass);
        throw EInvalidGraphic(PictureMessage(name, "the " + kind + " picture cannot be decoded (" +
                                                       reader.errorString().toStdString() +
                                                       "); the file is damaged or is no " + kind +
                                                       " picture"));
    }
    // a reader that could not tell the size beforehand is held to the same limit
    CheckPictureSize(image.width(), image.height(), name);
    return std::make_unique<TGraphic>(graphicClass, std::move(image));
}

std::string GraphicMimeType(const TGraphic &graphic)
{
    return GraphicClassMimeType(graphic.GraphicClass());
}

} // namespace qvb
