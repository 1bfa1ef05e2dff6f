// TXBitmap: loading, drawing and resampling.
#include "ui/UXBitmap.h"

#include "base/UText.h"
#include "ui/UAlphaMask.h"
#include "ui/UGraphicFormats.h"

#include <QPainter>
#include <cstring>

namespace qvb {

namespace {

// Any count not listed, 32 included, gives pf32bit; no count yields pf15bit or pfDevice.
TPixelFormat FormatOfBits(int bits)
{
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    default:
        return pf32bit;
    }
}

/// The pixels with their colours as stored and the alpha byte ignored (Qt's conversion to
/// RGB32 would blend transparent pixels to black).
QImage OpaqueCopy(const QImage &image)
{
    // ARGB32 is not premultiplied, so the colour bytes of transparent pixels survive the
    // conversion.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            row[x] |= 0xFF000000;
    }
    // Relabelling keeps every 0xAARRGGBB word as it is; alpha is already 0xFF, as RGB32 needs.
    copy.reinterpretAsFormat(QImage::Format_RGB32);
    return copy;
}

} // namespace

void AlphaMaskBitmap(QImage &image)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // The non-const bits() detaches the image from any QImage sharing its data, so masking a copy
    // leaves the original untouched; the stride is passed in pixels.
    AlphaMaskPixels(reinterpret_cast<std::uint32_t *>(image.bits()), image.width(), image.height(),
                    image.bytesPerLine() / 4);
}

QImage TXBitmap::BlendImage() const
{
    if (HasAlpha() || FImage.isNull())
        return FImage;
    QImage image = FImage;
    AlphaMaskBitmap(image);
    return image;
}

void TXBitmap::DrawTo(QPainter &canvas, int x, int y) const
{
    if (FImage.isNull())
        return;
    if (FTransparent) {
        // OpaqueCopy drops any alpha of a 32-bit file, so only the bottom-left colour decides
        // which pixels are left out; the painter's own mode then lets the ground show through
        // them.
        QImage masked = OpaqueCopy(FImage);
        AlphaMaskBitmap(masked);
        canvas.drawImage(x, y, masked);
        return;
    }
    const QPainter::CompositionMode mode = canvas.compositionMode();
    // Source mode copies each pixel rather than blending it; the caller's mode is restored
    // afterwards.
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.drawImage(x, y, OpaqueCopy(FImage));
    canvas.setCompositionMode(mode);
}

void TXBitmap::BlendTo(QPainter &canvas, int x, int y) const
{
    if (!FImage.isNull())
        canvas.drawImage(x, y, BlendImage());
}

void TXBitmap::BlendTo(QPainter &canvas, int x, int y, int width, int height) const
{
    // The same size needs no resampling; a null image asked for at 0 x 0 also ends here.
    if (width == Width() && height == Height()) {
        BlendTo(canvas, x, y);
        return;
    }
    if (FImage.isNull() || width <= 0 || height <= 0)
        return;
    CheckPictureSize(width, height, Utf16ToUtf8(FName));
    // resampled after masking, so that the transparent colour does not bleed into edges
    canvas.drawImage(
        x, y, BlendImage().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::shared_ptr<TXBitmap> TXBitmap::Clone() const
{
    return std::make_shared<TXBitmap>(*this);
}

void TXBitmap::LoadFromStream(TStream &stream)
{
    const std::int64_t remaining = stream.Size() - stream.Position();
    // a bitmap file holds at most 4 bytes a pixel and some headers
    constexpr std::int64_t kMaxFileSize = kMaxPictureBytes + (std::int64_t{1} << 20);
    if (remaining > kMaxFileSize)
        throw EInvalidGraphic(PictureMessage(
            Utf16ToUtf8(FName), FormatText("the bitmap file is larger than the %lld MB this "
                                           "program decodes; scale the picture down",
                                           static_cast<long long>(kMaxFileSize >> 20))));
    // A position past the end gives an empty buffer, which the decoder rejects.
    std::string data(static_cast<std::size_t>(remaining > 0 ? remaining : 0), '\0');
    stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    LoadFromBytes(data);
}

void TXBitmap::LoadFromBytes(std::string_view data)
{
    // Decoding completes before Assign, so a damaged file throws while the picture and its format
    // are still unchanged.
    Assign(DecodeWindowsBitmap(data, Utf16ToUtf8(FName)));
}

void TXBitmap::Assign(const TBitmapPixels &pixels)
{
    const TPixelFormat format = FormatOfBits(pixels.BitsPerPixel);
    // QImage's ARGB32 and RGB32 hold the same 0xAARRGGBB words as TBitmapPixels, so rows are
    // copied as they are. The decoder gives fewer-bit pictures opaque pixels, as RGB32 needs.
    QImage image(pixels.Width, pixels.Height,
                 format == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() && pixels.Width > 0 && pixels.Height > 0)
        throw EInvalidGraphic(PictureMessage(Utf16ToUtf8(FName), "not enough memory for the "
                                                                 "bitmap; close other programs "
                                                                 "and try again"));
    for (std::int32_t y = 0; y < pixels.Height; ++y)
        std::memcpy(image.scanLine(y),
                    pixels.Pixels.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.Width),
                    static_cast<std::size_t>(pixels.Width) * sizeof(std::uint32_t));
    FImage = std::move(image);
    FPixelFormat = format;
}

void TXBitmap::SetSize(int width, int height)
{
    // Only the image is dropped; the pixel format and transparency stay.
    if (width <= 0 || height <= 0) {
        FImage = QImage();
        return;
    }
    const QImage::Format format = FImage.isNull() ? QImage::Format_RGB32 : FImage.format();
    QImage image(width, height, format);
    // ARGB32 gets 0xFF000000, so the new black pixels are opaque.
    image.fill(format == QImage::Format_ARGB32 ? 0xFF000000U : 0U);
    if (!FImage.isNull()) {
        QPainter painter(&image);
        // Source mode copies the old pixels, alpha included, instead of blending them onto the
        // black.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, FImage);
    }
    FImage = std::move(image);
}

void TXBitmap::Resize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        FImage = QImage();
        return;
    }
    if (FImage.isNull() || (width == Width() && height == Height()))
        return;
    CheckPictureSize(width, height, Utf16ToUtf8(FName));
    // The alpha channel now carries the transparency, so the bitmap turns 32-bit and the
    // bottom-left-colour rule is switched off.
    if (!HasAlpha() && FTransparent) {
        AlphaMaskBitmap(FImage);
        FPixelFormat = pf32bit;
        FTransparent = false;
    }
    // Converted back so that Image keeps the ARGB32 or RGB32 format IBitmap documents, whatever
    // format scaled returns.
    FImage = FImage.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace qvb
