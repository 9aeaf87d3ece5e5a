// The runs as the program really performs them: the system clock, real
// QTimers and the real event loop, the stand in its own process reached over
// TCP SCPI and QSerialPort on a pseudo-terminal. Only the operator's clicks
// and answers are injected; no timer handler is called by hand.
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/radiogroup.h"
#include "platform/cp1251.h"
#include "platform/journal.h"
#include "platform/ulogclass.h"
#include "calibration/calpacing.h"
#include "calibration/fautocal.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "immunity/saturation.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"
#include "instruments/serialport.h"
#include "instruments/simstand.h"
#include "support/appfixture.h"
#include "support/standsim.h"
#include "support/pages.h"
#include "support/standprompter.h"
#include "support/reporttext.h"
#include "immunity/runjournals.h"
#include "reports/report.h"
#include "tables/cfiledata.h"
#include "tables/fmanualecal.h"
#include "tables/powerfile.h"
#include "calibration/autotable.h"

#include <QAction>

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

using namespace zuva;

namespace {

// A second connection to the stand, as the person who carries the probe:
// moves it to the point the program asks for.
class StandControl {
public:
    bool Connect(const QString& resource) {
        const QStringList p = resource.split(QStringLiteral("::"));
        socket_.connectToHost(p.value(1), quint16(p.value(2).toUInt()));
        return socket_.waitForConnected(3000);
    }
    void Send(const QByteArray& line) {
        socket_.write(line + '\n');
        socket_.waitForBytesWritten(1000);
    }
    // Waits until the stand has taken everything sent before.
    int ProbePosition() {
        Send("SIM:PROBE:POS?");
        socket_.waitForReadyRead(2000);
        return socket_.readLine().trimmed().toInt();
    }

private:
    QTcpSocket socket_;
};

// One line of the stand's command log.
struct StandCommand {
    double ms;
    QString source;
    QString text;
};

}  // namespace

