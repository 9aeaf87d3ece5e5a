/*
 * Turns the immunity test and saturation check runs into journals, and reads those journals back
 * to judge, close and recover them. Each recorder connects to its run's signals: the first change
 * to Running calls Begin, which writes a header holding the table's rows and the settings; later
 * signals each append one record; `finished` closes the journal with the end's name, a reason and
 * where it happened. ExposureOf and RecordVerdict read a finished test's journal to decide whether
 * a «Соответствует» verdict is allowed. The cut-off functions find journals that have no end.
 * SwitchOffAfterCutOffRuns turns their generator output off and ReportCutOffRuns logs them, and
 * each marks every journal it handled.
 */
#include "runjournals.h"

#include "platform/cp1251.h"
#include "platform/platform.h"
#include "tables/cfiledata.h"
#include "platform/ulogclass.h"

#include <cmath>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <functional>

namespace zuva {

namespace {

// A missing cell becomes JSON null rather than 0, so ExposureOf can tell an empty frequency from a
// real one. Any other cell is written as a number.
QJsonValue Cell(const QVariant& v) {
    return v.isValid() ? QJsonValue(v.toDouble()) : QJsonValue();
}

// Timestamps keep milliseconds in ISO form, the same form RowOnMs parses back.
QString Stamp(const QDateTime& t) {
    return t.toString(Qt::ISODateWithMs);
}

// A run that starts opens its journal; later it pauses and resumes in it.
void FollowRunning(CJournalWriter& writer, bool active, bool running,
                   const std::function<void()>& begin, const QJsonObject& where = {}) {
    // An inactive run writes nothing. Before the journal is open, only a change to Running opens
    // it, and a Paused or Stopped state leaves no trace. Once it is open, each state change
    // appends "resume" or "pause", with `where` attached.
    if (!active) return;
    if (!writer.IsOpen()) {
        if (running) begin();
        return;
    }
    writer.Append(running ? QStringLiteral("resume") : QStringLiteral("pause"), where);
}

}  // namespace

// Every end other than Complete or Stopped is named "failed".
QString RunEndName(RunEnd end) {
    switch (end) {
        case RunEnd::Complete:
            return QStringLiteral("complete");
        case RunEnd::Stopped:
            return QStringLiteral("stopped");
        default:
            return QStringLiteral("failed");
    }
}

// Prefers the gap between the two timestamps and falls back to the stored on_ms when either stamp
// is missing or does not parse. Example: on_at 12:00:04.000 and off_at 12:00:05.250 give 1250.
qint64 RowOnMs(const QJsonObject& r) {
    const QDateTime on =
        QDateTime::fromString(r.value(QStringLiteral("on_at")).toString(), Qt::ISODateWithMs);
    const QDateTime off =
        QDateTime::fromString(r.value(QStringLiteral("off_at")).toString(), Qt::ISODateWithMs);
    return on.isValid() && off.isValid() ? on.msecsTo(off)
                                         : qint64(r.value(QStringLiteral("on_ms")).toDouble());
}

// --- the immunity test -------------------------------------------------------

CTestJournalRecorder::CTestJournalRecorder(CImmunityRun& run, const CDataSet& table,
                                           QObject* parent)
    : CRunRecorder(parent), run_(run), table_(table) {
    // A pause carries the row and frequency only after a row has started; Begin resets currentRow_
    // to -1, so a pause before the first row gets an empty object.
    connect(&run, &IRun::stateChanged, this, [this](RunState state) {
        const bool running = state == RunState::Running;
        // A pause says where the run was.
        const QJsonObject where = currentRow_ < 0
                                      ? QJsonObject{}
                                      : QJsonObject{{QStringLiteral("row"), currentRow_},
                                                    {QStringLiteral("mhz"), currentMhz_}};
        FollowRunning(
            writer_, run_.Active(), running, [this] { Begin(); }, where);
    });
    // Remembers the current row for pause records and NoteEffect. The level argument is not needed
    // here.
    connect(&run, &CImmunityRun::rowStarted, this, [this](int row, double mhz, int) {
        currentRow_ = row;
        currentMhz_ = mhz;
    });
    connect(&run, &CImmunityRun::rowDone, this,
            [this](int row, double mhz, int level, int att, qint64 onMs) {
                // The record's time is the end of the dwell, and on_at is worked back from it.
                // Example: onMs 1000 with off at 12:00:05.000 gives on_at 12:00:04.000.
                const QDateTime off = Clock().now();
                writer_.Append(QStringLiteral("row"),
                               {{QStringLiteral("row"), row},
                                {QStringLiteral("mhz"), mhz},
                                {QStringLiteral("level"), level},
                                {QStringLiteral("att"), att},
                                {QStringLiteral("on_ms"), onMs},
                                // The level went out onMs before the dwell ended.
                                {QStringLiteral("on_at"), Stamp(off.addMSecs(-onMs))},
                                {QStringLiteral("off_at"), Stamp(off)}});
            });
    connect(&run, &CImmunityRun::powerRead, this, [this](const RowPower& p) {
        // fwd is always written. ref and target are written only when finite, because NaN means
        // the value was not read or the row was not leveled. readings is written only for the
        // "level" phase, the only phase that counts them.
        QJsonObject o{{QStringLiteral("row"), p.row},
                      {QStringLiteral("mhz"), p.mhz},
                      {QStringLiteral("level"), p.level},
                      {QStringLiteral("phase"), p.phase},
                      {QStringLiteral("fwd"), p.forwardDbm}};
        if (std::isfinite(p.reflectedDbm)) o.insert(QStringLiteral("ref"), p.reflectedDbm);
        if (std::isfinite(p.targetDbm)) o.insert(QStringLiteral("target"), p.targetDbm);
        if (p.phase == QLatin1String("level")) o.insert(QStringLiteral("readings"), p.readings);
        writer_.Append(QStringLiteral("power"), o);
    });
    connect(&run, &CImmunityRun::stopReached, this, [this](int row, double mhz) {
        writer_.Append(QStringLiteral("stop"),
                       {{QStringLiteral("row"), row}, {QStringLiteral("mhz"), mhz}});
    });
    connect(&run, &CImmunityRun::stopAnswered, this, [this](int row, double mhz, qint64 waited) {
        writer_.Append(QStringLiteral("stop-answered"), {{QStringLiteral("row"), row},
                                                         {QStringLiteral("mhz"), mhz},
                                                         {QStringLiteral("waited_ms"), waited}});
    });
    // No journal is open when the run never reached Running, so there is nothing to end.
    connect(&run, &IRun::finished, this, [this](RunEnd end) {
        if (!writer_.IsOpen()) return;
        // A run cut short by the program closing is ended with EndWithProgram rather than a normal
        // end name.
        if (end != RunEnd::Complete && zuva::ProgramClosing()) {
            writer_.EndWithProgram();
            return;
        }
        // Where and why a run ended before its last row.
        QString reason;
        QJsonObject where;
        // A failed run reports FailedRow and any other end reports EndRow. `where` is attached
        // only for a row inside the table, so -1 or a row past a shrunken table leaves it empty.
        const int row = end == RunEnd::Failed ? run_.FailedRow() : run_.EndRow();
        if (end != RunEnd::Complete && row >= 0 && row < table_.RecordCount())
            where = {{QStringLiteral("row"), row},
                     {QStringLiteral("mhz"), table_.Value(row, kTestFreq).toDouble()}};
        // A complete run records no reason. A failed run with an empty reason is given "generator
        // error".
        if (end != RunEnd::Complete) reason = run_.EndReason();
        if (end == RunEnd::Failed && reason.isEmpty()) reason = QStringLiteral("generator error");
        writer_.End(RunEndName(end), reason, where);
    });
}

// Resetting the row first keeps a pause that comes before any row from naming the previous run's
// row.
void CTestJournalRecorder::Begin() {
    currentRow_ = -1;
    const ImmunitySettings& s = run_.Settings();
    QJsonArray rows;
    // Each planned row is stored as [frequency, level, stop], with null for a missing cell.
    // ExposureOf counts planned rows by the first element being a number.
    for (int r = 0; r < table_.RecordCount(); ++r)
        rows.append(QJsonArray{Cell(table_.Value(r, kTestFreq)), Cell(table_.Value(r, kTestLevel)),
                               Cell(table_.Value(r, kTestStop))});
    // A test field of 0 means the calibrated field, so the header writes calFieldVm in that case.
    // The header then always shows the field actually aimed at.
    QJsonObject h{{QStringLiteral("file"), s.file},
                  {QStringLiteral("settings"),
                   QJsonObject{{QStringLiteral("dwell_ms"), s.dwellMs},
                               {QStringLiteral("modulation"), s.modulation},
                               {QStringLiteral("depth"), s.depth},
                               {QStringLiteral("compensate"), s.compensate},
                               {QStringLiteral("compensation"), s.compensation},
                               {QStringLiteral("output_off_between_rows"), s.outputOffBetweenRows},
                               {QStringLiteral("level_on_power"), s.levelOnPower},
                               {QStringLiteral("cal_field_vm"), s.calFieldVm},
                               {QStringLiteral("test_field_vm"),
                                s.testFieldVm > 0 ? s.testFieldVm : s.calFieldVm}}},
                  {QStringLiteral("rows"), rows}};
    // The calibration file's own header and note as they are now (the file
    // may change after the test).
    CFileData file;
    // A fresh CFileData is loaded from disk at the start, and its header is added only when a file
    // is named and loads; otherwise the journal simply lacks file_header.
    file.SetFileName(s.file);
    if (!s.file.isEmpty() && file.Load())
        h.insert(QStringLiteral("file_header"),
                 QJsonObject{{QStringLiteral("start"), double(file.Header.StartFreq)},
                             {QStringLiteral("end"), double(file.Header.EndFreq)},
                             {QStringLiteral("step"), file.Header.Step},
                             {QStringLiteral("percent"), file.Header.TypeStep},
                             {QStringLiteral("limit"), file.Header.DefLevel},
                             {QStringLiteral("note"), FromCp1251(file.Header.Note)}});
    // The equipment details come from an optional callback. Polarization is written both inside
    // "eut" and at the top level of the header.
    if (eut_) {
        const EutDetails eut = eut_();
        h.insert(QStringLiteral("eut"), eut.ToJson());
        h.insert(QStringLiteral("polarization"), eut.polarization);
    }
    CreateJournal(JournalKind::ImmunityTest, h);
}

// Effects are noted only while a journal is open. They are tied to the last started row, so an
// effect before the first row records row -1.
void CTestJournalRecorder::NoteEffect(const QString& text) {
    if (!writer_.IsOpen()) return;
    writer_.Append(QStringLiteral("effect"), {{QStringLiteral("row"), currentRow_},
                                              {QStringLiteral("mhz"), currentMhz_},
                                              {QStringLiteral("text"), text}});
    if (appLog)
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Реакция ИО на %1 МГц: %2").arg(currentMhz_).arg(text));
}

// --- the equipment under test and the verdict ------------------------------------

QJsonObject EutDetails::ToJson() const {
    // FromJson reads back these same keys. A key that is missing comes back as an empty string.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("mode"), mode},
            {QStringLiteral("polarization"), polarization},
            {QStringLiteral("face"), face},
            {QStringLiteral("criterion"), criterion},
            {QStringLiteral("deviations"), deviations}};
}

