// Benchmarks on the largest table the bounds allow: 30 to 6000 MHz at 0.1 %
// (5302 rows) with 16 points.
#include "calibration/acvclutils.h"
#include "calibration/autochart.h"
#include "calibration/autotable.h"
#include "calibration/fautocal.h"
#include "tables/dataset.h"
#include "widgets/windowevents.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <random>

using namespace zuva;

namespace {

void FillLargest(CDataSet& t) {
    // A fixed seed gives the same simulated table on every run, so timings can be compared between
    // runs.
    std::mt19937 rng(7);
    SimulatedFillOptions o;
    o.points = 16;
    o.start = 30;
    o.end = 6000;
    // The same bounds and percent step are used by the grid benchmarks below, so every benchmark
    // here works on the same number of rows.
    o.step = 0.1;
    SimulatedFill(t, o, rng);
}

void BM_GridBuild(benchmark::State& state) {
    for (auto _ : state) {
        const QList<double> g = BuildFrequencyGrid(30, 6000, 0.1, true);
        // Only the size is kept alive so the build is not optimised away; the list is built and
        // freed on every iteration, so the allocation is part of the time.
        benchmark::DoNotOptimize(g.size());
    }
}
BENCHMARK(BM_GridBuild)->Unit(benchmark::kMillisecond);

void BM_Evaluation(benchmark::State& state) {
    CDataSet t(AutoTableFields());
    FillLargest(t);
    EvaluationOptions o;
    o.points = 16;
    // The table is filled once, outside the timed loop; each iteration evaluates the table filled
    // above.
    for (auto _ : state) EvaluateTable(t, o);
}
BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond);

void BM_GridBuildAndEvaluation(benchmark::State& state) {
    CDataSet t(AutoTableFields());
    FillLargest(t);
    EvaluationOptions o;
    o.points = 16;
    for (auto _ : state) {
        const QList<double> g = BuildFrequencyGrid(30, 6000, 0.1, true);
        benchmark::DoNotOptimize(g.size());
        EvaluateTable(t, o);
    }
}
BENCHMARK(BM_GridBuildAndEvaluation)->Unit(benchmark::kMillisecond);

void BM_ChartRefresh(benchmark::State& state) {
    TfmAutoCal page;
    // The page keeps its widgets: the bench reaches them by their names.
    page.findChild<QComboBox*>(QStringLiteral("cbTypeSetup"))->setCurrentIndex(3);  // 16 points
    page.ShowPointColumns();
    page.resize(1000, 700);
    FillLargest(*page.mdAutoTable);
    auto* chart = page.findChild<zuva::CAutoChartView*>(QStringLiteral("DBChart1"));
    for (auto _ : state) {
        // Each iteration recomputes the axes and paints the chart into an image of the chart's
        // size. The time therefore covers both the axis update and the drawing.
        page.UpdateChartAxes();
        QImage image(chart->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        chart->render(&painter);
    }
}
BENCHMARK(BM_ChartRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen only when none is set, so the benchmark runs without a
    // display but a caller can still pick another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuva::InstallWindowEventPump();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
