// The run journals: written line by line, read back whatever a crash left,
// rebuilt into the table, offered back, pruned, reported.
#include "app/fmain.h"
#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "calibration/fautocal.h"
#include "calibration/headlessrun.h"
#include "immunity/headlessimmunity.h"
#include "immunity/saturation.h"
#include "immunity/runjournals.h"
#include "platform/cp1251.h"
#include "platform/journal.h"
#include "platform/ulogclass.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "instruments/simstand.h"
#include "support/fakes.h"
#include "widgets/radiogroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuva;

namespace {

// Returns an empty array when the file cannot be opened, so a missing journal reaches the parser
// as empty bytes, which it refuses as not a journal.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any earlier content, so a path reused from case to case holds only the newest bytes.
// ASSERT_TRUE inside this void helper returns from the helper only, so the calling test goes on
// after a failed open.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The journal cut after its first `keep` lines of which `readings` are
// readings, as a kill at that moment leaves it (plus a torn half line).
QByteArray CutAfterReadings(const QByteArray& journal, int readings) {
    // Copies whole lines, each with its newline, until it meets the reading after the first
    // `readings` readings, and then adds only half of that line. For readings = 2, every line
    // before the third reading comes back whole, the third reading is torn and all lines after it
    // are dropped. If the journal has no such reading, every line is copied.
    QByteArray out;
    int seen = 0;
    for (const QByteArray& line : journal.split('\n')) {
        // The && keeps `seen` counting reading lines only. The post-increment compares before it
        // counts, so the line that matches is reading number readings + 1.
        if (line.contains("\"e\":\"reading\"") && seen++ == readings) {
            // No newline follows, so the reader finds an unterminated, unparsable last line, which
            // is what a write killed midway leaves.
            out += line.left(line.size() / 2);  // torn mid-write
            break;
        }
        out += line + '\n';
    }
    return out;
}

// Builds the line every journal starts with. Tests pass another version or an unknown kind to get
// a header the parser must refuse. A single arg call fills %2 with the kind and %3 with the start
// time, in ISO form with milliseconds.
QString Header(const QString& kind, const QDateTime& started, int version = 1) {
    return QStringLiteral(
               "{\"zuva\":\"run-journal\",\"version\":%1,\"kind\":\"%2\",\"started\":\"%3\"}")
        .arg(version)
        .arg(kind, started.toString(Qt::ISODateWithMs));
}

// A whole headless calibration with its journal in `dir`.
QString CalibrateWithJournal(const QString& dir, CalibrationMethod method, CDataSet& table) {
    // Runs four points from 80 to 84 in one window on a simulated stand of its own. The run fills
    // `table`, and its result names the journal it wrote. EXPECT rather than ASSERT still returns
    // r.journal after a failed run, so callers check the path themselves.
    CSimStand stand;
    HeadlessOptions o;
    o.settings.method = method;
    o.settings.points = 4;
    o.settings.start = 80;
    o.settings.end = 84;
    o.settings.oneWindow = true;
    o.journalDir = dir;
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);
    EXPECT_TRUE(r.completed) << r.error.toStdString();
    return r.journal;
}

}  // namespace

// ------------------------------------------------------------- the file

