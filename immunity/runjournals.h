#pragma once

// The journals of the immunity test and the saturation check: what the runs
// emit goes line by line into one file per run (see platform/journal.h).
//
// Test header: "file", "file_header" {start, end, step, percent, limit, note},
// "settings" {dwell_ms, modulation, depth, compensate,
// compensation, output_off_between_rows}, "rows" [[mhz, level, stop], ...].
// Test records: "row" {row, mhz, level, att, on_ms, on_at, off_at}, "effect"
// {row, mhz, text}, "stop"
// {row, mhz}, "stop-answered" {row, mhz, waited_ms}, "pause", "resume", "end".
// Saturation header: "measure_ms", "rows" [[mhz, level], ...].
// Saturation records: "row" {row, mhz, level, calc, test, db, mark}, "pause",
// "resume", "end".

#include "immunity/immunityrun.h"
#include "immunity/saturationrun.h"
#include "platform/journal.h"

#include <QHash>
#include <QObject>

namespace zuva {

// "complete", "stopped", "failed".
QString RunEndName(RunEnd end);

class CTestJournalRecorder : public QObject {
    Q_OBJECT
public:
    CTestJournalRecorder(CImmunityRun& run, const CDataSet& table, QObject* parent = nullptr);
    void SetDir(const QString& dir) { dir_ = dir; }
    // A journal still open ends as "closed".
    void ProgramClosing();
    // The operator saw an effect on the equipment under test at the row
    // being played ("effect" {row, mhz, text}).
    void NoteEffect(const QString& text);
    const CJournalWriter& Writer() const { return writer_; }
signals:
    void failed(const QString& reason);

private:
    void Begin();
    int currentRow_ = -1;
    double currentMhz_ = 0;
    CImmunityRun& run_;
    const CDataSet& table_;
    CJournalWriter writer_;
    QString dir_;
    QHash<int, QDateTime> rowOnAt_;
};

class CSaturationJournalRecorder : public QObject {
    Q_OBJECT
public:
    CSaturationJournalRecorder(CSaturationRun& run, const CDataSet& table,
                               QObject* parent = nullptr);
    void SetDir(const QString& dir) { dir_ = dir; }
    void ProgramClosing();
    const CJournalWriter& Writer() const { return writer_; }
signals:
    void failed(const QString& reason);

private:
    void Begin();
    CSaturationRun& run_;
    const CDataSet& table_;
    CJournalWriter writer_;
    QString dir_;
};

// Tells the event log of every test or saturation run in `dir` that was cut
// off and not told of before (the journal keeps it for the report). Returns
// how many.
int ReportCutOffRuns(const QString& dir);
// The same over journals already listed (summaries are enough).
int ReportCutOffRuns(const QList<Journal>& journals);

}  // namespace zuva