EutDetails EutDetails::FromJson(const QJsonObject& o) {
    EutDetails d;
    d.name = o.value(QStringLiteral("name")).toString();
    d.mode = o.value(QStringLiteral("mode")).toString();
    d.polarization = o.value(QStringLiteral("polarization")).toString();
    d.face = o.value(QStringLiteral("face")).toString();
    d.criterion = o.value(QStringLiteral("criterion")).toString();
    d.deviations = o.value(QStringLiteral("deviations")).toString();
    return d;
}

// Each face pairs the code stored in EutDetails::face with its Russian words for display.
QList<QPair<QString, QString>> EutFaces() {
    return {{QStringLiteral("front"), QStringLiteral("передняя")},
            {QStringLiteral("back"), QStringLiteral("задняя")},
            {QStringLiteral("left"), QStringLiteral("левая")},
            {QStringLiteral("right"), QStringLiteral("правая")},
            {QStringLiteral("top"), QStringLiteral("верхняя")},
            {QStringLiteral("bottom"), QStringLiteral("нижняя")}};
}

QString EutFaceWords(const QString& code) {
    return CodeWords(EutFaces(), code);
}

// dwellMs is 0 when the header has no settings, and then no row can count as short.
TestExposure ExposureOf(const Journal& j) {
    TestExposure x;
    x.dwellMs = j.header.value(QStringLiteral("settings"))
                    .toObject()
                    .value(QStringLiteral("dwell_ms"))
                    .toInt();
    // Rows whose frequency cell was null are not planned.
    for (const QJsonValue& r : j.header.value(QStringLiteral("rows")).toArray())
        if (r.toArray().at(0).isDouble()) ++x.planned;
    QSet<int> rows;
    // Rows are counted by distinct row number, so a row played again after a resume counts once.
    // Only the first "row" record of each number is judged for a short dwell.
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        const int row = r.value(QStringLiteral("row")).toInt(-1);
        if (rows.contains(row)) continue;
        rows.insert(row);
        ++x.played;
        if (RowOnMs(r) < x.dwellMs) ++x.shortRows;
    }
    // The reasons are checked in order, and the first one that applies is kept. Example: a
    // complete journal with 40 planned rows and 38 played gives "выполнено строк 38 из 40", even
    // if some rows were also short.
    x.complete = j.endResult == QLatin1String("complete") && !j.inUse;
    if (j.inUse)
        x.why = QStringLiteral("испытание ещё идёт");
    else if (!x.complete)
        x.why = QStringLiteral("испытание не завершено");
    else if (x.played < x.planned)
        x.why = QStringLiteral("выполнено строк %1 из %2").arg(x.played).arg(x.planned);
    else if (x.shortRows > 0)
        x.why = QStringLiteral("строк с выдержкой короче заданной: %1").arg(x.shortRows);
    else if (x.planned == 0)
        x.why = QStringLiteral("в испытании нет строк");
    return x;
}

