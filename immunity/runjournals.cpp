#include "runjournals.h"

#include "platform/cp1251.h"
#include "platform/platform.h"
#include "tables/cfiledata.h"
#include "platform/ulogclass.h"

#include <QJsonArray>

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
    : QObject(parent), run_(run), table_(table) {
    connect(&writer_, &CJournalWriter::failed, this, &CTestJournalRecorder::failed);
    connect(&run, &CImmunityRun::runningChanged, this, [this](bool running) {
        FollowRunning(writer_, run_.Active(), running, [this] { Begin(); });
    });
    connect(&run, &CImmunityRun::rowStarted, this, [this](int row, double mhz, int) {
        rowOnAt_.insert(row, Clock().now());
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
                                {QStringLiteral("on_at"), Stamp(rowOnAt_.value(row, off))},
                                {QStringLiteral("off_at"), Stamp(off)}});
                rowOnAt_.remove(row);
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
            rowOnAt_.clear();
            return;
        }
        QString reason;
        if (end == RunEnd::Failed && run_.FailedRow() >= 0)
            reason = QStringLiteral("failed at row %1").arg(run_.FailedRow() + 1);
        writer_.End(RunEndName(end), reason);
        rowOnAt_.clear();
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
    // A failure is logged and reported through `failed`.
    writer_.Create(dir_.isEmpty() ? JournalDir() : dir_, JournalKind::ImmunityTest, h);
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

void CTestJournalRecorder::ProgramClosing() {
    writer_.EndWithProgram();
}

// --- the saturation check ----------------------------------------------------

CSaturationJournalRecorder::CSaturationJournalRecorder(CSaturationRun& run, const CDataSet& table,
                                                       QObject* parent)
    : QObject(parent), run_(run), table_(table) {
    connect(&writer_, &CJournalWriter::failed, this, &CSaturationJournalRecorder::failed);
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
                        {QStringLiteral("rows"), rows}};
    // A failure is logged and reported through `failed`.
    writer_.Create(dir_.isEmpty() ? JournalDir() : dir_, JournalKind::Saturation, h);
}

void CSaturationJournalRecorder::ProgramClosing() {
    writer_.EndWithProgram();
}

// --- cut-off runs --------------------------------------------------------------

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