TEST(JournalFile, RecordsComeBackInOrderAndATornTailIsSkipped) {
    QTemporaryDir dir;
    CJournalWriter w;
    // Create writes the header line, here carrying an empty settings object, and Path() then names
    // the new file.
    ASSERT_TRUE(w.Create(dir.path(), JournalKind::Calibration,
                         {{QStringLiteral("settings"), QJsonObject{}}}))
        << w.Error().toStdString();
    for (int i = 0; i < 5; ++i) w.Append(QStringLiteral("reading"), {{QStringLiteral("row"), i}});
    // The writer is closed before the file is opened a second time, so the torn bytes are appended
    // after the last line it wrote.
    w.Close();
    // A power cut in the middle of the sixth record.
    QFile f(w.Path());
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Neither a closing brace nor a newline follows, so the sixth record ends mid-field.
    f.write("{\"e\":\"reading\",\"ro");
    f.close();

    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(w.Path(), &j, &error)) << error.toStdString();
    EXPECT_EQ(j.kind, JournalKind::Calibration);
    // The header is not among the records, and the torn line is counted in damagedLines instead of
    // failing the read. So five records come back, in file order.
    ASSERT_EQ(j.records.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(j.records[i].value(QStringLiteral("row")).toInt(), i);
    EXPECT_EQ(j.damagedLines, 1);
    // No end record was read, so the run counts as interrupted.
    EXPECT_TRUE(j.Interrupted());
    EXPECT_EQ(j.State(), QStringLiteral("interrupted"));

    // Going on after it: the next record is a line of its own and ends the run.
    CJournalWriter again;
    // Reopen takes the start time from the journal just read. End puts its record on a new line
    // after the torn fragment. That is why the count below is 6, five readings plus the end, with
    // still only one damaged line.
    ASSERT_TRUE(again.Reopen(w.Path(), j.started));
    again.End(QStringLiteral("complete"));
    ASSERT_TRUE(ReadJournal(w.Path(), &j, &error));
    EXPECT_EQ(j.records.size(), 6);
    EXPECT_EQ(j.damagedLines, 1);
    EXPECT_EQ(j.endResult, QStringLiteral("complete"));
    EXPECT_FALSE(j.Interrupted());
    // The summary (header and tail only) says the same.
    Journal s;
    // ReadJournalSummary leaves records empty and fills only the state fields, such as endResult.
    ASSERT_TRUE(ReadJournalSummary(w.Path(), &s, &error));
    EXPECT_EQ(s.endResult, QStringLiteral("complete"));
    EXPECT_TRUE(s.records.isEmpty());
}

TEST(JournalFile, AFullDiskIsSaidInWords) {
    CJournalWriter w;
    // On Linux /dev/full opens for writing, but every write to it fails for lack of space. So
    // Reopen succeeds and the failure shows only at Append, whose Error() text ends with the
    // Russian for "disk is full".
    ASSERT_TRUE(w.Reopen(QStringLiteral("/dev/full"), QDateTime::currentDateTime()));
    w.Append(QStringLiteral("reading"), {{QStringLiteral("row"), 1}});
    EXPECT_TRUE(w.Error().endsWith(QStringLiteral("диск переполнен"))) << w.Error().toStdString();
}

TEST(JournalFile, WhatIsNotAJournalIsRefusedWithAReason) {
    const QDateTime t(QDate(2026, 5, 1), QTime(10, 0));
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"", "not a ZUVA run journal"},
        {"80;1000;10;1;1;3;\r\n", "not a ZUVA run journal"},
        {"{\"zuva\":\"other\",\"version\":1}\n", "not a ZUVA run journal"},
        {"[1,2,3]\n", "not a ZUVA run journal"},
        {Header(QStringLiteral("calibration"), t, 2).toUtf8() + '\n', "version 2"},
        {Header(QStringLiteral("welding"), t).toUtf8() + '\n', "unknown run kind"},
        {"{\"zuva\":\"run-journal\",\"version\":1,\"kind\":\"test\"}\n", "start time"},
    };
    // Each case must fail ParseJournal, and its error must contain the reason as a substring. The
    // cases are: an empty file, a semicolon CSV line, a header whose magic key holds another
    // value, a JSON array, version 2, the kind "welding", and a header without "started".
    for (const auto& c : cases) {
        Journal j;
        QString error;
        EXPECT_FALSE(ParseJournal(c.bytes, &j, &error)) << c.bytes.constData();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

// Each case writes the header, one reading and the tail, and reads only the summary. An end with
// "complete" or "stopped" gives that state. The result "closed" and a missing end both read as
// interrupted. "declined" sets the flag while the state stays interrupted, and a later "restored"
// clears the flag again.
TEST(JournalFile, TheStateFollowsTheLastRecords) {
    const QDateTime t(QDate(2026, 5, 1), QTime(10, 0));
    const QByteArray head = Header(QStringLiteral("calibration"), t).toUtf8() + '\n';
    const struct {
        QByteArray tail;
        const char* state;
        bool declined;
    } cases[] = {
        {"", "interrupted", false},
        {"{\"e\":\"end\",\"result\":\"complete\"}\n", "complete", false},
        {"{\"e\":\"end\",\"result\":\"stopped\"}\n", "stopped", false},
        {"{\"e\":\"end\",\"result\":\"closed\"}\n", "interrupted", false},
        {"{\"e\":\"declined\"}\n", "interrupted", true},
        {"{\"e\":\"declined\"}\n{\"e\":\"restored\"}\n", "interrupted", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // The same file is rewritten for each case, and WriteAll truncates, so no earlier tail
        // survives.
        const QString path = dir.filePath(QStringLiteral("j.zvj"));
        WriteAll(path, head + "{\"e\":\"reading\",\"row\":0}\n" + c.tail);
        Journal j;
        QString error;
        ASSERT_TRUE(ReadJournalSummary(path, &j, &error)) << error.toStdString();
        EXPECT_EQ(j.State(), QLatin1String(c.state)) << c.tail.constData();
        EXPECT_EQ(j.declined, c.declined) << c.tail.constData();
    }
}

TEST(JournalFile, RecordsReachTheFileAtOnceAndTheDiskWithinASecond) {
    QTemporaryDir dir;
    CJournalWriter w;
    ASSERT_TRUE(w.Create(dir.path(), JournalKind::ImmunityTest, {}));
    w.Append(QStringLiteral("row"));  // the first after a sync waits for the next second
    // Syncs() counts the writer's syncs to disk. The count taken here is the baseline for the
    // burst that follows.
    const int synced = w.Syncs();
    for (int i = 0; i < 50; ++i) w.Append(QStringLiteral("row"), {{QStringLiteral("row"), i}});
    // Every line is in the file already (a killed program loses none).
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(w.Path(), &j, &error));
    // 51 is the first record plus the 50 from the loop, all readable at once through a separate
    // read of the file.
    EXPECT_EQ(j.records.size(), 51);
    // Not a sync per record, but one within the second.
    EXPECT_LE(w.Syncs() - synced, 1);
    const int before = w.Syncs();
    // qWaitFor keeps the event loop running while it polls, for up to 3000 ms. The sync held back
    // during the burst must show up as a rise in Syncs().
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Syncs() > before; }, 3000));
}