// The journal is scanned from its end, so the latest verdict wins. An empty object means no
// verdict was ever recorded.
QJsonObject LastVerdict(const Journal& j) {
    for (auto it = j.records.rbegin(); it != j.records.rend(); ++it)
        if (it->value(QStringLiteral("e")).toString() == QLatin1String("verdict")) return *it;
    return {};
}

// `error` is dereferenced on every failure, so callers must pass a real pointer. The checks run
// before the journal is reopened, so a refused verdict leaves the file untouched.
bool RecordVerdict(const QString& path, const QString& verdict, const QString& effects,
                   const QString& by, QString* error) {
    // Only the three verdict words are accepted. An unknown word is quoted in the message cut to
    // 20 characters.
    if (verdict != QLatin1String("conforms") && verdict != QLatin1String("fails") &&
        verdict != QLatin1String("none")) {
        *error = QStringLiteral("неизвестное заключение \"%1\"").arg(verdict.left(20));
        return false;
    }
    Journal j;
    QString why;
    if (!ReadJournal(path, &j, &why)) {
        *error = QStringLiteral("журнал не прочитан: %1").arg(why);
        return false;
    }
    if (j.kind != JournalKind::ImmunityTest) {
        *error = QStringLiteral("это журнал не испытания");
        return false;
    }
    if (j.inUse) {
        *error = QStringLiteral("испытание ещё идёт");
        return false;
    }
    const TestExposure x = ExposureOf(j);
    // Only "conforms" needs a whole exposure; "fails" and "none" can be recorded on any finished
    // test.
    if (verdict == QLatin1String("conforms") && !x.Whole()) {
        *error = QStringLiteral("заключение «Соответствует» невозможно: %1").arg(x.why);
        return false;
    }
    CJournalWriter w;
    if (!w.Reopen(path, j.started)) {
        *error = w.Error();
        return false;
    }
    // The effects text is stored at most 4000 characters long and the author's name at most 200.
    w.Append(QStringLiteral("verdict"), {{QStringLiteral("verdict"), verdict},
                                         {QStringLiteral("effects"), effects.left(4000)},
                                         {QStringLiteral("by"), by.left(200)}});
    w.Close();
    // The writer's error is checked after Close, so a failure that only shows at close is still
    // reported.
    if (!w.Error().isEmpty()) {
        *error = w.Error();
        return false;
    }
    if (appLog)
        appLog->Write(QStringLiteral("INFO"), QStringLiteral("Заключение по испытанию %1: %2")
                                                  .arg(QFileInfo(path).fileName(), verdict));
    return true;
}