class RealTime : public AppFixture {
protected:
    void SetUp() override {
        standLog = dir.filePath(QStringLiteral("stand.log"));
        StandSimAddress at;
        ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH),
                                  QStringList{QStringLiteral("--probe-delay"), QStringLiteral("5"),
                                              QStringLiteral("--log"), standLog} +
                                      extraSimArgs,
                                  &at));
        const QString generator = at.generator;
        ASSERT_TRUE(control.Connect(generator));
        // `zuva --generator ... --probe-port ...`, on the system clock.
        stand_.generatorResource = generator;
        stand_.probePort = at.probePort;
        if (withMeter) stand_.powerMeterResource = at.powerMeter;
        if (scpiGenerator) {
            // `zuva --generator-model scpi --generator ...` on the stand's
            // generic generator (the control socket stays on the other).
            stand_.generatorResource = at.scpiGenerator;
            stand_.generatorFamily = GeneratorFamily::Scpi;
        }
        SetClock(nullptr);
        SetPrompter(&answers);
        realSerialPort_ = true;
        AppFixture::SetUp();
        // The operator switches both instruments on.
        fmMain->acGen->trigger();
        Click(pages::Generator::Switch());
        ASSERT_EQ(Generator().ConnectStatus(), 0);
        fmMain->acFieldProbe->trigger();
        Click(pages::Probe::Switch());
        ASSERT_TRUE(fmFieldProbe->PortOpen());
    }
    void TearDown() override {
        AppFixture::TearDown();
        sim.kill();
        sim.waitForFinished(3000);
    }
    static void Click(QWidget* w) {
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Lets the program run on its own until `done` or the time is up.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
        return QTest::qWaitFor(done, timeoutMs);
    }
    QList<StandCommand> StandLog() const {
        QList<StandCommand> out;
        QFile f(standLog);
        if (!f.open(QIODevice::ReadOnly)) return out;
        while (!f.atEnd()) {
            const QString line = QString::fromLatin1(f.readLine()).trimmed();
            const int a = line.indexOf(QLatin1Char(' '));
            const int b = line.indexOf(QLatin1Char(' '), a + 1);
            if (a < 0 || b < 0) continue;
            out.append({line.left(a).toDouble(), line.mid(a + 1, b - a - 1), line.mid(b + 1)});
        }
        return out;
    }
    // How the last calibration was paced: its journal and the stand's record.
    CalPacing Pacing() const {
        CalPacing pacing;
        const QList<Journal> journals = ListJournals(JournalDir(), true);
        EXPECT_FALSE(journals.isEmpty());
        if (journals.isEmpty()) return pacing;
        QString error;
        EXPECT_TRUE(MeasurePacing(journals.last(), &pacing, &error)) << error.toStdString();
        EXPECT_TRUE(AddStandRecord(standLog, &pacing, &error)) << error.toStdString();
        return pacing;
    }
    QString WriteCalibrationFile(const QList<ZUVS_DATA>& rows) {
        CFileData f;
        f.SetFileName(dir.filePath(QStringLiteral("cal.zvs")));
        f.SetStartFreq(rows.first().Frequency);
        f.SetEndFreq(rows.last().Frequency);
        f.SetDefLevel(3);
        f.SetStep(1);
        f.SetTypeStep(true);
        for (const ZUVS_DATA& r : rows) f.AddRow(r);
        EXPECT_TRUE(f.Save());
        return f.FileName;
    }
    void LoadTestFile(const QList<ZUVS_DATA>& rows) {
        fmMain->acTest->trigger();
        answers.fileToOpen = WriteCalibrationFile(rows);
        Click(pages::Test::OpenButton());
        ASSERT_EQ(fmTest43->mdTestTable->RecordCount(), rows.size());
    }
    // Runs a 4-point calibration over 80-83 MHz at 200 ms to its end.
    void Calibrate(int method, bool fast = false) {
        fmMain->acAutoCal->trigger();
        pages::AutoCal::SetFastLevel(fast);
        pages::AutoCal::SetStart(80);
        pages::AutoCal::SetEnd(83);
        pages::AutoCal::SetFrequencyStep(1);
        pages::AutoCal::SetPeriodIndex(0);  // 200 ms
        pages::AutoCal::SetMethod(method);
        pages::AutoCal::SetLastPower(true);
        bool ended = false;
        bool evaluated = false;
        QObject::connect(fmAutoCal->run.get(), &IRun::finished, fmAutoCal,
                         [&](RunEnd e) { ended = true, evaluated = e == RunEnd::Complete; });
        Click(pages::AutoCal::StartButton());
        ASSERT_TRUE(RunUntil([&] { return ended; }, 90000)) << "the run did not end";
        EXPECT_TRUE(evaluated) << fmAutoCal->run->EndReason().toStdString();
        CDataSet* t = fmAutoCal->mdAutoTable;
        ASSERT_GE(t->RecordCount(), 4);
        for (int r = 0; r < t->RecordCount(); ++r) {
            for (int k = 1; k <= 4; ++k)
                EXPECT_FALSE(t->IsNull(r, QStringLiteral("Point%1").arg(k))) << r << " " << k;
            EXPECT_FALSE(t->IsNull(r, QStringLiteral("level"))) << "row " << r << " evaluated";
        }
        // Every reading was taken at the probe's position of its point.
        EXPECT_EQ(answers.Asked(Question::PlaceProbe), 4);
        EXPECT_FALSE(pages::AutoCal::Stepping());
        EXPECT_FALSE(fmFieldProbe->timerTotal->isActive());
    }

    QTemporaryDir dir;
    QString standLog;
    QProcess sim;
    StandControl control;
    // Set before SetUp: more of the stand process's options, and `zuva
    // --power-meter` with the stand's meter.
    QStringList extraSimArgs;
    bool withMeter = false;
    bool scpiGenerator = false;
    // Places the probe where asked, and goes on once after a silent probe.
    StandPrompter answers = [this] {
        StandPrompter p;
        p.goOnWhenSilent = 1;
        p.placeProbe = [this](int k) {
            control.Send("SIM:PROBE:POS " + QByteArray::number(k));
            EXPECT_EQ(control.ProbePosition(), k);
        };
        return p;
    }();
};

TEST_F(RealTime, ConstantPowerCalibrationRunsToItsEvaluation) {
    Calibrate(1);
    // Points 2 to 4 stored the field at the level point 1 found.
    CDataSet* t = fmAutoCal->mdAutoTable;
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_NEAR(t->Value(r, QStringLiteral("Point1")).toDouble(), 5.4, 5.4 * 0.03) << r;
}

TEST_F(RealTime, ConstantFieldCalibrationRunsToItsEvaluation) {
    Calibrate(0);
    CDataSet* t = fmAutoCal->mdAutoTable;
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_NEAR(t->Value(r, QStringLiteral("const")).toDouble(), 5.4, 5.4 * 0.03) << r;
    // The step table at the Parts' pace, with no query wasted: the poll
    // starts afresh when a tuning takes effect, so no query goes out that
    // the settle rule would drop, and hardly one more than the readings used.
    const CalPacing pacing = Pacing();
    EXPECT_EQ(pacing.earlyQueries, 0) << pacing.minAfterChangeMs;
    EXPECT_GE(pacing.queries, pacing.readings);
    EXPECT_LE(pacing.QueriesPerReading(), 1.1) << PacingText(pacing).toStdString();
}

