// Build-time tool: draws the pictures of the standard image set from their SVG sources
// into Windows bitmap files, one a picture, named by its standard name without extension,
// ready to be packed into the set's container.
//
//   qvb_render_icons MANIFEST SVGDIR OUTDIR
//
// MANIFEST (icons.txt) lists "NAME BITS" a line. Every SVG of SVGDIR must be listed, and
// every listed picture must have its SVG.
#include "base/UExceptions.h"
#include "ui/UWindowsBitmap.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvb::Exception;

// Transparent in the pictures without alpha; one of the 16 standard colours, so that
// 4-bit pictures keep it exactly.
constexpr std::uint32_t kKeyColor = 0xFFFF00FF;

struct TPicture
{
    std::string Name;
    int Bits = 32;
};

std::vector<TPicture> ReadManifest(const fs::path &path)
{
    std::ifstream in(path);
    if (!in)
        throw Exception(path.string() + ": cannot be read");
    std::vector<TPicture> pictures;
    std::set<std::string> seen;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TPicture picture;
        if (!(fields >> picture.Name >> picture.Bits) ||
            (picture.Bits != 32 && picture.Bits != 24 && picture.Bits != 4))
            throw Exception(path.string() + ":" + std::to_string(number) +
                            ": expected \"NAME BITS\" with BITS 32, 24 or 4");
        for (const char c : picture.Name) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                throw Exception(path.string() + ":" + std::to_string(number) +
                                ": a name is lower-case letters, digits and \"_\"");
        }
        if (!seen.insert(picture.Name).second)
            throw Exception(path.string() + ":" + std::to_string(number) + ": " + picture.Name +
                            " is listed twice");
        pictures.push_back(picture);
    }
    return pictures;
}

qvb::TBitmapPixels Draw(const fs::path &svg, const TPicture &picture)
{
    QSvgRenderer renderer(QString::fromStdString(svg.string()));
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty())
        throw Exception(svg.string() + ": not a valid SVG picture with a width and height");
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    renderer.render(&painter);
    painter.end();
    const QImage image = canvas.convertToFormat(QImage::Format_ARGB32);

    qvb::TBitmapPixels pixels;
    pixels.Width = image.width();
    pixels.Height = image.height();
    pixels.BitsPerPixel = picture.Bits;
    pixels.Pixels.reserve(static_cast<std::size_t>(pixels.Width) *
                          static_cast<std::size_t>(pixels.Height));
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            std::uint32_t pixel = row[x];
            if (picture.Bits != 32) // hard edges: half-covered pixels are drawn, others not
                pixel = (pixel >> 24) >= 128 ? pixel | 0xFF000000 : kKeyColor;
            pixels.Pixels.push_back(pixel);
        }
    }
    return pixels;
}

// A picture without alpha is drawn with the colour of its bottom-left pixel transparent:
// read the file back and check that exactly the empty pixels have that colour.
void CheckTransparency(const std::string &file, const qvb::TBitmapPixels &drawn)
{
    const qvb::TBitmapPixels read = qvb::DecodeWindowsBitmap(file);
    const std::uint32_t key = read.At(0, read.Height - 1);
    if (key != kKeyColor)
        throw Exception("the bottom-left pixel must stay empty in a 24- or 4-bit picture");
    for (std::size_t i = 0; i < read.Pixels.size(); ++i) {
        if ((read.Pixels[i] == key) != (drawn.Pixels[i] == kKeyColor))
            throw Exception("a drawn pixel has the transparent colour (magenta, or a colour "
                            "nearest to it); change that colour");
    }
}

void Render(const fs::path &manifest, const fs::path &svgDir, const fs::path &outDir)
{
    const std::vector<TPicture> pictures = ReadManifest(manifest);
    std::set<std::string> listed;
    for (const TPicture &picture : pictures)
        listed.insert(picture.Name);
    for (const auto &entry : fs::directory_iterator(svgDir)) {
        if (entry.path().extension() == ".svg" && !listed.count(entry.path().stem().string()))
            throw Exception(entry.path().string() + ": not listed in " + manifest.string());
    }
    fs::create_directories(outDir);
    for (const TPicture &picture : pictures) {
        const fs::path svg = svgDir / (picture.Name + ".svg");
        if (!fs::exists(svg))
            throw Exception(svg.string() + ": missing (listed in " + manifest.string() + ")");
        const qvb::TBitmapPixels pixels = Draw(svg, picture);
        const std::string file = qvb::EncodeWindowsBitmap(pixels, picture.Bits);
        if (picture.Bits != 32) {
            try {
                CheckTransparency(file, pixels);
            } catch (const Exception &error) {
                throw Exception(svg.string() + ": " + error.what());
            }
        }
        std::ofstream out(outDir / picture.Name, std::ios::binary);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out.flush())
            throw Exception((outDir / picture.Name).string() + ": cannot be written");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qvb_render_icons MANIFEST SVGDIR OUTDIR\n");
        return 2;
    }
    try {
        Render(argv[1], argv[2], argv[3]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qvb_render_icons: %s\n", error.what());
        return 1;
    }
    return 0;
}
