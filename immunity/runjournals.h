#pragma once

// The journals of the immunity test and the saturation check: what the runs
// emit goes line by line into one file per run (see platform/journal.h).
//
// Test header: "file", "file_header" {start, end, step, percent, limit, note},
// "settings" {dwell_ms, modulation, depth, compensate,
// compensation, output_off_between_rows}, "rows" [[mhz, level, stop], ...],
// "eut" {name, mode, polarization, face, criterion, deviations}.
// Test records: "row" {row, mhz, level, att, on_ms, on_at, off_at}, "effect"
// {row, mhz, text}, "stop"
// {row, mhz}, "stop-answered" {row, mhz, waited_ms}, "pause" {row, mhz},
// "resume", "end" {result, reason, row, mhz}; after the run "verdict"
// {verdict: "conforms"|"fails"|"none", effects, by}.
// Saturation header: "measure_ms", "level_drop" (levels), "db_per_level",
// "rows" [[mhz, level], ...].
// Saturation records: "row" {row, mhz, level, calc, test, db, drive_db, mark}
// (drive_db: the drive's drop in dB, the band judged [drive_db - 2,
// drive_db]), "pause", "resume", "end".

#include "immunity/immunityrun.h"
#include "immunity/saturationrun.h"
#include "platform/journal.h"

#include <QObject>

#include <functional>

namespace zuva {

// "complete", "stopped", "failed".
QString RunEndName(RunEnd end);
// How long a test journal's "row" record had the level on, ms: from its on
// and off times, or its own count where they are missing.
qint64 RowOnMs(const QJsonObject& row);

// The equipment under test and how it was exposed: one run's, kept in its
// journal.
struct EutDetails {
    QString name;
    QString mode;          // its operating mode
    QString polarization;  // "horizontal", "vertical" (empty: not stated)
    QString face;          // "front", "back", "left", "right", "top", "bottom"
    QString criterion;     // "A", "B", "C"
    QString deviations;    // from the method
    QJsonObject ToJson() const;
    static EutDetails FromJson(const QJsonObject& o);
};
// The faces' codes and their words, in the order the page offers them.
QList<QPair<QString, QString>> EutFaces();
// The words of a code ("передняя"), the code itself when unknown, "не
// указана" when empty.
QString EutFaceWords(const QString& code);

// What a test journal says of its run's exposure.
struct TestExposure {
    int planned = 0;    // rows with a frequency
    int played = 0;     // rows with a whole record
    int shortRows = 0;  // rows on for less than the dwell
    int dwellMs = 0;
    bool complete = false;  // ended "complete"
    // Every planned row was played, each for its whole dwell, and the run
    // ended complete: only then may the equipment be said to conform.
    bool Whole() const { return complete && planned > 0 && played >= planned && shortRows == 0; }
    // Why not, in the operator's words (empty when Whole).
    QString why;
};
TestExposure ExposureOf(const Journal& journal);

// The operator's conclusion on a test run, appended to its journal ("verdict"
// record; the last one holds). "conforms" is refused for a run that did not
// expose every row for its whole dwell; a journal being written is refused.
// False with the reason in the operator's words.
bool RecordVerdict(const QString& journalPath, const QString& verdict, const QString& effects,
                   const QString& by, QString* error);
// The last verdict record of a journal (empty object: none).
QJsonObject LastVerdict(const Journal& journal);

class CTestJournalRecorder : public CRunRecorder {
    Q_OBJECT
public:
    CTestJournalRecorder(CImmunityRun& run, const CDataSet& table, QObject* parent = nullptr);
    // The operator saw an effect on the equipment under test at the row
    // being played ("effect" {row, mhz, text}).
    void NoteEffect(const QString& text);
    // The equipment under test as the page states it when a run starts.
    void SetEut(std::function<EutDetails()> eut) { eut_ = std::move(eut); }

private:
    void Begin();
    std::function<EutDetails()> eut_;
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
    bool off = false;  // the output was switched off
    QString why;       // why it could not be (in words)
    QStringList runs;  // "калибровка, начата 13.12.2026 08:53:00"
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