TEST_F(RealTime, TheFastRegulatorCalibratesWithAFewReadingsAPoint) {
    // The generator page's own setting, left at a level no run here sets and
    // a frequency off the grid: it never goes out during the run.
    fmMain->acGen->trigger();
    pages::Generator::SetAtt(200);
    pages::Generator::SetFrequency(1234);
    Calibrate(0, true);
    for (const StandCommand& c : StandLog()) {
        EXPECT_NE(c.text, QStringLiteral("ATT %1").arg(LevelToAttCode(200)));
        EXPECT_FALSE(c.text.startsWith(QStringLiteral("FREQ 1234"))) << c.text.toStdString();
    }
    CDataSet* t = fmAutoCal->mdAutoTable;
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_NEAR(t->Value(r, QStringLiteral("const")).toDouble(), 5.4, 5.4 * 0.03) << r;
    const RegulationStats& stats = fmAutoCal->run->Regulation();
    EXPECT_EQ(stats.cells, 4 * t->RecordCount());
    EXPECT_LE(stats.MeanReadings(), 3.0);
    EXPECT_LE(stats.maxOvershootDb, 3.0);
    // Every query the stand received came a whole measuring period after the
    // change before it: the probe had measured the new field for its period.
    const CalPacing pacing = Pacing();
    EXPECT_EQ(pacing.earlyQueries, 0) << pacing.minAfterChangeMs;
    EXPECT_GE(pacing.minAfterChangeMs, 200.0);
    EXPECT_GE(pacing.queries, pacing.readings);
    EXPECT_LE(pacing.QueriesPerReading(), 1.1) << PacingText(pacing).toStdString();
}

// The program on its own simulated stand (`zuva --simulate`), on the system
// clock and its real timers: the same pacing, checked from the stand's own
// timed record of what it received.
class SimulatedStandRealTime : public AppFixture {
protected:
    void SetUp() override {
        stand_ = stand.Install();
        record = dir.filePath(QStringLiteral("stand.log"));
        file.setFileName(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        clock.start();
        stand.Generator()->onLine = [this](const QByteArray& l) { Write("GEN", l); };
        stand.Probe()->onQuery = [this](const QByteArray& q) { Write("PROBE", q); };
        SetClock(nullptr);
        SetPrompter(&answers);
        AppFixture::SetUp();
        QObject::connect(fmAutoCal->run.get(), &CAutoCalRun::pointRequested,
                         [this](int k) { stand.SetProbePosition(k); });
        pages::Generator::SwitchOn(true);
        pages::Probe::SwitchOn(true);
    }
    void TearDown() override {
        AppFixture::TearDown();
        CSimStand::Uninstall();
    }
    void Write(const char* source, const QByteArray& line) {
        file.write(QByteArray::number(double(clock.nsecsElapsed()) / 1e6, 'f', 3) + ' ' + source +
                   ' ' + line.trimmed() + '\n');
    }
    QTemporaryDir dir;
    QString record;
    QFile file;
    QElapsedTimer clock;
    CSimStand stand;
    StandPrompter answers;
};

TEST_F(SimulatedStandRealTime, TheFastRegulatorAsksOnlyOnceTheProbeHasMeasuredAWholePeriod) {
    fmMain->acAutoCal->trigger();
    pages::AutoCal::SetFastLevel(true);
    pages::AutoCal::SetStart(80);
    pages::AutoCal::SetEnd(82);
    pages::AutoCal::SetFrequencyStep(1);
    pages::AutoCal::SetPeriodIndex(0);  // 200 ms
    pages::AutoCal::SetMethod(0);
    bool complete = false, ended = false;
    QObject::connect(fmAutoCal->run.get(), &IRun::finished, fmAutoCal,
                     [&](RunEnd e) { ended = true, complete = e == RunEnd::Complete; });
    QTest::mouseClick(pages::AutoCal::StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 90000)) << "the run did not end";
    ASSERT_TRUE(complete) << fmAutoCal->run->EndReason().toStdString();
    CalPacing pacing;
    QString error;
    const QList<Journal> journals = ListJournals(JournalDir(), true);
    ASSERT_FALSE(journals.isEmpty());
    ASSERT_TRUE(MeasurePacing(journals.last(), &pacing, &error)) << error.toStdString();
    ASSERT_TRUE(AddStandRecord(record, &pacing, &error)) << error.toStdString();
    EXPECT_EQ(pacing.cells, 4 * 4);
    EXPECT_EQ(pacing.earlyQueries, 0) << pacing.minAfterChangeMs;
    EXPECT_GE(pacing.minAfterChangeMs, 200.0);
    EXPECT_LE(pacing.QueriesPerReading(), 1.1) << PacingText(pacing).toStdString();
}