TEST(JournalFile, OnlyOldCompleteJournalsBeyondTheNewestAreRemoved) {
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 12, 1), QTime(12, 0));
    auto make = [&](const char* name, int daysOld, bool ended) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        WriteAll(path, Header(QStringLiteral("test"), now.addDays(-daysOld)).toUtf8() + '\n' +
                           (ended ? "{\"e\":\"end\",\"result\":\"complete\"}\n" : ""));
        return path;
    };
    const QString oldest = make("a.zvj", 400, true);
    const QString old = make("b.zvj", 300, true);
    const QString oldCut = make("c.zvj", 500, false);
    const QString newer1 = make("d.zvj", 200, true);  // old, but among the newest two
    const QString newer2 = make("e.zvj", 5, true);
    WriteAll(dir.filePath(QStringLiteral("foreign.zvj")), "not mine");
    // Two newest journals are kept: e (5 days) and d (200 days) are the newest by start time, so
    // both stay. a (400) and b (300) are complete and beyond the age limit, so they go. c has no
    // end record and stays, although it is the oldest. The foreign file does not parse as a
    // journal and is left alone.
    const QStringList removed = PruneJournals(dir.path(), now, 2, 90);
    // The removed paths are compared as sets, so the order in which PruneJournals lists them does
    // not matter.
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{oldest, old}));
    for (const QString& kept : {oldCut, newer1, newer2}) EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("foreign.zvj"))));
}

// ------------------------------------------------------- the calibration

