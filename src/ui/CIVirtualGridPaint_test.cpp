// What the list grid widget paints, grabbed from Qt's offscreen platform.
#include "ui/CIVirtualGrid_test.h"

#include <QImage>

namespace qvb {
namespace {

TEST_F(GridWidget, PaintsColumnColoursBelowTheLinesSelectionAndSortTint)
{
    FillFiles();
    Show();
    QTest::mouseClick(Area(), Qt::LeftButton, {}, CellPoint(0, 0));
    const auto pixel = [this](QPoint point) {
        const QImage image = Area()->grab().toImage();
        const QColor color = image.pixelColor(point);
        return RGBColor(color.red(), color.green(), color.blue());
    };
    const QPalette palette = grid.palette();
    const auto color = [&](QPalette::ColorRole role) {
        const QColor c = palette.color(QPalette::Active, role);
        return RGBColor(c.red(), c.green(), c.blue());
    };
    const TColor base = color(QPalette::Base);
    const QPoint belowSizes =
        BelowRowsPoint() +
        QPoint(grid.HeaderRect(1).center().x() - grid.HeaderRect(0).center().x(), grid.RowPixels());
    // the right end of the name cell holds no text
    const auto nameBlank = [&](int line) {
        return QPoint(grid.HeaderRect(0).right() - 10, CellPoint(line, 0).y());
    };
    EXPECT_EQ(pixel(belowSizes), kSizeColumnColor); // empty rows keep column colours
    EXPECT_EQ(pixel(nameBlank(1)), base);
    const TColor selection = pixel(nameBlank(0));
    EXPECT_TRUE(selection == color(QPalette::Highlight) ||
                selection == MixColors(color(QPalette::Highlight), base, 0.75))
        << std::hex << selection;

    QTest::mouseClick(Area(), Qt::LeftButton, {}, grid.HeaderRect(1).center());
    EXPECT_EQ(pixel(belowSizes), MixColors(kSizeColumnColor, color(QPalette::Link), 0.03));
}

TEST_F(GridWidget, OnlyTheRowsInViewAreDrawn)
{
    // a caption source that counts what painting asks for
    int asked = 0;
    grid.Columns().Add().SetOnCellNeedText([&asked](const TIVirtualGridLine &, int) {
        ++asked;
        return std::u16string(u"x");
    });
    grid.Lines().SetCount(100000);
    Show();
    asked = 0;
    Area()->grab();
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, grid.Model().PageRows() + 1);
}

} // namespace
} // namespace qvb