TEST_F(RealTime, ImmunityTestExposesEveryRowForTheWholeDwell) {
    LoadTestFile({{80, 100, 0}, {81, 110, 0}, {82, 120, 0}, {83, 130, 0}, {84, 140, 0}});
    pages::Test::SetPeriodIndex(2);  // 500 ms
    const int dwell = fmTest43->DwellMs();
    ASSERT_EQ(dwell, 500);
    Click(pages::Test::StartButton());
    // The operator sees the equipment under test react during the third row.
    ASSERT_TRUE(RunUntil([] { return fmTest43->mdTestTable->RecNo() == 2; }, 30000));
    pages::Test::SetReaction(QStringLiteral("сброс индикации"));
    Click(pages::Test::ReactionButton());
    ASSERT_TRUE(RunUntil([] { return fmTest43->run->End() != RunEnd::Running; }, 30000));
    EXPECT_EQ(fmTest43->run->End(), RunEnd::Complete);
    // The report of its journal states every row and the reaction.
    {
        const QString pdf = dir.filePath(QStringLiteral("test.pdf"));
        QProcess cli;
        cli.start(QStringLiteral(ZUVA_CLI_PATH),
                  {QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
                   QStringLiteral("--dir"), JournalDir(), QStringLiteral("--out"), pdf});
        ASSERT_TRUE(cli.waitForFinished(30000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        for (int mhz = 80; mhz <= 84; ++mhz)
            EXPECT_TRUE(words.contains(QString::number(mhz, 'f', 3))) << mhz;
        EXPECT_TRUE(words.contains(QStringLiteral("завершено полностью")));
        EXPECT_TRUE(words.contains(QStringLiteral("82.000 МГц: реакция ИО «сброс индикации»")))
            << words.toStdString();
    }
    // From the stand's own clock: each level is on from its ATT until the
    // next row's FREQ (or the output going off at the end).
    const QList<StandCommand> log = StandLog();
    QList<double> exposures;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].source != QLatin1String("GEN") || !log[i].text.startsWith(QLatin1String("ATT ")))
            continue;
        for (int j = i + 1; j < log.size(); ++j) {
            if (log[j].text.startsWith(QLatin1String("FREQ ")) ||
                log[j].text == QLatin1String("OUTPut:STATe OFF")) {
                exposures << log[j].ms - log[i].ms;
                break;
            }
        }
    }
    // Setting the modulation before the first row tunes the generator once
    // too; the rows are the last five levels.
    ASSERT_GE(exposures.size(), 5);
    exposures = exposures.mid(exposures.size() - 5);
    for (double ms : exposures) EXPECT_GE(ms, dwell) << "an exposure shorter than the dwell";
}

TEST_F(RealTime, ALostGeneratorLinkEndsTheTestAsFailed) {
    LoadTestFile(
        {{80, 100, 0}, {81, 110, 0}, {82, 120, 0}, {83, 130, 0}, {84, 140, 0}, {85, 150, 0}});
    pages::Test::SetPeriodIndex(0);  // 200 ms
    // The link breaks at the fourth row: the fifth FREQ, after the one that
    // setting the modulation sends.
    control.Send("SIM:DROP:AT 5");
    control.ProbePosition();
    Click(pages::Test::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmTest43->run->End() != RunEnd::Running; }, 30000));
    EXPECT_EQ(fmTest43->run->End(), RunEnd::Failed);
    EXPECT_EQ(fmTest43->run->FailedRow(), 3);
    EXPECT_EQ(fmTest43->mdTestTable->Value(3, QStringLiteral("IS_SEL")).toInt(), 2);
    EXPECT_TRUE(pages::Test::StartEnabled());
    ASSERT_FALSE(answers.texts.isEmpty());
    EXPECT_TRUE(answers.texts.last().startsWith(QStringLiteral("Связь с генератором потеряна!")))
        << answers.texts.last().toStdString();
    EXPECT_TRUE(answers.texts.last().contains(Generator().ResourceOverride()));
    // Only three rows ever got their level (besides the modulation set-up's).
    int att = 0;
    for (const StandCommand& c : StandLog())
        att += c.text.startsWith(QLatin1String("ATT ")) ? 1 : 0;
    EXPECT_EQ(att, 1 + 3);
    EXPECT_EQ(Generator().ConnectStatus(), -1);
    // The journal says no more than the stand saw: three rows, then failure.
    const QList<Journal> journals = ListJournals(JournalDir(), true);
    ASSERT_EQ(journals.size(), 1);
    EXPECT_EQ(journals[0].Count(QStringLiteral("row")), 3);
    EXPECT_EQ(journals[0].endResult, QStringLiteral("failed"));
    // Nobody can say it conforms, and its report says why and where it ended.
    QString error;
    EXPECT_FALSE(RecordVerdict(journals[0].path, QStringLiteral("conforms"), {}, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("невозможно"))) << error.toStdString();
    Journal j;
    ASSERT_TRUE(ReadJournal(journals[0].path, &j, &error));
    zuva::Report report;
    ASSERT_TRUE(TestReport(j, LabDetails{}, &report, &error));
    EXPECT_TRUE(report.html.contains(
        QStringLiteral("потеряна связь с генератором на строке 4 (83.000 МГц)")))
        << report.html.toStdString();
    EXPECT_TRUE(report.html.contains(QStringLiteral("3 из 6")));
    EXPECT_FALSE(report.html.contains(QStringLiteral("Соответствует")));
}