// --- the saturation check ----------------------------------------------------

CSaturationJournalRecorder::CSaturationJournalRecorder(CSaturationRun& run, const CDataSet& table,
                                                       QObject* parent)
    : CRunRecorder(parent), run_(run), table_(table) {
    // Saturation pauses carry no position, since no current row is tracked here.
    connect(&run, &IRun::stateChanged, this, [this](RunState state) {
        FollowRunning(writer_, run_.Active(), state == RunState::Running, [this] { Begin(); });
    });
    // Values are read from the table when rowDone arrives, so they are the ones the run has just
    // written for that row.
    connect(&run, &CSaturationRun::rowDone, this, [this](int row) {
        auto v = [&](const char* field) { return Cell(table_.Value(row, QLatin1String(field))); };
        writer_.Append(QStringLiteral("row"), {{QStringLiteral("row"), row},
                                               {QStringLiteral("mhz"), v("frequency")},
                                               {QStringLiteral("level"), v("level")},
                                               {QStringLiteral("calc"), v("FieldCalc")},
                                               {QStringLiteral("test"), v("FieldTest")},
                                               {QStringLiteral("db"), v("Saturation")},
                                               // the drive's own drop: the band judged
                                               // is [drive - 2, drive] dB
                                               {QStringLiteral("drive_db"), v("ToleransMax")},
                                               {QStringLiteral("mark"), v("IS_SEL")}});
        // With the meter: the forward power at both levels and its drop.
        if (table_.Value(row, QStringLiteral("FwdDrop")).isValid())
            writer_.Append(QStringLiteral("row-power"), {{QStringLiteral("row"), row},
                                                         {QStringLiteral("mhz"), v("frequency")},
                                                         {QStringLiteral("fwd_calc"), v("FwdCalc")},
                                                         {QStringLiteral("fwd_test"), v("FwdTest")},
                                                         {QStringLiteral("fwd_db"), v("FwdDrop")}});
    });
    // The saturation journal ends with a name but no reason or position.
    connect(&run, &IRun::finished, this, [this](RunEnd end) {
        if (!writer_.IsOpen()) return;
        if (end != RunEnd::Complete && zuva::ProgramClosing())
            writer_.EndWithProgram();
        else
            writer_.End(RunEndName(end));
    });
}