TEST(CalibrationJournal, ItsTableIsTheRunsAndACutOneResumesAtTheNextReading) {
    // Both methods go through the same checks: a full run rebuilds to an identical table, and
    // every cut rebuilds only the readings taken before it.
    for (CalibrationMethod method :
         {CalibrationMethod::ConstPower, CalibrationMethod::ConstField}) {
        QTemporaryDir dir;
        CDataSet table(AutoTableFields());
        const QString path = CalibrateWithJournal(dir.path(), method, table);
        ASSERT_FALSE(path.isEmpty());
        Journal j;
        QString error;
        ASSERT_TRUE(ReadJournal(path, &j, &error)) << error.toStdString();
        EXPECT_EQ(j.endResult, QStringLiteral("complete"));
        CDataSet back(AutoTableFields());
        RebuiltCalibration r;
        ASSERT_TRUE(RebuildCalibration(j, back, &r, &error)) << error.toStdString();
        EXPECT_TRUE(r.evaluated);
        // The comparison goes through the CSV export with 4 point columns, so the rebuilt table
        // must match the run's own in everything the export writes.
        EXPECT_EQ(AutoTableCsv(back, 4), AutoTableCsv(table, 4));
        const int rows = table.RecordCount();
        // There is one reading per row and point, so after the last one the position stands at
        // point 5, one past the fourth.
        EXPECT_EQ(r.readings, rows * 4);
        EXPECT_EQ(r.point, 5);  // every reading taken

        // Killed after n readings: exactly those come back, the run resumes
        // at the n-th reading (point-major order).
        for (int n : {0, 1, rows - 1, rows, rows + 2, 4 * rows - 1}) {
            // The cases are: no reading, one reading, the end of point 1, the start of point 2,
            // inside point 2, and one short of the end. Reading i is row i % rows of point 1 + i /
            // rows. With 5 rows, n = 7 resumes at point 2, row 2.
            Journal cut;
            ASSERT_TRUE(ParseJournal(CutAfterReadings(ReadAll(path), n), &cut, &error));
            CDataSet t(AutoTableFields());
            // r is reused from the full rebuild, so the checks below also show that
            // RebuildCalibration overwrites the fields they read.
            ASSERT_TRUE(RebuildCalibration(cut, t, &r, &error));
            EXPECT_EQ(r.readings, n);
            EXPECT_EQ(r.point, 1 + n / rows) << n;
            EXPECT_EQ(r.row, n % rows) << n;
            EXPECT_FALSE(r.evaluated);
            for (int k = 1; k <= 4; ++k)
                for (int row = 0; row < rows; ++row) {
                    // A cell is filled only if its reading index comes before the cut. Every other
                    // cell must be a null QVariant, not a zero.
                    const bool taken = (k - 1) * rows + row < n;
                    EXPECT_EQ(t.Value(row, PointField(k)),
                              taken ? table.Value(row, PointField(k)) : QVariant())
                        << n << " " << k << " " << row;
                }
        }
    }
}

TEST(CalibrationJournal, ARecalculationStartsFromItsBaselineAndASkipMovesOn) {
    const QDateTime t(QDate(2026, 5, 1), QTime(10, 0));
    // The header is built by hand: 4 points over three frequencies, a recalculation starting at
    // row 1, point 2, and a baseline giving the table's earlier values.
    QJsonObject h =
        QJsonDocument::fromJson(Header(QStringLiteral("calibration"), t).toUtf8()).object();
    RunSettings s;
    s.points = 4;
    h.insert(QStringLiteral("settings"), RunSettingsToJson(s));
    h.insert(QStringLiteral("frequencies"), QJsonArray{80, 81, 82});
    h.insert(QStringLiteral("from"),
             QJsonObject{{QStringLiteral("row"), 1}, {QStringLiteral("point"), 2}});
    // The first element of each baseline row is not a point value. The next four fill Point1 to
    // Point4, so row 0 brings 5.1 and 5.2, and null elements leave their cells empty.
    h.insert(QStringLiteral("baseline"),
             QJsonArray{QJsonArray{110, 5.1, 5.2, QJsonValue(), QJsonValue()},
                        QJsonArray{111, 5.3, QJsonValue(), QJsonValue(), QJsonValue()}});
    QByteArray bytes = QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n';
    // This reading for row 1, point 2 overwrites that cell with 5.5. It is the only record counted
    // in r.readings.
    bytes += "{\"e\":\"reading\",\"row\":1,\"point\":2,\"value\":5.5,\"const\":111}\n";
    // The skip leaves row 2 of point 2 null and moves the position on without counting a reading.
    bytes += "{\"e\":\"skip\",\"row\":2,\"point\":2}\n";
    // The three frequencies give rows 0 to 2, so row 7 is counted in badRecords and changes no
    // cell.
    bytes += "{\"e\":\"reading\",\"row\":7,\"point\":2,\"value\":1,\"const\":1}\n";  // no such row
    Journal j;
    QString error;
    ASSERT_TRUE(ParseJournal(bytes, &j, &error)) << error.toStdString();
    CDataSet table(AutoTableFields());
    RebuiltCalibration r;
    ASSERT_TRUE(RebuildCalibration(j, table, &r, &error)) << error.toStdString();
    EXPECT_EQ(table.Value(0, QStringLiteral("Point1")).toDouble(), 5.1);
    EXPECT_EQ(table.Value(0, QStringLiteral("Point2")).toDouble(), 5.2);
    EXPECT_EQ(table.Value(1, QStringLiteral("Point2")).toDouble(), 5.5);
    EXPECT_TRUE(table.IsNull(2, QStringLiteral("Point2")));
    EXPECT_EQ(r.readings, 1);
    EXPECT_EQ(r.badRecords, 1);
    // After the skip of the last row of point 2: point 3 from its first row.
    EXPECT_EQ(r.point, 3);
    EXPECT_EQ(r.row, 0);
}