// Paused on a row with "Выключать" ticked, the stand saw that row's level on
// for a moment and off. The row is played again for its whole dwell, and the
// report counts no more exposure than the stand saw, every row at least its
// dwell. Both announcements of the stop on the last row and the pause are
// in the report; the conclusion recorded on the run is the report's.
TEST_F(RealTime, APausedRowIsExposedAgainAndTheReportCountsOnlyWhatTheStandSaw) {
    LoadTestFile({{80, 100, 0}, {81, 110, 0}, {82, 120, 0}});
    pages::Test::MarkStop(2);
    pages::Test::SetPeriodIndex(2);  // 500 ms
    const int dwell = fmTest43->DwellMs();
    ASSERT_EQ(dwell, 500);
    pages::Test::OutputOffBetweenRows(true);
    pages::Test::StateEut(QStringLiteral("Блок питания БП-12"),
                          QStringLiteral("номинальная нагрузка"), QStringLiteral("horizontal"),
                          QStringLiteral("front"), QStringLiteral("A"), {});
    Click(pages::Test::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmTest43->mdTestTable->RecNo() == 1; }, 30000));
    QTest::qWait(50);
    Click(pages::Test::PauseButton());  // the second row's level was on for a moment
    QTest::qWait(700);
    Click(pages::Test::PauseButton());  // "Продолжить"
    ASSERT_TRUE(RunUntil([] { return fmTest43->run->End() != RunEnd::Running; }, 30000));
    ASSERT_EQ(fmTest43->run->End(), RunEnd::Complete);

    // The stand's own clock: each level is on from its ATT until the next
    // FREQ or the output going off.
    const QList<StandCommand> log = StandLog();
    double standOn = 0;
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].source != QLatin1String("GEN") || !log[i].text.startsWith(QLatin1String("ATT ")))
            continue;
        for (int k = i + 1; k < log.size(); ++k)
            if (log[k].text.startsWith(QLatin1String("FREQ ")) ||
                log[k].text == QLatin1String("OUTPut:STATe OFF")) {
                standOn += log[k].ms - log[i].ms;
                break;
            }
    }
    const QList<Journal> journals = ListJournals(JournalDir(), true);
    ASSERT_EQ(journals.size(), 1);
    QString error;
    ASSERT_TRUE(RecordVerdict(journals[0].path, QStringLiteral("conforms"), QStringLiteral("нет"),
                              QStringLiteral("Иванов И. И."), &error))
        << error.toStdString();
    Journal j;
    ASSERT_TRUE(ReadJournal(journals[0].path, &j, &error));
    zuva::Report report;
    ASSERT_TRUE(TestReport(j, LabDetails{}, &report, &error));
    // frequency, level, dBm, on, off, time, stop, effect
    const QList<QStringList> rows = reporttext::Rows(report.html, 8);
    ASSERT_EQ(rows.size(), 3);
    double reported = 0;
    for (const QStringList& row : rows) {
        const double s = row[5].toDouble();
        EXPECT_GE(s * 1000, dwell - 50) << row.join(' ').toStdString();
        reported += s * 1000;
    }
    // A tenth of a second of rounding a row at most.
    EXPECT_LE(reported, standOn + 3 * 100)
        << "reported " << reported << " ms, the stand saw " << standOn;
    EXPECT_EQ(report.html.count(QStringLiteral("строка 3, 82.000 МГц: остановка")), 2)
        << report.html.toStdString();
    EXPECT_TRUE(report.html.contains(QStringLiteral("пауза, строка 2, 81.000 МГц")));
    for (const char* words : {"Блок питания БП-12", "номинальная нагрузка", "горизонтальная",
                              "передняя", "Соответствует (критерий A)", "Иванов И. И."})
        EXPECT_TRUE(report.html.contains(QString::fromUtf8(words))) << words;
}

