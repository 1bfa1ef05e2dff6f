// qvbgriddemo: the list grid set up as the explorer's file list and filled with a few
// hundred folders and files, to look at the grid without an archive.
#include "services/UFormatString.h"
#include "ui/CIVirtualGrid.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <cstdint>
#include <random>

namespace {

constexpr int kFolderImage = 0;
constexpr int kFileImage = 1;
constexpr int kFolders = 12;
constexpr int kFiles = 300;

std::u16string KiloBytes(std::int64_t bytes)
{
    return qvb::FormatString(u"%.1f kB", {static_cast<double>(bytes) / 1024});
}

void SetUpColumns(qvb::TIVirtualGrid &grid)
{
    const struct
    {
        const char16_t *caption;
        int width;
        qvb::TAlignment alignment;
        qvb::TColor color;
    } columns[] = {{u"Name", 300, qvb::taLeftJustify, qvb::clNone},
                   {u"Actual Size", 90, qvb::taRightJustify, 0xFAFAFA},
                   {u"Stored Size", 90, qvb::taRightJustify, 0xFAFAFA},
                   {u"Ratio", 100, qvb::taRightJustify, 0xFAFAFA}};
    for (const auto &c : columns) {
        qvb::TIVGColumn &column = grid.Columns().Add();
        column.SetCaption(c.caption);
        column.SetWidth(c.width);
        column.SetAlignment(c.alignment);
        column.SetColor(c.color);
        column.SetTextColor(qvb::clBlack);
    }
    qvb::TIVirtualGridModel &model = grid.Model();
    model.HeaderHeight = 21;
    model.RowHeight = 21;
    model.SetOptions((model.Options() & ~qvb::itvGridLines) | qvb::itvGridColumns);
}

void Fill(qvb::TIVirtualGrid &grid)
{
    static const char16_t *const kStems[] = {u"readme", u"setup", u"photo", u"report",
                                             u"index",  u"data",  u"notes", u"icon"};
    static const char16_t *const kExtensions[] = {u".txt", u".exe", u".png", u".htm",
                                                  u".dll", u".bin", u".jpg", u".ini"};
    std::mt19937 random(7);
    grid.Model().BeginUpdate();
    for (int i = 0; i < kFolders; ++i) {
        qvb::TIVirtualGridLine &line = grid.Lines().Add();
        line.SetCellCaption(0, qvb::FormatString(u"Folder %.2d", {i + 1}));
        line.SetCellImageIndex(0, kFolderImage);
    }
    for (int i = 0; i < kFiles; ++i) {
        const auto actual = static_cast<std::int64_t>(random() % 4000000);
        const auto stored = actual / 4 + static_cast<std::int64_t>(random() % (actual / 2 + 1));
        qvb::TIVirtualGridLine &line = grid.Lines().Add();
        line.SetCellCaption(
            0, qvb::FormatString(u"%s%d%s", {kStems[i % 8], i + 1, kExtensions[(i / 8) % 8]}));
        line.SetCellCaption(1, KiloBytes(actual));
        line.SetCellCaption(2, KiloBytes(stored));
        line.SetCellCaption(
            3, actual > 0 ? qvb::FormatString(u"%.1f %%", {100.0 * static_cast<double>(stored) /
                                                           static_cast<double>(actual)})
                          : u"100.0 %");
        line.SetCellImageIndex(0, kFileImage);
    }
    grid.Model().EndUpdate();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    qvb::TIVirtualGrid grid;
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    grid.setFont(font);
    const int iconSize = 16;
    grid.SetImages({grid.style()->standardIcon(QStyle::SP_DirIcon).pixmap(iconSize),
                    grid.style()->standardIcon(QStyle::SP_FileIcon).pixmap(iconSize)});
    SetUpColumns(grid);
    Fill(grid);
    grid.Model().SetSelectedIndex(kFolders + 2);
    grid.setWindowTitle(QStringLiteral("qvbgriddemo"));
    grid.resize(640, 480);
    grid.show();
    grid.setFocus();
    return QApplication::exec();
}