void CSaturationJournalRecorder::Begin() {
    QJsonArray rows;
    for (int r = 0; r < table_.RecordCount(); ++r)
        rows.append(QJsonArray{Cell(table_.Value(r, QStringLiteral("frequency"))),
                               Cell(table_.Value(r, QStringLiteral("level")))});
    const QJsonObject h{{QStringLiteral("measure_ms"), run_.MeasureMs()},
                        {QStringLiteral("level_drop"), run_.LevelDrop()},
                        {QStringLiteral("db_per_level"), run_.DbPerLevel()},
                        {QStringLiteral("rows"), rows}};
    CreateJournal(JournalKind::Saturation, h);
}

// --- cut-off runs --------------------------------------------------------------

namespace {
QString KindWords(JournalKind kind) {
    switch (kind) {
        case JournalKind::Calibration:
            return QStringLiteral("калибровка");
        case JournalKind::ImmunityTest:
            return QStringLiteral("испытание");
        case JournalKind::Saturation:
            return QStringLiteral("проверка насыщения");
    }
    return {};
}

// OFF and the safe level, then the generator's own word on its output.
bool SwitchOff(CGeneratorLink& link, const QString& resource, QString* why) {
    // When the shared link already holds this resource, it is reused instead of opening a second
    // session. Success means the generator itself answers that its output is off.
    if (link.Connected() && link.Resource() == resource) {
        link.OutputOff();
        if (link.LinkLost()) {
            *why = link.LostReason();
            return false;
        }
        return !link.QueryOutputOn();
    }
    // Otherwise a session of its own is opened just for this. Any non-zero status from Open is
    // treated as no answer.
    CVisaSession session;
    session.OpenDefaultRM();
    const int status = session.Open(resource, 3000);
    if (status != 0) {
        *why = QStringLiteral("генератор не отвечает (%1)").arg(VisaStatusText(status));
        return false;
    }
    bool answered = false;
    // The && stops the level command when the OFF write fails. The state is queried anyway, and
    // the session is closed before any of the results are judged.
    const bool sent = session.Write("OUTPut:STATe OFF\n") && session.Write("POW -40\n");
    const QByteArray reply = session.Query("OUTPut:STATe?\n", &answered);
    session.Close();
    if (!sent || !answered) {
        *why = QStringLiteral("связь с генератором прервалась");
        return false;
    }
    // Any non-zero answer to OUTPut:STATe? means the output is still on.
    if (ReplyAsInt(reply) != 0) {
        *why = QStringLiteral("генератор сообщает, что выход включён");
        return false;
    }
    return true;
}
}  // namespace

