// Painting the list grid widget offscreen into an image: the explorer's four columns over
// 100 lines and over 100 000 lines. Only the rows in view are painted, so both should cost
// the same; the argument is the top line.
#include "BenchCorpus.h"
#include "services/UFormatString.h"
#include "ui/CIVirtualGrid.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "qvb_bench";
    static char *argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv); // lives until the process ends
}

void SetUp(qvb::TIVirtualGrid &grid, int lines)
{
    const struct
    {
        const char16_t *caption;
        int width;
        qvb::TAlignment alignment;
    } columns[] = {{u"Name", 300, qvb::taLeftJustify},
                   {u"Actual Size", 90, qvb::taRightJustify},
                   {u"Stored Size", 90, qvb::taRightJustify},
                   {u"Ratio", 100, qvb::taRightJustify}};
    for (const auto &c : columns) {
        qvb::TIVGColumn &column = grid.Columns().Add();
        column.SetCaption(c.caption);
        column.SetWidth(c.width);
        column.SetAlignment(c.alignment);
        if (column.Index() > 0)
            column.SetColor(0xFAFAFA);
    }
    grid.Model().HeaderHeight = 21;
    grid.Model().RowHeight = 21;
    grid.Model().BeginUpdate();
    for (int i = 0; i < lines; ++i) {
        qvb::TIVirtualGridLine &line = grid.Lines().Add();
        line.SetCellCaption(0, qvb::FormatString(u"file%d.dat", {i}));
        line.SetCellCaption(1, qvb::FormatString(u"%.1f kB", {i * 1.5}));
        line.SetCellCaption(2, qvb::FormatString(u"%.1f kB", {i * 0.75}));
        line.SetCellCaption(3, u"50.0 %");
    }
    grid.Model().EndUpdate();
}

void PaintLines(benchmark::State &state, int lines)
{
    EnsureApplication();
    qvb::TIVirtualGrid grid;
    SetUp(grid, lines);
    grid.setAttribute(Qt::WA_DontShowOnScreen);
    grid.resize(640, 480);
    grid.show();
    grid.Model().SetTopLineIndex(static_cast<int>(state.range(0)));
    grid.Model().SetSelectedIndex(static_cast<int>(state.range(0)) + 2);
    QApplication::processEvents(); // the layout after the fill is settled once
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = grid.Model().PageRows();
}

void GridPaint_100Lines(benchmark::State &state)
{
    PaintLines(state, 100);
}

void GridPaint_100000Lines(benchmark::State &state)
{
    PaintLines(state, 100000);
}

BENCHMARK(GridPaint_100Lines)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(GridPaint_100000Lines)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond);

const bool kPairs = qvb::bench::ComparePair("GridPaint_100000Lines", "GridPaint_100Lines");

} // namespace
