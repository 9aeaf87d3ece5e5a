#include "runjournals.h"

#include "platform/cp1251.h"
#include "platform/platform.h"
#include "tables/cfiledata.h"
#include "platform/ulogclass.h"

#include <QJsonArray>

#include <algorithm>
#include <functional>

namespace zuva {

namespace {

QJsonValue Cell(const QVariant& v) {
    return v.isValid() ? QJsonValue(v.toDouble()) : QJsonValue();
}

QString Stamp(const QDateTime& t) {
    return t.toString(Qt::ISODateWithMs);
}

// A run that starts opens its journal; later it pauses and resumes in it.
void FollowRunning(CJournalWriter& writer, bool active, bool running,
                   const std::function<void()>& begin) {
    if (!active) return;
    if (!writer.IsOpen()) {
        if (running) begin();
        return;
    }
    writer.Append(running ? QStringLiteral("resume") : QStringLiteral("pause"));
}

}  // namespace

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

// --- the immunity test -------------------------------------------------------

CTestJournalRecorder::CTestJournalRecorder(CImmunityRun& run, const CDataSet& table,
                                           QObject* parent)
    : CRunRecorder(parent), run_(run), table_(table) {
    connect(&run, &CImmunityRun::runningChanged, this, [this](bool running) {
        FollowRunning(writer_, run_.Active(), running, [this] { Begin(); });
    });
    connect(&run, &CImmunityRun::rowStarted, this, [this](int row, double mhz, int) {
        currentRow_ = row;
        currentMhz_ = mhz;
    });
    connect(&run, &CImmunityRun::rowDone, this,
            [this](int row, double mhz, int level, int att, qint64 onMs) {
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
    connect(&run, &CImmunityRun::stopReached, this, [this](int row, double mhz) {
        writer_.Append(QStringLiteral("stop"),
                       {{QStringLiteral("row"), row}, {QStringLiteral("mhz"), mhz}});
    });
    connect(&run, &CImmunityRun::stopAnswered, this, [this](int row, double mhz, qint64 waited) {
        writer_.Append(QStringLiteral("stop-answered"), {{QStringLiteral("row"), row},
                                                         {QStringLiteral("mhz"), mhz},
                                                         {QStringLiteral("waited_ms"), waited}});
    });
    connect(&run, &CImmunityRun::finished, this, [this](RunEnd end) {
        if (!writer_.IsOpen()) return;
        if (end != RunEnd::Complete && zuva::ProgramClosing()) {
            writer_.EndWithProgram();
            return;
        }
        QString reason;
        if (end == RunEnd::Failed && run_.FailedRow() >= 0)
            reason = QStringLiteral("failed at row %1").arg(run_.FailedRow() + 1);
        writer_.End(RunEndName(end), reason);
    });
}

void CTestJournalRecorder::Begin() {
    const ImmunitySettings& s = run_.Settings();
    QJsonArray rows;
    for (int r = 0; r < table_.RecordCount(); ++r)
        rows.append(QJsonArray{Cell(table_.Value(r, kTestFreq)), Cell(table_.Value(r, kTestLevel)),
                               Cell(table_.Value(r, kTestStop))});
    QJsonObject h{
        {QStringLiteral("file"), s.file},
        {QStringLiteral("settings"),
         QJsonObject{{QStringLiteral("dwell_ms"), s.dwellMs},
                     {QStringLiteral("modulation"), s.modulation},
                     {QStringLiteral("depth"), s.depth},
                     {QStringLiteral("compensate"), s.compensate},
                     {QStringLiteral("compensation"), s.compensation},
                     {QStringLiteral("output_off_between_rows"), s.outputOffBetweenRows}}},
        {QStringLiteral("rows"), rows}};
    // The calibration file's own header and note as they are now (the file
    // may change after the test).
    CFileData file;
    file.SetFileName(s.file);
    if (!s.file.isEmpty() && file.Load())
        h.insert(QStringLiteral("file_header"),
                 QJsonObject{{QStringLiteral("start"), double(file.Header.StartFreq)},
                             {QStringLiteral("end"), double(file.Header.EndFreq)},
                             {QStringLiteral("step"), file.Header.Step},
                             {QStringLiteral("percent"), file.Header.TypeStep},
                             {QStringLiteral("limit"), file.Header.DefLevel},
                             {QStringLiteral("note"), FromCp1251(file.Header.Note)}});
    CreateJournal(JournalKind::ImmunityTest, h);
}

void CTestJournalRecorder::NoteEffect(const QString& text) {
    if (!writer_.IsOpen()) return;
    writer_.Append(QStringLiteral("effect"), {{QStringLiteral("row"), currentRow_},
                                              {QStringLiteral("mhz"), currentMhz_},
                                              {QStringLiteral("text"), text}});
    if (appLog)
        appLog->Write(QStringLiteral("INFO"), QStringLiteral("Реакция ИО на %1 МГц: %2")
                                                  .arg(currentMhz_)
                                                  .arg(text));
}

// --- the saturation check ----------------------------------------------------

CSaturationJournalRecorder::CSaturationJournalRecorder(CSaturationRun& run, const CDataSet& table,
                                                       QObject* parent)
    : CRunRecorder(parent), run_(run), table_(table) {
    connect(&run, &CSaturationRun::runningChanged, this, [this](bool running) {
        FollowRunning(writer_, run_.Active(), running, [this] { Begin(); });
    });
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
    });
    connect(&run, &CSaturationRun::finished, this, [this](RunEnd end) {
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
    if (link.connectStatus == 0 && link.Resource() == resource) {
        link.OutputOff();
        if (link.LinkLost()) {
            *why = link.LostReason();
            return false;
        }
        return !link.QueryOutputOn();
    }
    CVisaSession session;
    session.OpenDefaultRM();
    const int status = session.Open(resource, 3000);
    if (status != 0) {
        *why = QStringLiteral("генератор не отвечает (%1)").arg(VisaStatusText(status));
        return false;
    }
    bool answered = false;
    const bool sent = session.Write("OUTPut:STATe OFF\n") && session.Write("POW -40\n");
    const QByteArray reply = session.Query("OUTPut:STATe?\n", &answered);
    session.Close();
    if (!sent || !answered) {
        *why = QStringLiteral("связь с генератором прервалась");
        return false;
    }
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
        if (resource.isEmpty()) continue;
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const CutOffRf& r) { return r.resource == resource; });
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
        it->runs << QStringLiteral("%1, начат %2")
                        .arg(KindWords(j.kind),
                             j.started.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        // Done once: the mark goes into the journal (its run stays interrupted).
        CJournalWriter w;
        if (it->off && w.Reopen(j.path, j.started)) {
            w.Append(QStringLiteral("rf-off"), {{QStringLiteral("resource"), resource}});
            w.Close();
        }
    }
    return out;
}

int ReportCutOffRuns(const QString& dir) {
    return ReportCutOffRuns(ListJournals(dir));
}

int ReportCutOffRuns(const QList<Journal>& journals) {
    int n = 0;
    for (const Journal& summary : journals) {
        if (summary.kind == JournalKind::Calibration || !summary.Interrupted() || summary.reported)
            continue;
        Journal j;
        QString error;
        if (!ReadJournal(summary.path, &j, &error)) continue;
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
        CJournalWriter w;
        if (w.Reopen(j.path, j.started)) {
            w.Append(QStringLiteral("reported"));
            w.Close();
        }
        ++n;
    }
    return n;
}

}  // namespace zuva