// Gives the restore tests the application fixture under a suite name of their own.
class RestoreOffer : public AppFixture {};

TEST_F(RestoreOffer, YesRebuildsTheTableAndWaitsAtTheNextReadingNoStopsOffering) {
    // A constant-field run over 80-84 MHz killed after 10 readings.
    QTemporaryDir scratch;
    CDataSet full(AutoTableFields());
    const QString done = CalibrateWithJournal(scratch.path(), CalibrationMethod::ConstField, full);
    // The cut journal goes into JournalDir(), where OfferRestore finds it. The complete journal
    // stays in the scratch directory.
    const QString path = QDir(JournalDir()).filePath(QStringLiteral("calibration-cut.zvj"));
    WriteAll(path, CutAfterReadings(ReadAll(done), 10));
    const int rows = full.RecordCount();

    // The queued Yes answers the restore question that OfferRestore shows.
    testenv::Prompter().Answer(MsgYes);
    ASSERT_TRUE(fmAutoCal->OfferRestore());
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_TRUE(testenv::Prompter().shown.last().text.startsWith(
        QStringLiteral("Восстановить прерванную калибровку?")));
    EXPECT_EQ(pages::AutoCal::MethodShown(), 0);  // the journal's method
    EXPECT_EQ(fmAutoCal->PointCount(), 4);
    CDataSet* t = fmAutoCal->mdAutoTable;
    ASSERT_EQ(t->RecordCount(), rows);
    // Cells whose reading index (k - 1) * rows + row is below 10 hold the run's values, and every
    // other cell is null, as in the rebuild test.
    for (int k = 1; k <= 4; ++k)
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(t->Value(row, PointField(k)),
                      (k - 1) * rows + row < 10 ? full.Value(row, PointField(k)) : QVariant());
    // The run waits at the next reading: point 1 + 10 / rows, table row 10 % rows. The pause
    // button is enabled and now reads "Continue".
    EXPECT_TRUE(fmAutoCal->run->RestorePending());
    EXPECT_EQ(fmAutoCal->run->PointNumber(), 1 + 10 / rows);
    EXPECT_EQ(t->RecNo(), 10 % rows);
    EXPECT_EQ(pages::AutoCal::PauseCaption(), QStringLiteral("Продолжить"));
    EXPECT_TRUE(pages::AutoCal::PauseEnabled());

    // The journal goes on where it was; the program closing leaves it
    // interrupted (offered again), an answer No leaves it on disk unoffered.
    CloseMain();
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(path, &j, &error));
    // The journal holds exactly one "restored" record, from the answer Yes. With no end record it
    // stays interrupted, so RestorableCalibration still finds it.
    EXPECT_EQ(j.Count(QStringLiteral("restored")), 1);
    EXPECT_TRUE(j.Interrupted());
    ASSERT_TRUE(RestorableCalibration(JournalDir()).has_value());
    // DeclineRestore marks the journal declined. After that it is no longer offered, but the file
    // stays on disk.
    ASSERT_TRUE(DeclineRestore(path));
    EXPECT_FALSE(RestorableCalibration(JournalDir()).has_value());
    EXPECT_TRUE(QFile::exists(path));
}

// The program on the simulated stand, closed and started again as an
// operator would between two runs.
class RestoreOnTheStand : public AppFixture {
protected:
    // The simulated stand is installed before the application fixture starts, so the program that
    // starts finds it. Begin then wires the probe and switches the instruments on.
    void SetUp() override {
        stand_ = stand.Install();
        AppFixture::SetUp();
        Begin();
    }
    // Teardown runs in the reverse order: the application goes first, and the stand is uninstalled
    // after it.
    void TearDown() override {
        AppFixture::TearDown();
        CSimStand::Uninstall();
    }
    // Acts as a second start of the program in the same process: it closes the main window,
    // destroys the forms, runs pending events, and runs the fixture's SetUp and Begin again.
    void Restart() {
        CloseMain();
        DestroyApplicationForms();
        QApplication::processEvents();
        closed_ = false;
        AppFixture::SetUp();
        Begin();
    }
    // Each request for a point moves the simulated probe to that point in place of the operator.
    // Restart calls this again, after the forms are created anew.
    void Begin() {
        QObject::connect(fmAutoCal->run.get(), &CAutoCalRun::pointRequested,
                         [this](int k) { stand.SetProbePosition(k); });
        pages::SwitchInstrumentsOn();
    }
    // The stand's parameters with no probe delay, so moving the probe costs no waiting.
    static StandParameters Prompt() {
        StandParameters p;
        p.probeDelayMs = 0;
        return p;
    }
    CSimStand stand{Prompt()};
};

