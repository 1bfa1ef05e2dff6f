// qvbiconsheet DPI OUT.png: draws every picture of the program's standard image set at a
// DPI (GetStandardBitmap's scaled copies), each on a light and on a dark ground and
// magnified on a checkerboard, with its name, and saves the sheet as PNG, so that the
// whole set can be looked over at once.
#include "ui/UGraphicUtilsQt.h"
#include "ui/UStandardIcons.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int DrawSheet(int argc, char **argv)
{
    // std::atoi gives 0 for text that is not a number, so a DPI such as "abc" or "0" is refused
    // with exit code 2, while a failure later on returns 1.
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: qvbiconsheet DPI OUT.png\n");
        return 2;
    }
    // The platform must be chosen before QGuiApplication is built; a platform the caller has
    // already set is kept, otherwise the sheet draws without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int dpi = std::atoi(argv[1]);
    // Integer arithmetic truncates: at 144 DPI, 32 becomes 48 and 12 becomes 18, so a swatch is 66
    // pixels wide.
    const auto scaled = [dpi](int value) { return value * dpi / 96; };

    qvb::TStandardImageSet &set = qvb::StandardImageSet();
    const std::vector<std::u16string> names = set.Names();
    if (names.empty()) {
        std::fprintf(stderr, "qvbiconsheet: the program carries no standard images\n");
        return 1;
    }
    constexpr int kColumns = 5;
    const int swatch = scaled(32) + scaled(12);
    const int zoomed = scaled(64) + scaled(4);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(scaled(10));
    const QFontMetrics metrics(font);
    int captionWidth = 0;
    // Each caption is measured with the widest size suffix, so the column is wide enough for the
    // real suffix added later.
    for (const std::u16string &name : names)
        captionWidth =
            std::max(captionWidth, metrics.horizontalAdvance(QString::fromStdU16String(name) +
                                                             QStringLiteral("  48x48 32-bit")));
    const int cellWidth = std::max(2 * swatch + zoomed + scaled(16), captionWidth + scaled(12));
    const int cellHeight = zoomed + scaled(22);
    const int header = scaled(34);
    // Rounds up so a partly filled last row still gets room: 12 names give (12 + 4) / 5 = 3 rows.
    const int rows = (static_cast<int>(names.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * cellWidth + scaled(16), header + rows * cellHeight + scaled(8),
                 QImage::Format_RGB32);
    sheet.fill(QColor(0xF3, 0xF4, 0xF6));
    QPainter painter(&sheet);
    QFont title = font;
    title.setPixelSize(scaled(13));
    painter.setFont(title);
    painter.setPen(QColor(0x2F, 0x3B, 0x4A));
    painter.drawText(
        QRect(scaled(8), 0, sheet.width(), header), Qt::AlignVCenter,
        QStringLiteral("Standard image set at %1 DPI: %2 pictures").arg(dpi).arg(names.size()));
    painter.setFont(font);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Pictures fill the sheet row by row: index 7 lands in column 2 of row 1.
        const int x = scaled(8) + static_cast<int>(i % kColumns) * cellWidth;
        const int y = header + static_cast<int>(i / kColumns) * cellHeight;
        const qvb::IBitmapPtr original = set.Bitmap(names[i]);
        const qvb::IBitmapPtr bitmap = set.Bitmap(names[i], dpi);
        const QRect light(x, y, swatch, swatch);
        const QRect dark(x + swatch + scaled(4), y, swatch, swatch);
        const QRect zoom(dark.right() + scaled(8), y, zoomed, zoomed);
        // At 96 DPI zoomed is 68, so the squares are 8 pixels and the ninth square in each
        // direction is clipped to the zoom box by intersected.
        const int cell = std::max(1, zoomed / 8);
        for (int cy = 0; cy * cell < zoomed; ++cy) {
            for (int cx = 0; cx * cell < zoomed; ++cx)
                painter.fillRect(
                    QRect(zoom.x() + cx * cell, zoom.y() + cy * cell, cell, cell).intersected(zoom),
                    (cx + cy) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
        }
        painter.fillRect(light, Qt::white);
        painter.fillRect(dark, QColor(0x2B, 0x2F, 0x36));
        qvb::DrawShadow(painter, light, qvb::RGBColor(0xC0, 0xC4, 0xCA),
                        qvb::RGBColor(0xF3, 0xF4, 0xF6));
        QString caption = QString::fromStdU16String(names[i]);
        // The size suffix is added only when both the unscaled and the scaled picture load;
        // otherwise the cell shows just its grounds and the failure caption.
        if (bitmap != nullptr && original != nullptr) {
            for (const QRect &ground : {light, dark})
                bitmap->BlendTo(painter, ground.x() + (swatch - bitmap->Width()) / 2,
                                ground.y() + (swatch - bitmap->Height()) / 2);
            // The depth comes from the unscaled original: alpha means 32, pf4bit means 4, anything
            // else 24.
            const int bits =
                original->HasAlpha() ? 32 : (original->PixelFormat() == qvb::pf4bit ? 4 : 24);
            // magnified without smoothing, so that every pixel and its alpha shows
            const int factor = std::max(1, zoomed / std::max(bitmap->Width(), bitmap->Height()));
            const QImage big =
                bitmap->BlendImage().scaled(bitmap->Width() * factor, bitmap->Height() * factor);
            painter.drawImage(zoom.x() + (zoomed - big.width()) / 2,
                              zoom.y() + (zoomed - big.height()) / 2, big);
            caption += QStringLiteral("  %1x%2 %3-bit")
                           .arg(bitmap->Width())
                           .arg(bitmap->Height())
                           .arg(bits);
        } else {
            caption += QStringLiteral("  (cannot be decoded)");
        }
        // The caption sits just under the magnified box and is clipped to the cell's width.
        painter.drawText(QRect(x, y + zoomed + scaled(2), cellWidth - scaled(4), scaled(18)),
                         Qt::AlignLeft | Qt::AlignTop, caption);
    }
    // The painter is ended before saving so that all drawing is finished on the image that gets
    // written.
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "qvbiconsheet: %s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // Any std::exception thrown while drawing is reported on stderr and turned into exit code
        // 1.
        return DrawSheet(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qvbiconsheet: %s\n", error.what());
        return 1;
    }
}
