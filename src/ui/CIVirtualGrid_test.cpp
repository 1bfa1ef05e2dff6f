// The list grid widget's layout driven through real events on Qt's offscreen platform,
// and the main of the widget tests.
#include "ui/CIVirtualGrid_test.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST_F(GridWidget, HiddenLinesTakeNoRow)
{
    FillFiles();
    grid.Lines()[0].SetVisible(false);
    Show();
    EXPECT_TRUE(grid.LineRect(grid.Lines()[0]).isEmpty());
    const QPoint firstRow(grid.HeaderRect(0).center().x(),
                          grid.HeaderPixels() + grid.RowPixels() / 2);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(grid.Model().SelectedIndex(), 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Model().SelectedIndex(), 2);
    QTest::mouseClick(Area(), Qt::LeftButton, {}, firstRow + QPoint(0, 2 * grid.RowPixels()));
    EXPECT_EQ(grid.Model().SelectedIndex(), -1); // below the two rows shown
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
