// qvbdemo OUTDIR DOCSDIR: writes the demo archives that let a newcomer try every path of
// the explorer: OUTDIR/demo.qvb (the documentation, pictures in the four formats the
// explorer shows, a nested folder, a file whose name only looks like a picture's, and an
// enciphered entry whose key is "demo") and OUTDIR/demo.tvh (a small help container
// whose pages open as help pages). The pictures are drawn here; the GIF is converted from
// a PNG with ImageMagick's convert when it is installed.
#include "archive/QVBArchive.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char *kDemoKey = "demo";

void WriteText(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

QImage Landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.7, QColor(250, 170, 90));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(width * 0.7, height * 0.55, height * 0.25);
    sun.setColorAt(0, QColor(255, 240, 180));
    sun.setColorAt(1, QColor(255, 150, 60, 0));
    painter.setBrush(sun);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.7, height * 0.55), height * 0.25, height * 0.25);
    painter.setBrush(QColor(30, 60, 40));
    const QPointF hills[] = {{0, height * 0.8},
                             {width * 0.3, height * 0.6},
                             {width * 0.55, height * 0.75},
                             {width * 0.8, height * 0.62},
                             {double(width), height * 0.78},
                             {double(width), double(height)},
                             {0, double(height)}};
    painter.drawPolygon(hills, 7);
    return image;
}

QImage Tiles(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int cell = size / 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            painter.fillRect(x * cell, y * cell, cell, cell,
                             (x + y) % 2 == 0 ? QColor(230, 230, 235) : QColor(60, 110, 200));
    return image;
}

QImage Badge(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(200, 40, 60));
    painter.setPen(QPen(QColor(120, 20, 30), 3));
    painter.drawEllipse(QRectF(4, 4, size - 8, size - 8));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(size * 0.2, size * 0.42, size * 0.6, size * 0.16));
    return image;
}

void SavePicture(const QImage &image, const fs::path &path, const char *format)
{
    fs::create_directories(path.parent_path());
    if (!image.save(QString::fromStdString(path.string()), format))
        throw std::runtime_error("cannot write " + path.string());
}

void MakeSourceFolder(const fs::path &source, const fs::path &docs)
{
    fs::remove_all(source);
    fs::create_directories(source / "docs");
    fs::copy(docs, source / "docs", fs::copy_options::recursive);
    SavePicture(Landscape(480, 300), source / "pictures/sunset.png", "PNG");
    SavePicture(Landscape(640, 400), source / "pictures/PHOTO.JPG", "JPEG");
    SavePicture(Tiles(128), source / "pictures/tiles.bmp", "BMP");
    const fs::path badgePng = source / "badge.tmp.png";
    SavePicture(Badge(96), badgePng, "PNG");
    const std::string convert = "convert '" + badgePng.string() + "' '" +
                                (source / "pictures/badge.gif").string() + "' 2>/dev/null";
    if (std::system(convert.c_str()) != 0)
        std::fprintf(stderr, "qvbdemo: ImageMagick's convert is missing: no GIF picture\n");
    fs::remove(badgePng);
    WriteText(source / "pictures/notes.png.txt",
              "This file's name ends with .txt: a double click shows it as text, not as a "
              "picture.\r\n");
    WriteText(source / "nested/level 1/level 2/deep.txt",
              "A file three folders down.\r\nCaf\xE9 cr\xE8me: Windows-1252 characters.\r\n");
    WriteText(source / "nested/level 1/readme.txt", "Select a folder in the tree to list it.\n");
}

void WriteDemoArchive(const fs::path &source, const fs::path &target)
{
    auto archive = qvb::TQVBObject::CreateNew(target.string());
    archive->SetIDString("QVBExplorer demo");
    archive->Root()->StoreSystemDirectory(source.string(), u"*.*", qvb::sdoRecurse, {},
                                          qvb::csAutomatic, {});
    archive->SetCryptKey(kDemoKey);
    qvb::TQVBFile *secret = archive->Root()->CreateDirectory(u"secret")->CreateFile(u"message.txt");
    secret->SetCompressionStyle(qvb::csCryptRC5);
    secret->SetData("You found the key. This entry is enciphered with RC5.\r\n");
    archive->Finish();
}

void WriteDemoHelp(const fs::path &target)
{
    auto archive = qvb::TQVBObject::CreateNew(target.string());
    archive->SetIDString(std::string(qvb::kHelpContainerLabel));
    qvb::THelpToc toc;
    toc.Add(0, u"intro", u"Welcome", u"index.htm");
    toc.Add(1, u"use", u"Using the explorer", u"usage.htm");
    archive->Root()->CreateFile(std::u16string(qvb::kHelpTocEntry))->SetData(toc.SaveToString());
    const struct
    {
        const char16_t *name;
        const char16_t *title;
        const char *html;
    } pages[] = {
        {u"index.htm", u"Welcome",
         "<html><head><title>Welcome</title></head>\r\n<body>\r\n<h1>Welcome</h1>\r\n"
         "<p>This page is a help page of a help container (.tvh).</p>\r\n</body></html>\r\n"},
        {u"usage.htm", u"Using the explorer",
         "<html><body>\r\n<h1>Using the explorer</h1>\r\n<ul>\r\n<li>Double-click a file to "
         "view it.</li>\r\n<li>Tools, Export folder... writes a folder to disk.</li>\r\n"
         "</ul>\r\n</body></html>\r\n"}};
    for (const auto &page : pages) {
        qvb::THelpHTMLFile record(page.title, u"", page.html, {});
        archive->Root()->CreateFile(page.name)->SetData(record.SaveToString());
    }
    archive->Finish();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvbdemo OUTDIR DOCSDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        const fs::path out = argv[1];
        MakeSourceFolder(out / "demo-src", argv[2]);
        WriteDemoArchive(out / "demo-src", out / "demo.qvb");
        WriteDemoHelp(out / "demo.tvh");
        std::printf("%s\n%s\n", (out / "demo.qvb").c_str(), (out / "demo.tvh").c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qvbdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