TEST_F(RestoreOnTheStand, TheInterruptedRunsSettingsWinOverTheStoredOnesToTheEnd) {
    // The page's stored settings differ from the interrupted run's in every field.
    pages::ShowAutoCal();
    RunSettings stored;
    stored.method = CalibrationMethod::ConstPower;
    stored.points = 16;
    stored.start = 30;
    stored.end = 6000;
    stored.step = 5;
    stored.inPercent = false;
    stored.limit = 10;
    stored.fieldFactor = 1.0f;
    stored.axis = 1;
    stored.periodMs = 500;
    stored.lastPower = true;
    stored.fastLevel = true;
    stored.modulation = 2;
    stored.depth = 50;
    stored.log = true;
    stored.oneWindow = false;
    stored.tolerantRounding = true;
    // The page now holds settings that differ from the run's in every field, so any field the
    // restore fails to take shows up below.
    pages::AutoCal::Set(stored);
    // The run cut off: constant field, 4 points, 80-84 MHz, after 10 readings.
    QTemporaryDir scratch;
    CDataSet full(AutoTableFields());
    const QString done = CalibrateWithJournal(scratch.path(), CalibrationMethod::ConstField, full);
    const QString path = QDir(JournalDir()).filePath(QStringLiteral("calibration-cut.zvj"));
    WriteAll(path, CutAfterReadings(ReadAll(done), 10));
    stand_ = stand.Install();  // the headless run had the simulated generator to itself
    // The close keeps the page's settings in the section; the new start has
    // not read it yet when it offers the restore.
    Restart();
    Journal cut;
    QString error;
    ASSERT_TRUE(ReadJournal(path, &cut, &error)) << error.toStdString();
    RunSettings run;
    // The expected values are the cut journal's own settings, read from its header.
    ASSERT_TRUE(
        RunSettingsFromJson(cut.header.value(QStringLiteral("settings")).toObject(), &run, &error));

    testenv::Prompter().Answer(MsgYes);
    ASSERT_TRUE(fmAutoCal->OfferRestore());
    pages::ShowAutoCal();  // showing the page reads no stored section over them
    // Compares seventeen settings fields one by one. The same check is used after the restore and
    // again after the page is shown anew.
    auto expectRunSettings = [&](const RunSettings& s) {
        EXPECT_EQ(s.method, run.method);
        EXPECT_EQ(s.points, run.points);
        EXPECT_EQ(s.start, run.start);
        EXPECT_EQ(s.end, run.end);
        EXPECT_EQ(s.step, run.step);
        EXPECT_EQ(s.inPercent, run.inPercent);
        EXPECT_EQ(s.limit, run.limit);
        EXPECT_EQ(s.fieldFactor, run.fieldFactor);
        EXPECT_EQ(s.axis, run.axis);
        EXPECT_EQ(s.periodMs, run.periodMs);
        EXPECT_EQ(s.lastPower, run.lastPower);
        EXPECT_EQ(s.fastLevel, run.fastLevel);
        EXPECT_EQ(s.modulation, run.modulation);
        EXPECT_EQ(s.depth, run.depth);
        EXPECT_EQ(s.log, run.log);
        EXPECT_EQ(s.oneWindow, run.oneWindow);
        EXPECT_EQ(s.tolerantRounding, run.tolerantRounding);
    };
    expectRunSettings(pages::AutoCal::Shown());
    // Four point columns are shown: the run's count, not the stored 16.
    EXPECT_EQ(pages::AutoCal::PointColumnsShown(), 4);

    // Continued to its end, the table is laid out and measured as one
    // uninterrupted constant-field run: four columns of whole levels, the
    // field in "const".
    testenv::Prompter().Answer(MsgYes);  // the probe at the point it stopped at
    // Two OK answers are queued for the messages shown later in the run.
    for (int k = 0; k < 2; ++k) testenv::Prompter().Answer(MsgOk);
    // PauseOrContinue resumes the restored run, and Drive runs it until it stops.
    pages::AutoCal::PauseOrContinue();
    pages::AutoCal::Drive();
    EXPECT_FALSE(pages::AutoCal::Running());
    CDataSet& t = pages::AutoCal::Table();
    ASSERT_EQ(t.RecordCount(), full.RecordCount());
    // Each row's field is held at the limit times the field factor, checked in "const" to within 6
    // per cent.
    const float target = float(run.limit) * run.fieldFactor;
    for (int row = 0; row < t.RecordCount(); ++row) {
        EXPECT_EQ(t.Value(row, QStringLiteral("frequency")),
                  full.Value(row, QStringLiteral("frequency")));
        for (int k = 1; k <= 4; ++k) {
            ASSERT_FALSE(t.IsNull(row, PointField(k))) << row << " " << k;
            const double level = t.Value(row, PointField(k)).toDouble();
            // A level equal to its floor is a whole level. Each must lie within 4 of the
            // uninterrupted run's level in the same cell.
            EXPECT_EQ(level, std::floor(level)) << row << " " << k;
            EXPECT_NEAR(level, full.Value(row, PointField(k)).toDouble(), 4) << row << " " << k;
        }
        EXPECT_NEAR(t.Value(row, QStringLiteral("const")).toDouble(), target, target * 0.06) << row;
        EXPECT_LT(t.Value(row, QStringLiteral("level")).toInt(), 255) << row;
    }
    // They are the page's settings now: shown again, the page reads them back.
    pages::ShowGenerator();
    pages::ShowAutoCal();
    expectRunSettings(pages::AutoCal::Shown());
}