TEST_F(RealTime, SaturationCheckGivesEveryRowAVerdict) {
    CDataSet* m = fmManualeCal->mdManualTable;
    for (auto [f, l] : QList<std::pair<double, int>>{{80, 110}, {160, 128}, {500, 110}}) {
        m->Append();
        m->SetFieldValue(QStringLiteral("frequency"), f);
        m->SetFieldValue(QStringLiteral("level"), l);
        m->SetFieldValue(QStringLiteral("IS_SEL"), 0);
        m->Post();
    }
    pages::Manual::SetRange(80, 1000);
    fmMain->acSaturationTest->trigger();
    pages::Saturation::SetPeriodIndex(0);  // 200 ms
    Click(pages::Saturation::LoadButton());
    ASSERT_EQ(fmSaturation->mdSaturationTable->RecordCount(), 3);
    Click(pages::Saturation::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmSaturation->run->End() != RunEnd::Running; }, 30000));
    EXPECT_EQ(fmSaturation->run->End(), RunEnd::Complete);
    CDataSet* t = fmSaturation->mdSaturationTable;
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_FALSE(t->IsNull(r, QStringLiteral("Saturation"))) << r;
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_EQ(t->Value(r, QStringLiteral("IS_SEL")).toInt(),
                  SaturationMark(
                      t->Value(r, QStringLiteral("Saturation")).toFloat(),
                      SaturationBandFor(t->Value(r, QStringLiteral("ToleransMax")).toDouble()), 0))
            << r;
}

TEST_F(RealTime, ASilentProbePausesTheCalibrationAndAsks) {
    fmMain->acAutoCal->trigger();
    pages::AutoCal::SetStart(80);
    pages::AutoCal::SetEnd(81);
    pages::AutoCal::SetPeriodIndex(0);  // 200 ms: silent after 3 s
    control.Send("SIM:PROBE:MUTE 1");
    control.ProbePosition();
    bool ended = false;
    QObject::connect(fmAutoCal->run.get(), &IRun::finished, fmAutoCal,
                     [&](RunEnd) { ended = true; });
    QElapsedTimer t;
    t.start();
    Click(pages::AutoCal::StartButton());
    // The first question ("go on?") is answered Yes, the second No.
    ASSERT_TRUE(RunUntil([&] { return ended; }, 20000));
    EXPECT_GE(t.elapsed(), 2 * CReadingGate::kSilentMinMs);
    EXPECT_EQ(answers.Asked(Question::ProbeSilent), 2);
    EXPECT_TRUE(fmAutoCal->mdAutoTable->IsNull(0, QStringLiteral("Point1")));
    EXPECT_TRUE(pages::AutoCal::StartEnabled());
}

