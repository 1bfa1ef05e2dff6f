// Named bitmaps of the standard image set: TXBitmap over a QImage, read from Windows
// bitmap files with their alpha byte, drawn alpha-blended (32 bits) or with the colour of
// the bottom-left pixel transparent (fewer bits). Qt Gui only, no widgets.
#pragma once

#include "codecs/UStreams.h"
#include "ui/UWindowsBitmap.h"

#include <QImage>
#include <memory>
#include <string>
#include <string_view>

class QPainter;

namespace qvb {

/// Bits a pixel of a bitmap as loaded; pfDevice for a bitmap not loaded from a file.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TXBitmap;

/// A bitmap that may be shared between threads: every operation here only reads.
class IBitmap
{
public:
    virtual ~IBitmap() = default;
    virtual const std::u16string &Name() const = 0;
    virtual TPixelFormat PixelFormat() const = 0;
    /// True for a 32-bit bitmap: its fourth byte is alpha.
    virtual bool HasAlpha() const = 0;
    /// True when DrawTo leaves out the pixels of the bottom-left pixel's colour.
    virtual bool Transparent() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// The pixels as stored: ARGB32 (not premultiplied) for a 32-bit bitmap, else RGB32.
    virtual const QImage &Image() const = 0;
    /// The pixels as BlendTo draws them (ARGB32): a 32-bit bitmap as it is, any other with
    /// AlphaMaskBitmap applied.
    virtual QImage BlendImage() const = 0;
    /// Draws the bitmap at (x, y) as a plain bitmap is drawn: without the pixels of the
    /// bottom-left pixel's colour when Transparent, else every pixel as stored, its alpha
    /// byte ignored.
    virtual void DrawTo(QPainter &canvas, int x, int y) const = 0;
    /// Draws BlendImage at (x, y).
    virtual void BlendTo(QPainter &canvas, int x, int y) const = 0;
    /// Draws BlendImage into width x height at (x, y), through a smoothly resized copy when
    /// the size differs.
    virtual void BlendTo(QPainter &canvas, int x, int y, int width, int height) const = 0;
    /// A copy that may be changed.
    virtual std::shared_ptr<TXBitmap> Clone() const = 0;
};

/// A shared bitmap that no one changes.
using IBitmapPtr = std::shared_ptr<const IBitmap>;

class TXBitmap final : public IBitmap
{
public:
    TXBitmap() = default;
    explicit TXBitmap(std::u16string name)
        : FName(std::move(name))
    {}

    const std::u16string &Name() const override { return FName; }
    void SetName(std::u16string name) { FName = std::move(name); }
    TPixelFormat PixelFormat() const override { return FPixelFormat; }
    bool HasAlpha() const override { return FPixelFormat == pf32bit; }
    bool Transparent() const override { return FTransparent; }
    void SetTransparent(bool transparent) { FTransparent = transparent; }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    const QImage &Image() const override { return FImage; }
    QImage BlendImage() const override;
    void DrawTo(QPainter &canvas, int x, int y) const override;
    void BlendTo(QPainter &canvas, int x, int y) const override;
    void BlendTo(QPainter &canvas, int x, int y, int width, int height) const override;
    std::shared_ptr<TXBitmap> Clone() const override;

    /// Reads a Windows bitmap file from the stream's position to its end. Raises
    /// EInvalidGraphic, naming the bitmap, for a damaged file (DecodeWindowsBitmap).
    void LoadFromStream(TStream &stream);
    /// LoadFromStream over bytes in memory.
    void LoadFromBytes(std::string_view data);
    /// Takes decoded pixels; the pixel format follows their bit count.
    void Assign(const TBitmapPixels &pixels);
    /// Changes the size, keeping the top-left pixels; new pixels are black.
    void SetSize(int width, int height);
    /// Resamples smoothly to width x height (empty for a size below 1). A transparent
    /// bitmap without alpha is masked first and becomes 32-bit, so that the transparent
    /// colour does not bleed into the edges of the resampled picture.
    void Resize(int width, int height);

private:
    std::u16string FName;
    TPixelFormat FPixelFormat = pfDevice;
    bool FTransparent = false;
    QImage FImage;
};

/// Gives `image` an alpha channel from the colour of its bottom-left pixel (AlphaMaskPixels):
/// converts it to ARGB32 first. Large pictures are processed in parallel stripes.
void AlphaMaskBitmap(QImage &image);

} // namespace qvb
