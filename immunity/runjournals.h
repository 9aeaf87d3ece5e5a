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
// Saturation header: "measure_ms", "level_drop" (levels), "db_per_level",
// "rows" [[mhz, level], ...].
// Saturation records: "row" {row, mhz, level, calc, test, db, drive_db, mark}
// (drive_db: the drive's drop in dB, the band judged [drive_db - 2,
// drive_db]), "pause", "resume", "end".

#include "immunity/immunityrun.h"
#include "immunity/saturationrun.h"
#include "platform/journal.h"

#include <QObject>

namespace zuva {

// "complete", "stopped", "failed".
QString RunEndName(RunEnd end);

class CTestJournalRecorder : public CRunRecorder {
    Q_OBJECT
public:
    CTestJournalRecorder(CImmunityRun& run, const CDataSet& table, QObject* parent = nullptr);
    // The operator saw an effect on the equipment under test at the row
    // being played ("effect" {row, mhz, text}).
    void NoteEffect(const QString& text);

private:
    void Begin();
    int currentRow_ = -1;
    double currentMhz_ = 0;
    CImmunityRun& run_;
    const CDataSet& table_;
};

class CSaturationJournalRecorder : public CRunRecorder {
    Q_OBJECT
public:
    CSaturationJournalRecorder(CSaturationRun& run, const CDataSet& table,
                               QObject* parent = nullptr);

private:
    void Begin();
    CSaturationRun& run_;
    const CDataSet& table_;
};

// What a start found of runs cut off with the generator possibly on.
struct CutOffRf {
    QString resource;
    bool off = false;   // the output was switched off
    QString why;        // why it could not be (in words)
    QStringList runs;   // "калибровка, начата 13.12.2026 08:53:00"
};
// A run cut off with no end record (a kill, a crash, a power cut) may have
// left its generator radiating: its resource is opened first thing and the
// output switched off (through `link` where it is connected to it already);
// each such journal is marked so that this is done once. Journals that a
// live program is writing are left alone.
QList<CutOffRf> SwitchOffAfterCutOffRuns(const QList<Journal>& journals, CGeneratorLink& link);

// Tells the event log of every test or saturation run in `dir` that was cut
// off and not told of before (the journal keeps it for the report). Returns
// how many.
int ReportCutOffRuns(const QString& dir);
// The same over journals already listed (summaries are enough).
int ReportCutOffRuns(const QList<Journal>& journals);

}  // namespace zuva
