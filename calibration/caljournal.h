#pragma once

// The calibration's journal: what the run emits goes line by line into its
// journal file; after a crash the table is rebuilt from it and the run taken
// up where the readings ran out.
//
// Header: "settings" (the run's settings), "frequencies" (the grid, MHz),
// "instruments", "origin" ("start" or "recalc"); a recalculation's journal
// also has "from" {row, point} and "baseline", the table as it stood
// ([const, Point1..PointN] a row, null where empty).
// Records: "reading" {row, mhz, point, level, value, const, field:[total,x,y,z]},
// "step" {row, point, level, field, next}, "point" {point}, "limit" {row,
// point, stop}, "skip" {row, point}, "pause", "resume", "restored" {row,
// point}, "continued" {row, point}, "declined", "evaluated" {by: "run" or
// "operator", window_db, one_window, tolerant_rounding, level:[...],
// best:[...]}, "edit" {row, cells: [const, Point1..PointN], level, best} (a
// row the operator changed by hand), "end" {result, reason}. The operator's
// evaluations and edits may follow the end: the journal holds the table as
// it was left.

#include "calibration/autocalrun.h"
#include "platform/journal.h"
#include "tables/dataset.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

namespace zuva {

QJsonObject RunSettingsToJson(const RunSettings& s);
// False (with `error`) for settings a run could not have had.
bool RunSettingsFromJson(const QJsonObject& o, RunSettings* s, QString* error);

// A calibration journal's table and where its run stopped.
struct RebuiltCalibration {
    RunSettings settings;
    int row = 0;             // the first reading still to take
    int point = 1;           // past the last point when every reading was taken
    int readings = 0;        // readings put back
    int badRecords = 0;      // records that did not fit the table (left out)
    bool evaluated = false;  // "level" and "best" are the journal's evaluation
    // The last evaluation's options (the run's own: 6 dB and its settings).
    int windowDb = 6;
    bool oneWindow = false;
    bool tolerantRounding = false;
    bool byOperator = false;  // the operator evaluated the table again
    int evaluations = 0;
    QList<int> editedRows;      // changed by hand, in order
    QList<int> remeasuredRows;  // measured again by a recalculation
};

// Fills `table` (AutoTableFields) from the journal. False with `error` for a
// journal that is not a calibration's or whose header is unusable.
bool RebuildCalibration(const Journal& journal, CDataSet& table, RebuiltCalibration* out,
                        QString* error);

// The newest calibration journal in `dir` whose run was cut off and that the
// operator has not declined to restore.
std::optional<Journal> RestorableCalibration(const QString& dir);
// The same among journals already listed (ListJournals order).
std::optional<Journal> RestorableCalibration(const QList<Journal>& journals);
// The operator does not want it back: it stays on disk, no longer offered.
bool DeclineRestore(const QString& path);

class CCalJournalRecorder : public CRunRecorder {
    Q_OBJECT
public:
    CCalJournalRecorder(CAutoCalRun& run, const CDataSet& table, QObject* parent = nullptr);

    // Takes up an interrupted journal: rebuilds `table`, shows its settings
    // through `view` and leaves the run paused where the readings ran out.
    bool Restore(const Journal& journal, CDataSet& table, IAutoCalSettings& view, QString* error);

    // The operator evaluated the table again: the journal of the table (the
    // last run's, ended or not) records the options and the levels.
    void NoteEvaluation(const EvaluationOptions& options);
    // The operator changed a row by hand.
    void NoteEdit(int row);
    // The table was filled otherwise: it is no journal's any more.
    void ForgetTable() { tablePath_.clear(); }

private:
    // A record for the table's journal, open or ended. False (logged) when
    // it cannot be written.
    bool AppendToTable(const QString& event, const QJsonObject& fields);
    QString tablePath_;
    void Begin(const RunSettings& s, int row, int point, RunStart how);
    void Finished(zuva::RunEnd end);
    CAutoCalRun& run_;
    const CDataSet& table_;
    int points_ = 4;
    bool paused_ = false;
};

}  // namespace zuva
