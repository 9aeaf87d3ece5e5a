// The largest calibration report: 30 to 6000 MHz at 0.1 % (5302 rows),
// 16 points, every reading in its journal, rendered as PDF.
#include "calibration/acvclutils.h"
#include "calibration/caljournal.h"
#include "platform/journal.h"
#include "reports/report.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

using namespace zuva;

namespace {

// Writes a whole calibration journal as text in the journal's line format and parses it back. The
// text is one header line with the settings and the frequency grid, then one reading line for
// every row of every point.
Journal BigJournal() {
    RunSettings s;
    s.method = CalibrationMethod::ConstField;
    s.points = 16;
    s.start = 30;
    s.end = 6000;
    s.step = 0.1;
    // The grid comes from the same function a run uses, so the number of rows follows from the
    // settings.
    const QList<double> grid = BuildFrequencyGrid(s.start, s.end, s.step, true, {});
    QJsonArray freqs;
    for (double f : grid) freqs.append(f);
    QJsonObject h{{QStringLiteral("zuva"), QStringLiteral("run-journal")},
                  {QStringLiteral("version"), 1},
                  {QStringLiteral("kind"), QStringLiteral("calibration")},
                  {QStringLiteral("started"), QStringLiteral("2026-12-01T10:00:00.000+00:00")},
                  {QStringLiteral("settings"), RunSettingsToJson(s)},
                  {QStringLiteral("frequencies"), freqs}};
    QByteArray bytes = QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n';
    // Points form the outer loop: every row of point 1 comes before any row of point 2.
    for (int k = 1; k <= 16; ++k)
        for (int r = 0; r < grid.size(); ++r) {
            // The level varies smoothly with row and point, plus an offset of 0 to 4. For r = 0
            // and k = 1 it is 100 + int(8·sin 1) = 106, plus (7 + 0) % 5 = 2, which gives 108.
            const int level = 100 + int(8 * std::sin(r * 0.01 + k)) + (k * 7 + r) % 5;
            bytes += QStringLiteral(
                         "{\"e\":\"reading\",\"row\":%1,\"point\":%2,\"level\":%3,"
                         "\"value\":%3,\"const\":5.4,\"ms\":%4}\n")
                         .arg(r)
                         .arg(k)
                         .arg(level)
                         .arg(qint64(k) * 100000 + r * 1000)
                         .toLatin1();
        }
    Journal j;
    QString error;
    // On a parse error the message goes to stderr and the journal is still returned as it stands.
    if (!ParseJournal(bytes, &j, &error)) std::fprintf(stderr, "%s\n", qPrintable(error));
    return j;
}

void BM_CalibrationReportPdf5302Rows(benchmark::State& state) {
    const Journal j = BigJournal();
    QTemporaryDir dir;
    for (auto _ : state) {
        Report report;
        QString error;
        // Building the report and writing it as PDF are both timed; the first error from either is
        // reported instead of a time.
        if (!CalibrationReport(j, {}, &report, &error) ||
            !WriteReport(report, dir.filePath(QStringLiteral("big.pdf")), &error))
            state.SkipWithError(qPrintable(error));
    }
}
// Exactly one iteration, timed in seconds: a single report over all rows and points is the
// measure.
BENCHMARK(BM_CalibrationReportPdf5302Rows)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Unlike the calibration benchmark, this one sets the offscreen platform even when the
    // environment names another.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