QList<CutOffRf> SwitchOffAfterCutOffRuns(const QList<Journal>& journals, CGeneratorLink& link) {
    QList<CutOffRf> out;
    for (const Journal& j : journals) {
        // A run that ended, even with the program, switched its output off.
        if (j.inUse || !j.endResult.isEmpty() || j.rfChecked) continue;
        const QString resource = j.header.value(QStringLiteral("instruments"))
                                     .toObject()
                                     .value(QStringLiteral("generator"))
                                     .toString();
        // A journal that names no generator cannot be switched off and is left out of the result.
        if (resource.isEmpty()) continue;
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const CutOffRf& r) { return r.resource == resource; });
        // Only one switch-off is tried per resource. Later journals naming the same generator join
        // that entry and share its result and reason.
        if (it == out.end()) {
            CutOffRf r;
            r.resource = resource;
            r.off = SwitchOff(link, resource, &r.why);
            if (appLog)
                appLog->Write(r.off ? QStringLiteral("INFO") : QStringLiteral("ERROR"),
                              r.off ? QStringLiteral("Выход генератора %1 выключен после "
                                                     "прерванного прогона")
                                          .arg(resource)
                                    : QStringLiteral("Выход генератора %1 не выключен после "
                                                     "прерванного прогона: %2")
                                          .arg(resource, r.why));
            out.append(r);
            it = out.end() - 1;
        }
        // Each cut-off run is listed under its generator by its kind and start time.
        it->runs << QStringLiteral("%1, начат %2")
                        .arg(KindWords(j.kind),
                             j.started.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        // Done once: the mark goes into the journal (its run stays interrupted).
        CJournalWriter w;
        // The rf-off mark is written only when the output was confirmed off. The journal keeps no
        // end result, so it still counts as interrupted.
        if (it->off && w.Reopen(j.path, j.started)) {
            w.Append(QStringLiteral("rf-off"), {{QStringLiteral("resource"), resource}});
            w.Close();
        }
    }
    return out;
}

// Lists the journals in `dir` and reports them through the overload below.
int ReportCutOffRuns(const QString& dir) {
    return ReportCutOffRuns(ListJournals(dir));
}

int ReportCutOffRuns(const QList<Journal>& journals) {
    int n = 0;
    for (const Journal& summary : journals) {
        // Calibrations, runs that were not interrupted, and runs already reported are skipped.
        if (summary.kind == JournalKind::Calibration || !summary.Interrupted() || summary.reported)
            continue;
        Journal j;
        QString error;
        // The full journal is read for the header's row count and its row records. A journal that
        // cannot be read is skipped and not counted.
        if (!ReadJournal(summary.path, &j, &error)) continue;
        // Rows done is the count of "row" records and rows planned is the size of the header's row
        // array. Example: 38 row records over a 40-row table log "выполнено строк 38 из 40".
        const int rows = int(j.header.value(QStringLiteral("rows")).toArray().size());
        const QString what = j.kind == JournalKind::ImmunityTest
                                 ? QStringLiteral("Испытание прервано")
                                 : QStringLiteral("Проверка насыщения прервана");
        if (appLog)
            appLog->Write(QStringLiteral("ERROR"),
                          QStringLiteral("%1: начато %2, выполнено строк %3 из %4, журнал %5")
                              .arg(what, j.started.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
                              .arg(j.Count(QStringLiteral("row")))
                              .arg(rows)
                              .arg(j.path));
        // The appended "reported" record marks the journal as already reported.
        CJournalWriter w;
        if (w.Reopen(j.path, j.started)) {
            w.Append(QStringLiteral("reported"));
            w.Close();
        }
        // The count includes journals whose mark could not be written.
        ++n;
    }
    return n;
}

}  // namespace zuva