// ------------------------------------------------ test and saturation

TEST(RunJournals, TestAndSaturationRowsAreRecordedAndACutOffRunIsReportedOnce) {
    QTemporaryDir dir;
    CFileData file;
    file.SetStartFreq(80);
    file.SetEndFreq(82);
    file.SetDefLevel(3);
    // Three rows at 80, 81 and 82, with levels 100, 110 and 120.
    for (int i = 0; i < 3; ++i) file.AddRow({float(80 + i), 100 + 10 * i, 0});
    CDataSet testTable(TestTableFields());
    FillTestTable(testTable, file);
    CSimStand stand;
    ImmunitySettings s;
    s.dwellMs = 200;
    // Each row dwells for 200 ms, and the journal goes into dir.
    const HeadlessImmunityResult test = RunHeadlessTest(stand, testTable, s, {}, dir.path());
    ASSERT_EQ(test.end, RunEnd::Complete);
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(test.journal, &j, &error)) << error.toStdString();
    EXPECT_EQ(j.kind, JournalKind::ImmunityTest);
    EXPECT_EQ(j.Count(QStringLiteral("row")), 3);
    EXPECT_EQ(j.Count(QStringLiteral("pause")), 0);
    EXPECT_EQ(j.endResult, QStringLiteral("complete"));
    // The header is not a record, so records[1] is the second row: level 110, with an on-time
    // equal to the 200 ms dwell.
    EXPECT_EQ(j.records[1].value(QStringLiteral("level")).toInt(), 110);
    EXPECT_EQ(j.records[1].value(QStringLiteral("on_ms")).toInt(), 200);

    CDataSet satTable(SaturationTableFields());
    for (int i = 0; i < 2; ++i) {
        // Two saturation rows, at 80 and 81, each at level 110.
        satTable.Append();
        satTable.SetFieldValue(QStringLiteral("frequency"), 80.0 + i);
        satTable.SetFieldValue(QStringLiteral("level"), 110);
        satTable.Post();
    }
    const HeadlessImmunityResult sat = RunHeadlessSaturation(stand, satTable, 200, {}, dir.path());
    ASSERT_EQ(sat.end, RunEnd::Complete);
    ASSERT_TRUE(ReadJournal(sat.journal, &j, &error)) << error.toStdString();
    EXPECT_EQ(j.Count(QStringLiteral("row")), 2);
    // The first record's "db" must equal the value the run wrote into row 0's Saturation column.
    EXPECT_NEAR(j.records.first().value(QStringLiteral("db")).toDouble(),
                satTable.Value(0, QStringLiteral("Saturation")).toDouble(), 1e-6);

    // The test cut off after its second row.
    QByteArray bytes = ReadAll(test.journal);
    // Truncates just before the third row's "row":2 and then back to the last newline. That leaves
    // the header and two whole row records, with no torn line.
    bytes.truncate(bytes.indexOf("\"row\":2"));
    WriteAll(test.journal, bytes.left(bytes.lastIndexOf('\n') + 1));
    QTemporaryDir logDir;
    LogClass log;
    ASSERT_TRUE(log.SetFileName(logDir.filePath(QStringLiteral("log2.txt"))));
    // appLog points at a temporary log during the report and is put back afterwards. The log is
    // written in cp1251, hence the decoding below.
    LogClass* saved = appLog;
    appLog = &log;
    // Only the cut test is counted, because the saturation journal ended complete. The second call
    // finds nothing to report, although the file remains.
    EXPECT_EQ(ReportCutOffRuns(dir.path()), 1);
    EXPECT_EQ(ReportCutOffRuns(dir.path()), 0);  // told once
    appLog = saved;
    const QString logged = FromCp1251(ReadAll(logDir.filePath(QStringLiteral("log2.txt"))));
    // The log must call the test interrupted, "Испытание прервано", with 2 of 3 rows done.
    EXPECT_TRUE(logged.contains(QStringLiteral("Испытание прервано")));
    EXPECT_TRUE(logged.contains(QStringLiteral("выполнено строк 2 из 3")));
    EXPECT_TRUE(QFile::exists(test.journal));  // kept for the report
}