TEST_F(RealTime, AProbePortThatGoesAwayIsClosedLoggedAndNotSpunOn) {
    // The stand's process ends: the probe's pseudo-terminal goes away.
    fmMain->acFieldProbe->trigger();
    sim.kill();
    sim.waitForFinished(3000);
    auto cpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    const double before = cpuMs();
    QTest::qWait(3000);
    // Waiting costs next to nothing once the port is seen to be gone.
    EXPECT_LT(cpuMs() - before, 600.0);
    EXPECT_FALSE(fmFieldProbe->PortOpen());
    QFile log(appLog->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(FromCp1251(log.readAll()).contains(QStringLiteral("Порт датчика поля пропал")));
}

// The stand with its coupler and two-channel meter, the amplifier's gain
// drifting by up to 1.5 dB once round in 40 s; the operator connects the
// meter with the coupler's tables on the power-meter page.
class RealTimeWithMeter : public RealTime {
protected:
    void SetUp() override {
        extraSimArgs = {QStringLiteral("--drift-db"), QStringLiteral("150"),
                        QStringLiteral("--drift-period"), QStringLiteral("40")};
        withMeter = true;
        RealTime::SetUp();
        if (HasFatalFailure()) return;
        const auto [forward, reflected] = CSimStand().WriteCouplerTables(dir.path());
        ASSERT_FALSE(forward.isEmpty());
        pages::PowerMeter::Show();
        pages::PowerMeter::SetCorrection(0, forward);
        pages::PowerMeter::SetCorrection(2, reflected);
        pages::PowerMeter::SwitchOn(true);
        ASSERT_TRUE(pages::PowerMeter::IsOn()) << pages::PowerMeter::Log().toStdString();
    }
    // The calibration made into a file as the manual page saves it.
    QString SaveCalibration() {
        fmMain->acManualeCal->trigger();
        fmManualeCal->N4Click();
        const QString path = dir.filePath(QStringLiteral("metered.zvs"));
        answers.fileToSave = path;
        fmManualeCal->dtSaveClick();
        return path;
    }
    // Plays the file to its end at 500 ms a row; the test's journal.
    Journal PlayTest(const QString& path, bool level, double field) {
        fmMain->acTest->trigger();
        answers.fileToOpen = path;
        Click(pages::Test::OpenButton());
        EXPECT_TRUE(pages::Test::LevelOnPowerOffered())
            << pages::Test::PowerFileNote().toStdString();
        pages::Test::SetPeriodIndex(2);
        pages::Test::LevelOnPower(level);
        if (level) pages::Test::SetTestField(field);
        Click(pages::Test::StartButton());
        EXPECT_TRUE(RunUntil([] { return fmTest43->run->End() != RunEnd::Running; }, 60000));
        EXPECT_EQ(fmTest43->run->End(), RunEnd::Complete)
            << fmTest43->run->EndReason().toStdString();
        const QList<Journal> journals = ListJournals(JournalDir(), true);
        Journal j;
        QString error;
        for (const Journal& candidate : journals)
            if (candidate.kind == JournalKind::ImmunityTest) j = candidate;
        EXPECT_TRUE(ReadJournal(j.path, &j, &error)) << error.toStdString();
        return j;
    }
    static QList<QJsonObject> LeveledRows(const Journal& j) {
        QList<QJsonObject> out;
        for (const QJsonObject& r : j.records)
            if (r.value(QStringLiteral("e")).toString() == QLatin1String("power") &&
                r.value(QStringLiteral("phase")).toString() == QLatin1String("level"))
                out << r;
        return out;
    }
};

TEST_F(RealTimeWithMeter, TheTestLevelsOnForwardPowerAtHalfTheCalibratedField) {
    Calibrate(0, true);  // constant field, the fast regulator
    ASSERT_TRUE(HasForwardPower(*fmAutoCal->mdAutoTable));
    const QString path = SaveCalibration();
    ASSERT_TRUE(QFileInfo::exists(PowerFilePath(path)));
    PowerFile power;
    QString error;
    ASSERT_EQ(LoadPowerFileFor(path, &power, &error), PowerFileState::Loaded)
        << error.toStdString();
    QHash<int, double> calibrated;
    for (const PowerRow& r : power.rows) calibrated.insert(r.row, r.forwardDbm);

    const Journal leveled = PlayTest(path, true, power.fieldVm / 2);
    const QList<QJsonObject> rows = LeveledRows(leveled);
    ASSERT_EQ(rows.size(), fmTest43->mdTestTable->RecordCount());
    for (const QJsonObject& r : rows) {
        const int row = r.value(QStringLiteral("row")).toInt();
        ASSERT_TRUE(calibrated.contains(row));
        EXPECT_NEAR(r.value(QStringLiteral("fwd")).toDouble(), calibrated[row] - 6.0206, 0.5)
            << "row " << row;
        EXPECT_TRUE(r.value(QStringLiteral("ref")).isDouble());
    }
    // The report holds the forward and reflected power of every row.
    const QString pdf = dir.filePath(QStringLiteral("leveled.pdf"));
    QProcess cli;
    cli.start(QStringLiteral(ZUVA_CLI_PATH),
              {QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
               QStringLiteral("--dir"), JournalDir(), QStringLiteral("--out"), pdf});
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(words.contains(QStringLiteral("Прямая и отражённая мощность")))
        << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Уровень по мощности да"))) << words.toStdString();
    for (const QJsonObject& r : rows)
        EXPECT_TRUE(
            words.contains(QString::number(r.value(QStringLiteral("fwd")).toDouble(), 'f', 2)))
            << r.value(QStringLiteral("row")).toInt();

    // Played by its levels alone on the drifting stand, the power moves.
    double worst = 0;
    for (int pass = 0; pass < 3 && worst <= 0.5; ++pass) {
        for (const QJsonObject& r : LeveledRows(PlayTest(path, false, 0))) {
            EXPECT_FALSE(r.contains(QStringLiteral("target")));
            const int row = r.value(QStringLiteral("row")).toInt();
            worst = std::max(
                worst, std::abs(r.value(QStringLiteral("fwd")).toDouble() - calibrated.value(row)));
        }
    }
    EXPECT_GT(worst, 0.5) << "the drift must show without leveling";
}

TEST_F(RealTimeWithMeter, TheSaturationCheckFlagsTheCompressedRowsOnForwardPower) {
    // Rows the stand's model compresses deeply and rows it leaves linear,
    // well clear of the 2 dB line whatever the drift does.
    CSimStand model;
    const int drop = SaturationLevelDrop(kVkgDbPerLevel);
    auto compression = [&](double f, int level) {
        return (drop * kVkgDbPerLevel) - (model.AmplifierOutputDbm(LevelToDbm(level), f) -
                                          model.AmplifierOutputDbm(LevelToDbm(level - drop), f));
    };
    QList<std::pair<double, int>> compressed, linear;
    for (double f : {80.0, 120.0, 160.0, 250.0, 500.0, 900.0})
        for (int level = 60; level <= 250; level += 10) {
            const double c = compression(f, level);
            if (c > 3.5 && compressed.size() < 2) compressed << std::pair{f, level};
            if (c < 0.3 && linear.size() < 2) linear << std::pair{f, level};
        }
    ASSERT_EQ(compressed.size(), 2);
    ASSERT_EQ(linear.size(), 2);
    CDataSet* m = fmManualeCal->mdManualTable;
    for (auto [f, l] : compressed + linear) {
        m->Append();
        m->SetFieldValue(QStringLiteral("frequency"), f);
        m->SetFieldValue(QStringLiteral("level"), l);
        m->SetFieldValue(QStringLiteral("IS_SEL"), 0);
        m->Post();
    }
    pages::Manual::SetRange(80, 1000);
    fmMain->acSaturationTest->trigger();
    pages::Saturation::SetPeriodIndex(0);  // 200 ms
    Click(pages::Saturation::LoadButton());
    Click(pages::Saturation::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmSaturation->run->End() != RunEnd::Running; }, 30000));
    ASSERT_EQ(fmSaturation->run->End(), RunEnd::Complete)
        << fmSaturation->run->EndReason().toStdString();
    ASSERT_TRUE(fmSaturation->run->JudgedOnPower());
    CDataSet* t = fmSaturation->mdSaturationTable;
    for (int r = 0; r < t->RecordCount(); ++r) {
        EXPECT_FALSE(t->IsNull(r, QStringLiteral("FwdDrop"))) << r;
        EXPECT_EQ(t->Value(r, QStringLiteral("IS_SEL")).toInt() == 2, r < 2)
            << t->Value(r, QStringLiteral("frequency")).toDouble() << " MHz, level "
            << t->Value(r, QStringLiteral("level")).toInt() << ": forward power fell "
            << t->Value(r, QStringLiteral("FwdDrop")).toDouble() << " dB";
    }
}

