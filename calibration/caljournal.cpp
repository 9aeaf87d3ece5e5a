/*
 * Writes the calibration run's journal and replays it into the table. CCalJournalRecorder turns
 * CAutoCalRun's signals into journal records through its writer. It opens the journal in Begin
 * with a header of settings, grid and, unless the start is fresh, a baseline, and closes it in
 * Finished. RebuildCalibration checks the header, fills the grid and baseline, then applies
 * readings, skips, edits and evaluations in file order while tracking the next reading to take.
 * Restore chains the two: it rebuilds, reopens the same file for appending, and hands the run its
 * position. tablePath_ keeps later operator evaluations and edits going to the table's journal
 * after its run has ended.
 */
#include "caljournal.h"

#include "platform/platform.h"

#include "calibration/autotable.h"
#include "platform/ulogclass.h"

#include <QJsonArray>

#include <cmath>

namespace zuva {

namespace {

const QString kFrequency = QStringLiteral("frequency");
const QString kConst = QStringLiteral("const");
// A grid never has more rows than this (30 to 6000 MHz at the finest step).
constexpr int kMaxJournalRows = 200000;

// Every method other than ConstField is written as "power"; RunSettingsFromJson accepts only these
// two names.
QString MethodName(CalibrationMethod m) {
    return m == CalibrationMethod::ConstField ? QStringLiteral("field") : QStringLiteral("power");
}

// An empty cell becomes JSON null; values are written as doubles, including the integer level and
// best.
QJsonValue Cell(const QVariant& v) {
    return v.isValid() ? QJsonValue(v.toDouble()) : QJsonValue();
}

// Null, missing and non-numeric values count as not finite.
bool Finite(const QJsonValue& v) {
    return v.isDouble() && std::isfinite(v.toDouble());
}

// The levels an evaluation gave every row, with its options.
QJsonObject EvaluationRecord(const CDataSet& table, const EvaluationOptions& o) {
    // One element per row in row order, null where empty; RebuildCalibration indexes these arrays
    // by row.
    QJsonArray level, best;
    for (int r = 0; r < table.RecordCount(); ++r) {
        level.append(Cell(table.Value(r, QStringLiteral("level"))));
        best.append(Cell(table.Value(r, QStringLiteral("best"))));
    }
    return {{QStringLiteral("window_db"), o.windowDb},
            {QStringLiteral("one_window"), o.oneWindow},
            {QStringLiteral("tolerant_rounding"), o.tolerantRounding},
            {QStringLiteral("level"), level},
            {QStringLiteral("best"), best}};
}

}  // namespace

// The factor is rounded to 3 decimals to drop float noise: 1.8f is 1.79999995…, times 1000 rounds
// to 1800, giving 1.8. "window_db" is always written as 6.
QJsonObject RunSettingsToJson(const RunSettings& s) {
    return QJsonObject{
        {QStringLiteral("method"), MethodName(s.method)},
        {QStringLiteral("points"), s.points},
        {QStringLiteral("start"), s.start},
        {QStringLiteral("end"), s.end},
        {QStringLiteral("step"), s.step},
        {QStringLiteral("percent"), s.inPercent},
        {QStringLiteral("limit"), s.limit},
        {QStringLiteral("factor"), std::round(double(s.fieldFactor) * 1000) / 1000},
        {QStringLiteral("axis"), s.axis},
        {QStringLiteral("period_ms"), s.periodMs},
        {QStringLiteral("last_power"), s.lastPower},
        {QStringLiteral("modulation"), s.modulation},
        {QStringLiteral("depth"), s.depth},
        {QStringLiteral("log"), s.log},
        {QStringLiteral("one_window"), s.oneWindow},
        {QStringLiteral("tolerant_rounding"), s.tolerantRounding},
        {QStringLiteral("window_db"), 6},
        {QStringLiteral("max_power_dbm"), s.maxPowerDbm},
        {QStringLiteral("fast_level"), s.fastLevel},
    };
}

bool RunSettingsFromJson(const QJsonObject& o, RunSettings* s, QString* error) {
    // The checks run on a local copy, so *s is written only when every check passes; `error` must
    // be non-null.
    RunSettings r;
    const QString method = o.value(QStringLiteral("method")).toString();
    // A missing key reads as an empty string and is rejected; left(20) caps how much of the name
    // is echoed.
    if (method != QLatin1String("power") && method != QLatin1String("field")) {
        *error = QStringLiteral("unknown calibration method \"%1\"").arg(method.left(20));
        return false;
    }
    r.method = method == QLatin1String("field") ? CalibrationMethod::ConstField
                                                : CalibrationMethod::ConstPower;
    r.points = o.value(QStringLiteral("points")).toInt(0);
    // A missing or non-integer count reads as 0 and is rejected.
    if (r.points != 4 && r.points != 5 && r.points != 9 && r.points != 16) {
        *error = QStringLiteral("%1 points is not a calibration").arg(r.points);
        return false;
    }
    // Start, end and step are not checked; missing keys read as 0.
    r.start = o.value(QStringLiteral("start")).toDouble();
    r.end = o.value(QStringLiteral("end")).toDouble();
    r.step = o.value(QStringLiteral("step")).toDouble();
    r.inPercent = o.value(QStringLiteral("percent")).toBool(true);
    r.limit = o.value(QStringLiteral("limit")).toInt(0);
    r.fieldFactor = float(o.value(QStringLiteral("factor")).toDouble(1.8));
    // The negated form also rejects a NaN factor. A missing factor defaults to 1.8 and passes; a
    // missing limit reads as 0 and fails.
    if (!(r.limit > 0 && r.limit <= 1000) || !(r.fieldFactor > 0 && r.fieldFactor <= 10)) {
        *error = QStringLiteral("the target field is out of range");
        return false;
    }
    // From here on, out-of-range values are clamped rather than rejected, and missing keys take
    // defaults.
    r.axis = qBound(0, o.value(QStringLiteral("axis")).toInt(0), 3);
    r.periodMs = qBound(50, o.value(QStringLiteral("period_ms")).toInt(1000), 60000);
    r.lastPower = o.value(QStringLiteral("last_power")).toBool(false);
    r.modulation = qBound(0, o.value(QStringLiteral("modulation")).toInt(0), 11);
    r.depth = qBound(0, o.value(QStringLiteral("depth")).toInt(80), 100);
    r.log = o.value(QStringLiteral("log")).toBool(false);
    r.oneWindow = o.value(QStringLiteral("one_window")).toBool(false);
    r.tolerantRounding = o.value(QStringLiteral("tolerant_rounding")).toBool(false);
    // The power cap is not clamped and defaults to -2.
    r.maxPowerDbm = o.value(QStringLiteral("max_power_dbm")).toInt(-2);
    r.fastLevel = o.value(QStringLiteral("fast_level")).toBool(false);
    *s = r;
    return true;
}

bool RebuildCalibration(const Journal& journal, CDataSet& table, RebuiltCalibration* out,
                        QString* error) {
    *out = RebuiltCalibration{};
    if (journal.kind != JournalKind::Calibration) {
        *error = QStringLiteral("not a calibration journal");
        return false;
    }
    const QJsonObject& h = journal.header;
    if (!RunSettingsFromJson(h.value(QStringLiteral("settings")).toObject(), &out->settings, error))
        return false;
    const QJsonArray freqs = h.value(QStringLiteral("frequencies")).toArray();
    // The upper bound stops a damaged header from building a huge table.
    if (freqs.isEmpty() || freqs.size() > kMaxJournalRows) {
        *error = QStringLiteral("the journal has no frequency grid");
        return false;
    }
    QList<double> grid;
    grid.reserve(freqs.size());
    for (const QJsonValue& f : freqs) {
        // Every grid entry is checked before the table is touched, so any failing journal leaves
        // the table unchanged.
        if (!Finite(f) || f.toDouble() <= 0) {
            *error = QStringLiteral("the journal's frequency grid is damaged");
            return false;
        }
        grid.append(f.toDouble());
    }
    const int points = out->settings.points;
    const int rows = int(grid.size());
    table.DisableControls();
    FillFrequencies(table, grid);
    // A recalculation's journal starts from the table as it stood.
    const QJsonArray base = h.value(QStringLiteral("baseline")).toArray();
    // Baseline rows beyond the grid are ignored. Cell 0 is const and cell c is Point c; extra
    // cells are ignored and non-finite ones stay empty.
    for (int r = 0; r < qMin(rows, int(base.size())); ++r) {
        const QJsonArray cells = base[r].toArray();
        for (int c = 0; c < qMin(int(cells.size()), points + 1); ++c)
            if (Finite(cells[c]))
                table.SetValue(r, table.FieldIndex(c == 0 ? kConst : PointField(c)),
                               cells[c].toDouble());
    }
    // A fresh run's journal starts at row 0, point 1; a recalculation's "from" moves that start,
    // clamped into the grid.
    int row = 0;
    int point = 1;
    if (h.contains(QStringLiteral("from"))) {
        const QJsonObject from = h.value(QStringLiteral("from")).toObject();
        row = qBound(0, from.value(QStringLiteral("row")).toInt(0), rows - 1);
        point = qBound(1, from.value(QStringLiteral("point")).toInt(1), points);
    }
    // The reading after (r, k): the next row, or the next point's first.
    auto after = [&](int r, int k) {
        // Readings go down all rows for one point, then to row 0 of the next point. With 3 rows,
        // (0,1) leads to (1,1) and (2,1) to (0,2). After the last reading, the point is points +
        // 1.
        if (r + 1 < rows) {
            row = r + 1;
            point = k;
        } else {
            row = 0;
            point = k + 1;
        }
    };
    const int levelField = table.FieldIndex(QStringLiteral("level"));
    const int bestField = table.FieldIndex(QStringLiteral("best"));
    // Records are applied in file order, so later ones overwrite earlier ones; "step", "pause",
    // "limit" and other events are passed over.
    for (const QJsonObject& rec : journal.records) {
        const QString e = rec.value(QStringLiteral("e")).toString();
        if (e != QLatin1String("reading") && e != QLatin1String("skip") &&
            e != QLatin1String("evaluated") && e != QLatin1String("edit"))
            continue;
        if (e == QLatin1String("evaluated")) {
            // Every evaluation writes every row: a row it left empty is empty.
            const QJsonArray level = rec.value(QStringLiteral("level")).toArray();
            const QJsonArray best = rec.value(QStringLiteral("best")).toArray();
            // Array entries past the grid are ignored, and rows past the array's end keep their
            // values; a null entry empties the cell.
            for (int r = 0; r < qMin(rows, int(level.size())); ++r) {
                table.SetValue(r, levelField,
                               Finite(level[r]) ? QVariant(level[r].toDouble()) : QVariant());
                table.SetValue(
                    r, bestField,
                    r < best.size() && Finite(best[r]) ? QVariant(best[r].toDouble()) : QVariant());
            }
            out->evaluated = true;
            ++out->evaluations;
            // The last evaluation's options win; missing keys fall back to 6 and the header's
            // settings.
            out->windowDb = rec.value(QStringLiteral("window_db")).toInt(6);
            out->oneWindow =
                rec.value(QStringLiteral("one_window")).toBool(out->settings.oneWindow);
            out->tolerantRounding = rec.value(QStringLiteral("tolerant_rounding"))
                                        .toBool(out->settings.tolerantRounding);
            out->byOperator =
                rec.value(QStringLiteral("by")).toString() == QLatin1String("operator");
            continue;
        }
        if (e == QLatin1String("edit")) {
            const int r = rec.value(QStringLiteral("row")).toInt(-1);
            const QJsonArray cells = rec.value(QStringLiteral("cells")).toArray();
            // An edit must carry exactly points + 1 cells, else the whole record is counted bad
            // and skipped.
            if (r < 0 || r >= rows || cells.size() != points + 1) {
                ++out->badRecords;
                continue;
            }
            for (int c = 0; c <= points; ++c)
                table.SetValue(r, table.FieldIndex(c == 0 ? kConst : PointField(c)),
                               Finite(cells[c]) ? QVariant(cells[c].toDouble()) : QVariant());
            const QJsonValue level = rec.value(QStringLiteral("level"));
            const QJsonValue best = rec.value(QStringLiteral("best"));
            table.SetValue(r, levelField, Finite(level) ? QVariant(level.toDouble()) : QVariant());
            table.SetValue(r, bestField, Finite(best) ? QVariant(best.toDouble()) : QVariant());
            // Each edited row is listed once, in the order of its first edit.
            if (!out->editedRows.contains(r)) out->editedRows.append(r);
            continue;
        }
        const int r = rec.value(QStringLiteral("row")).toInt(-1);
        const int k = rec.value(QStringLiteral("point")).toInt(0);
        // Readings and skips share this check; a bad one does not move the position.
        if (r < 0 || r >= rows || k < 1 || k > points) {
            ++out->badRecords;
            continue;
        }
        if (e == QLatin1String("reading")) {
            const QJsonValue v = rec.value(QStringLiteral("value"));
            const QJsonValue c = rec.value(kConst);  // null: the row has none
            // Const must be finite or an explicit null; a missing key is undefined rather than
            // null, so it counts as bad.
            if (!Finite(v) || !(Finite(c) || c.isNull())) {
                ++out->badRecords;
                continue;
            }
            table.SetValue(r, table.FieldIndex(PointField(k)), v.toDouble());
            // Each reading overwrites the row's const with the value it carried.
            table.SetValue(r, table.FieldIndex(kConst),
                           c.isNull() ? QVariant() : QVariant(c.toDouble()));
            // The meter's forward and reflected power, when the stand had one.
            const QJsonValue fwd = rec.value(QStringLiteral("fwd"));
            const QJsonValue ref = rec.value(QStringLiteral("ref"));
            table.SetValue(r, table.FieldIndex(ForwardField(k)),
                           Finite(fwd) ? QVariant(fwd.toDouble()) : QVariant());
            table.SetValue(r, table.FieldIndex(ReflectedField(k)),
                           Finite(ref) ? QVariant(ref.toDouble()) : QVariant());
            ++out->readings;
            // Only a journal with a baseline, which means a recalculation, lists remeasured rows.
            if (h.contains(QStringLiteral("baseline")) && !out->remeasuredRows.contains(r))
                out->remeasuredRows.append(r);
        }
        // A skip moves the position exactly as a reading does, so the skipped reading is not taken
        // again.
        after(r, k);
    }
    table.EnableControls();
    table.First();
    out->row = row;
    out->point = point;
    // Without an "evaluated" record, the options come from the header's settings.
    if (!out->evaluated) {
        out->oneWindow = out->settings.oneWindow;
        out->tolerantRounding = out->settings.tolerantRounding;
    }
    return true;
}

std::optional<Journal> RestorableCalibration(const QString& dir) {
    return RestorableCalibration(ListJournals(dir));
}

std::optional<Journal> RestorableCalibration(const QList<Journal>& all) {
    // Walks from the end, so the last qualifying journal in the list is returned.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == JournalKind::Calibration && it->Interrupted() && !it->declined) return *it;
    return std::nullopt;
}

bool DeclineRestore(const QString& path) {
    Journal j;
    QString error;
    // Fails on any read or reopen error, and never changes a journal that another program holds.
    if (!ReadJournalSummary(path, &j, &error) || j.inUse) return false;
    CJournalWriter w;
    if (!w.Reopen(path, j.started)) return false;
    w.Append(QStringLiteral("declined"));
    w.Close();
    // Succeeds only if the writer reports no error once closed.
    return w.Error().isEmpty();
}

// --- recording ---------------------------------------------------------------

CCalJournalRecorder::CCalJournalRecorder(CAutoCalRun& run, const CDataSet& table, QObject* parent)
    : CRunRecorder(parent), run_(run), table_(table) {
    connect(&run, &CAutoCalRun::runStarted, this, &CCalJournalRecorder::Begin);
    // Each stored reading becomes one "reading" record; const is null when the row has none.
    connect(&run, &CAutoCalRun::readingStored, this, [this](const CalReading& r) {
        QJsonObject o{{QStringLiteral("row"), r.row},
                      {QStringLiteral("mhz"), r.mhz},
                      {QStringLiteral("point"), r.point},
                      {QStringLiteral("level"), r.level},
                      {QStringLiteral("value"), r.value},
                      {kConst, Cell(r.constValue)},
                      {QStringLiteral("field"),
                       QJsonArray{double(r.total), double(r.x), double(r.y), double(r.z)}}};
        // Only what the meter said: no key at all without a meter.
        if (std::isfinite(r.forwardDbm)) o.insert(QStringLiteral("fwd"), r.forwardDbm);
        if (std::isfinite(r.reflectedDbm)) o.insert(QStringLiteral("ref"), r.reflectedDbm);
        writer_.Append(QStringLiteral("reading"), o);
    });
    connect(&run, &CAutoCalRun::levelStepped, this,
            [this](int row, int point, int level, double field, int next) {
                writer_.Append(QStringLiteral("step"), {{QStringLiteral("row"), row},
                                                        {QStringLiteral("point"), point},
                                                        {QStringLiteral("level"), level},
                                                        {QStringLiteral("field"), field},
                                                        {QStringLiteral("next"), next}});
            });
    connect(&run, &CAutoCalRun::pointRequested, this, [this](int k) {
        writer_.Append(QStringLiteral("point"), {{QStringLiteral("point"), k}});
    });
    connect(&run, &CAutoCalRun::powerLimitAnswered, this, [this](int row, int point, bool stop) {
        writer_.Append(QStringLiteral("limit"), {{QStringLiteral("row"), row},
                                                 {QStringLiteral("point"), point},
                                                 {QStringLiteral("stop"), stop}});
    });
    connect(&run, &CAutoCalRun::readingSkipped, this, [this](int row, int point) {
        writer_.Append(QStringLiteral("skip"),
                       {{QStringLiteral("row"), row}, {QStringLiteral("point"), point}});
    });
    // Records nothing while the writer is closed. A pause is recorded once, and not while a
    // restore is pending; a resume is recorded only after a recorded pause.
    connect(&run, &IRun::stateChanged, this, [this](RunState state) {
        if (!writer_.IsOpen()) return;
        if (state == RunState::Paused && !paused_ && !run_.RestorePending()) {
            paused_ = true;
            writer_.Append(QStringLiteral("pause"));
        } else if (state == RunState::Running && paused_) {
            paused_ = false;
            writer_.Append(QStringLiteral("resume"));
        }
    });
    connect(&run, &IRun::finished, this, &CCalJournalRecorder::Finished);
}

void CCalJournalRecorder::Begin(const RunSettings& s, int row, int point, RunStart how) {
    paused_ = false;
    points_ = s.points;
    // A restored run whose journal is still open continues it, so no new header is written.
    if (how == RunStart::Restore && writer_.IsOpen()) {
        writer_.Append(QStringLiteral("continued"),
                       {{QStringLiteral("row"), row}, {QStringLiteral("point"), point}});
        return;
    }
    // Whatever was still open is over: a new run begins.
    if (writer_.IsOpen())
        writer_.End(QStringLiteral("stopped"), QStringLiteral("a new run was started"));
    QJsonObject h;
    h.insert(QStringLiteral("settings"), RunSettingsToJson(s));
    QJsonArray freqs;
    // The grid is taken from the table when the run starts; RebuildCalibration later rebuilds
    // exactly these rows.
    for (int r = 0; r < table_.RecordCount(); ++r)
        freqs.append(table_.Value(r, kFrequency).toDouble());
    h.insert(QStringLiteral("frequencies"), freqs);
    h.insert(QStringLiteral("origin"),
             how == RunStart::Fresh ? QStringLiteral("start") : QStringLiteral("recalc"));
    // Every start that is not Fresh is written as origin "recalc" and gets "from" and "baseline".
    if (how != RunStart::Fresh) {
        h.insert(QStringLiteral("from"),
                 QJsonObject{{QStringLiteral("row"), row}, {QStringLiteral("point"), point}});
        QJsonArray base;
        for (int r = 0; r < table_.RecordCount(); ++r) {
            // Each baseline row is [const, Point1..PointN], the layout RebuildCalibration reads
            // back.
            QJsonArray cells{Cell(table_.Value(r, kConst))};
            for (int k = 1; k <= s.points; ++k) cells.append(Cell(table_.Value(r, PointField(k))));
            base.append(cells);
        }
        h.insert(QStringLiteral("baseline"), base);
    }
    tablePath_.clear();
    // tablePath_ stays empty when no journal could be created, so later evaluations and edits are
    // not recorded.
    if (CreateJournal(JournalKind::Calibration, h)) tablePath_ = writer_.Path();
}

bool CCalJournalRecorder::AppendToTable(const QString& event, const QJsonObject& fields) {
    // While the table's own journal is still open, the record goes straight to it.
    if (writer_.IsOpen() && writer_.Path() == tablePath_) {
        writer_.Append(event, fields);
        return true;
    }
    if (tablePath_.isEmpty()) return false;  // no journal holds this table
    Journal j;
    QString error;
    CJournalWriter w;
    // Otherwise the ended file is reopened for this one record, unless another program holds it.
    if (!ReadJournalSummary(tablePath_, &j, &error) || j.inUse ||
        !w.Reopen(tablePath_, j.started)) {
        // The logged reason is the in-use notice, else the read error, else the writer's error.
        if (j.inUse) error = QStringLiteral("журнал пишет другая программа");
        if (error.isEmpty()) error = w.Error();
        if (appLog)
            appLog->Write(QStringLiteral("ERROR"),
                          QStringLiteral("Журнал калибровки %1 не дополнен (%2): %3")
                              .arg(tablePath_, event, error));
        return false;
    }
    w.Append(event, fields);
    w.Close();
    return w.Error().isEmpty();
}

void CCalJournalRecorder::NoteEvaluation(const EvaluationOptions& options) {
    QJsonObject e = EvaluationRecord(table_, options);
    e.insert(QStringLiteral("by"), QStringLiteral("operator"));
    AppendToTable(QStringLiteral("evaluated"), e);
}

void CCalJournalRecorder::NoteEdit(int row) {
    // Rows outside the table are ignored.
    if (row < 0 || row >= table_.RecordCount()) return;
    QJsonArray cells{Cell(table_.Value(row, kConst))};
    // points_ comes from the last Begin or Restore, so the cell count matches the header's points,
    // as RebuildCalibration requires.
    for (int k = 1; k <= points_; ++k) cells.append(Cell(table_.Value(row, PointField(k))));
    AppendToTable(QStringLiteral("edit"),
                  {{QStringLiteral("row"), row},
                   {QStringLiteral("mhz"), table_.Value(row, kFrequency).toDouble()},
                   {QStringLiteral("cells"), cells},
                   {QStringLiteral("level"), Cell(table_.Value(row, QStringLiteral("level")))},
                   {QStringLiteral("best"), Cell(table_.Value(row, QStringLiteral("best")))}});
}

void CCalJournalRecorder::Finished(RunEnd end) {
    const bool evaluated = end == RunEnd::Complete;
    if (!writer_.IsOpen()) return;
    // A run that a signal cut short ends with the program: it is offered back.
    if (!evaluated && zuva::ProgramClosing()) {
        writer_.EndWithProgram();
        return;
    }
    // A complete run records its own evaluation, marked "run", before "complete", so a rebuild
    // reports the table as evaluated.
    if (evaluated) {
        QJsonObject e = EvaluationRecord(table_, run_.EvaluatedWith());
        e.insert(QStringLiteral("by"), QStringLiteral("run"));
        writer_.Append(QStringLiteral("evaluated"), e);
        writer_.End(QStringLiteral("complete"));
        return;
    }
    // Any end other than Complete or Stopped is written as "failed".
    writer_.End(end == RunEnd::Stopped ? QStringLiteral("stopped") : QStringLiteral("failed"),
                run_.EndReason());
}

bool CCalJournalRecorder::Restore(const Journal& journal, CDataSet& table, IAutoCalSettings& view,
                                  QString* error) {
    Journal full;
    // The full file is read here because `journal` may carry only its summary.
    if (!ReadJournal(journal.path, &full, error)) return false;
    RebuiltCalibration rebuilt;
    // The rebuild comes before the open writer is ended, so a journal that cannot be rebuilt
    // leaves the current one open and the table untouched.
    if (!RebuildCalibration(full, table, &rebuilt, error)) return false;
    if (writer_.IsOpen())
        writer_.End(QStringLiteral("stopped"), QStringLiteral("another run was restored"));
    // Reopening appends after the existing records, so the rebuilt journal keeps growing as one
    // file.
    if (!writer_.Reopen(full.path, full.started)) {
        *error = writer_.Error();
        return false;
    }
    points_ = rebuilt.settings.points;
    tablePath_ = full.path;
    paused_ = false;
    view.ApplySettings(rebuilt.settings);
    writer_.Append(QStringLiteral("restored"), {{QStringLiteral("row"), rebuilt.row},
                                                {QStringLiteral("point"), rebuilt.point},
                                                {QStringLiteral("readings"), rebuilt.readings}});
    if (appLog)
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Калибровка восстановлена из журнала %1: показаний %2, "
                                     "продолжение с точки %3, строки %4")
                          .arg(full.path)
                          .arg(rebuilt.readings)
                          .arg(rebuilt.point)
                          .arg(rebuilt.row + 1));
    // The run is told last, once the writer, tablePath_ and paused_ are set, so the records it
    // triggers go to this journal.
    run_.Restore(rebuilt.row, rebuilt.point);
    return true;
}

}  // namespace zuva