// ------------------------------------------------------------- zuva-cli

TEST(JournalCli, ListsShowsAndRefusesWhatIsNotAJournal) {
    QTemporaryDir dir;
    CDataSet table(AutoTableFields());
    const QString path = CalibrateWithJournal(dir.path(), CalibrationMethod::ConstPower, table);
    // A header with version 9, which the listing must skip rather than fail on.
    WriteAll(dir.filePath(QStringLiteral("bad.zvj")), "{\"zuva\":\"run-journal\",\"version\":9}\n");
    // Runs the command-line tool built with the tests and waits up to 20 s. It returns stdout
    // followed by stderr, and stores the exit code through rc.
    auto run = [](const QStringList& args, int* rc) {
        QProcess cli;
        cli.start(QStringLiteral(ZUVA_CLI_PATH), args);
        cli.waitForFinished(20000);
        *rc = cli.exitCode();
        return QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    };
    int rc = -1;
    const QString list = run(
        {QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--dir"), dir.path()},
        &rc);
    EXPECT_EQ(rc, 0);
    // The listing has one tab-separated line per journal: kind, state and reading count, here rows
    // times 4.
    EXPECT_TRUE(list.contains(
        QStringLiteral("\tcalibration\tcomplete\t%1 readings").arg(table.RecordCount() * 4)))
        << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("skipped bad.zvj"))) << list.toStdString();
    // With this the only valid journal, show --last prints its table as exactly the CSV the export
    // gives.
    EXPECT_EQ(run({QStringLiteral("journal"), QStringLiteral("show"), QStringLiteral("--last"),
                   QStringLiteral("--dir"), dir.path()},
                  &rc)
                  .toUtf8(),
              AutoTableCsv(table, 4));
    EXPECT_EQ(rc, 0);
    // Each of these must be refused with exit code 2 and an error prefixed with the tool's name: a
    // journal of unknown version, the tool's own binary, a directory, no path at all, and --last
    // over a directory that does not exist.
    for (const QStringList& args :
         {QStringList{QStringLiteral("journal"), QStringLiteral("show"),
                      dir.filePath(QStringLiteral("bad.zvj"))},
          QStringList{QStringLiteral("journal"), QStringLiteral("show"),
                      QStringLiteral(ZUVA_CLI_PATH)},
          QStringList{QStringLiteral("journal"), QStringLiteral("show"), dir.path()},
          QStringList{QStringLiteral("journal"), QStringLiteral("show")},
          QStringList{QStringLiteral("journal"), QStringLiteral("show"), QStringLiteral("--last"),
                      QStringLiteral("--dir"),
                      QDir::tempPath() + QStringLiteral("/no-such-dir")}}) {
        const QString said = run(args, &rc);
        EXPECT_EQ(rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("zuva-cli: "))) << said.toStdString();
    }
}
