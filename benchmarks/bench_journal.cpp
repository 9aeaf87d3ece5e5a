// What the run journal costs a run: one reading record written (the sync
// then falls due once a second), and the sync itself when it does.
#include "platform/journal.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuva;

namespace {

QJsonObject Reading(int i) {
    // Each record differs in row, frequency and point, so the writer never sees the same text
    // twice in a row. The row wraps at 5302 and the point cycles from 1 to 16, as in the largest
    // calibration table.
    return {{QStringLiteral("row"), i % 5302},
            {QStringLiteral("mhz"), 80.0 + i},
            {QStringLiteral("point"), 1 + i % 16},
            {QStringLiteral("level"), 110},
            {QStringLiteral("value"), 5.40123456},
            {QStringLiteral("const"), 110},
            {QStringLiteral("field"), QJsonArray{5.40123456, 3.1, 2.9, 3.3}}};
}

void BM_JournalReadingRecord(benchmark::State& state) {
    QTemporaryDir dir;
    CJournalWriter w;
    // When the journal cannot be created, the benchmark is reported with this error instead of a
    // time.
    if (!w.Create(dir.path(), JournalKind::Calibration, {})) state.SkipWithError("no journal");
    int i = 0;
    for (auto _ : state) w.Append(QStringLiteral("reading"), Reading(i++));
    // The counter shows how many syncs fell due during the appends timed above.
    state.counters["syncs"] = w.Syncs();
}
BENCHMARK(BM_JournalReadingRecord)->Unit(benchmark::kMicrosecond);

void BM_JournalRecordAndSync(benchmark::State& state) {
    QTemporaryDir dir;
    CJournalWriter w;
    if (!w.Create(dir.path(), JournalKind::Calibration, {})) state.SkipWithError("no journal");
    int i = 0;
    for (auto _ : state) {
        w.Append(QStringLiteral("reading"), Reading(i++));
        // Closing writes out the pending sync and reopening the same path lets the next append go
        // on. Each iteration therefore times one record, one sync and one reopen.
        w.Close();  // syncs what is pending
        w.Reopen(w.Path(), QDateTime::currentDateTime());
    }
}
BENCHMARK(BM_JournalRecordAndSync)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