// The whole day on the stand process's generic SCPI generator: calibration,
// saturation check and test, every command standard SCPI by the stand's own
// log, and every step's error queue read.
class RealTimeScpi : public RealTime {
protected:
    void SetUp() override {
        scpiGenerator = true;
        RealTime::SetUp();
    }
};

TEST_F(RealTimeScpi, CalibrationSaturationAndTestOnAGenericGenerator) {
    Calibrate(0, true);
    // Saturation over the calibrated rows.
    fmMain->acManualeCal->trigger();
    fmManualeCal->N4Click();
    fmMain->acSaturationTest->trigger();
    pages::Saturation::SetPeriodIndex(0);
    Click(pages::Saturation::LoadButton());
    ASSERT_GT(fmSaturation->mdSaturationTable->RecordCount(), 0);
    Click(pages::Saturation::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmSaturation->run->End() != RunEnd::Running; }, 60000));
    EXPECT_EQ(fmSaturation->run->End(), RunEnd::Complete);
    // The test, with AM 1 kHz.
    const QString path = dir.filePath(QStringLiteral("scpi.zvs"));
    fmMain->acManualeCal->trigger();
    answers.fileToSave = path;
    fmManualeCal->dtSaveClick();
    fmMain->acTest->trigger();
    answers.fileToOpen = path;
    Click(pages::Test::OpenButton());
    pages::Test::SetPeriodIndex(2);
    pages::Test::SetModulation(1);
    Click(pages::Test::StartButton());
    ASSERT_TRUE(RunUntil([] { return fmTest43->run->End() != RunEnd::Running; }, 60000));
    EXPECT_EQ(fmTest43->run->End(), RunEnd::Complete);

    const QList<StandCommand> log = StandLog();
    QList<QString> scpi;
    for (const StandCommand& c : log) {
        if (c.source == QLatin1String("SCPI")) scpi << c.text;
        // Nothing but the test's probe positioning on the VKG generator.
        if (c.source == QLatin1String("GEN"))
            EXPECT_TRUE(c.text.startsWith(QLatin1String("SIM:"))) << c.text.toStdString();
    }
    ASSERT_FALSE(scpi.isEmpty());
    const QStringList standard = {"*IDN?",        "*CLS", "*RST",  "FREQ ",        "POW ",
                                  "OUTPut:STATe", "AM:",  "PULM:", "SYSTem:ERRor?"};
    int settings = 0;
    for (int i = 0; i < scpi.size(); ++i) {
        const QString& c = scpi[i];
        EXPECT_TRUE(std::any_of(standard.begin(), standard.end(), [&c](const QString& s) {
            return c.startsWith(s);
        })) << c.toStdString();
        if (c.startsWith(QLatin1String("FREQ ")) || c.startsWith(QLatin1String("POW "))) {
            ++settings;
            ASSERT_LT(i + 1, scpi.size());
            EXPECT_EQ(scpi[i + 1], QStringLiteral("SYSTem:ERRor?")) << c.toStdString();
        }
    }
    EXPECT_GT(settings, 20);
    EXPECT_TRUE(scpi.contains(QStringLiteral("AM:INT:FREQ 1000")));
    EXPECT_TRUE(scpi.contains(QStringLiteral("AM:DEPT 80")));
}
