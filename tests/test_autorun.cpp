#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/radiogroup.h"
#include "platform/ulogclass.h"
#include "calibration/autocalrun.h"
#include "calibration/caljournal.h"
#include "calibration/headlessrun.h"
#include "platform/journal.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/simep600.h"
#include "instruments/simstand.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "support/reporttext.h"
#include "reports/report.h"
#include "instruments/generatorvkg.h"
#include "tables/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>

#include <cmath>

using namespace zuva;

// ----------------------------------------------------------- the run alone

namespace {

struct FakeView : IAutoCalSettings {
    RunSettings settings;
    RunSettings Settings() override { return settings; }
    void SetEndFrequency(double) override {}
    void ApplySettings(const RunSettings& s) override { settings = s; }
    struct Null : IProgress {
        void Show() override {}
        void SetMessage(const QString&) override {}
        void SetMax(int) override {}
        void SetMode(int) override {}
        void Stop() override {}
    };
    std::unique_ptr<IProgress> MakeWaiter(Wait, double) override {
        return std::make_unique<Null>();
    }
};

struct FakeProbe : IProbeControl {
    CDataEP600 data;
    CDataEP600& Data() override { return data; }
    bool PortOpen() override { return true; }
    void ConnectProbe(int) override {}
    void StartTotalPolling(int) override {}
    void RestartTotalPolling(int) override { ++restarts; }
    void StopTotalPolling() override {}
    void StopManualPolling() override {}
    void SetReadingHandler(std::function<void()> handler) override { onReading = handler; }
    int restarts = 0;
    std::function<void()> onReading;
    // A reading whose query went out after the generator settled.
    void Read(float v) {
        testenv::Clock().Advance(CReadingGate::kSettleMs);
        data.QuerySent('T', testenv::Clock().now().toMSecsSinceEpoch());
        data.DecodeTotal(EncodeTotalReply(v).mid(1));
    }
};

struct NoStops : IStopPoints {
    int CheckStopPoint(int) override { return 0; }
    int GetPauseSeconds() override { return 0; }
};

}  // namespace

namespace zuva {
// The single steps of a run, for the tests.
struct AutoCalRunAccess {
    static CGeneratorVKG& Gen(CAutoCalRun& r) { return r.generator_; }
    static int& Point(CAutoCalRun& r) { return r.pointNumber_; }
    static bool LevelStep(CAutoCalRun& r) { return r.LevelStep(); }
    static bool StoreReading(CAutoCalRun& r) { return r.StoreReading(); }
    static float Target(CAutoCalRun& r) { return r.Target(); }
    static void TuneFrequency(CAutoCalRun& r) { r.TuneFrequency(); }
};
}  // namespace zuva

namespace {
using Access = zuva::AutoCalRunAccess;

// A run prepared at the first row of a one-row table, point 1.
struct Bench {
    CDataSet table{AutoTableFields()};
    FakeView view;
    FakeProbe probe;
    NoStops stops;
    CPrompterOperator op;  // the program's boxes, answered by the test's prompter
    CGeneratorLink link;   // never connected: the run tunes nothing
    CAutoCalRun run{table, view, probe, stops, link, op};
    explicit Bench(CalibrationMethod m) {
        view.settings.method = m;
        FillFrequencies(table, {80, 81});
        table.First();
        Access::Gen(run).SetLevel(100);
    }
    float Target() { return Access::Target(run); }
};

}  // namespace

TEST(AutoRunSteps, AcceptanceWindowAndTheRedLabel) {
    const float target = 3 * 1.8f;
    const struct {
        double db;
        bool stored;
    } cases[] = {{0.2499, true}, {-0.2499, true}, {0.0, true}, {0.2501, false}, {-0.2501, false}};
    for (const auto& c : cases) {
        Bench b(CalibrationMethod::ConstField);
        // The reading that lies c.db below the target.
        b.probe.Read(float(target / std::pow(10.0, c.db / 20.0)) - 0.00001f);
        EXPECT_TRUE(Access::LevelStep(b.run));
        EXPECT_EQ(!b.table.IsNull(0, QStringLiteral("Point1")), c.stored) << c.db;
        if (c.stored) {
            EXPECT_EQ(b.table.Value(0, QStringLiteral("Point1")).toInt(), 100);
        }
    }
    // More than 25 % above the target: red; at 1.25 x target: navy.
    Bench red(CalibrationMethod::ConstField);
    red.probe.Read(target * 1.3f);
    Access::LevelStep(red.run);
    EXPECT_EQ(red.run.Readouts().fieldMark, RunReadouts::Mark::Over);
    EXPECT_EQ(Access::Gen(red.run).GetLevel(), 99);  // -2.3 dB: one level down
    Bench navy(CalibrationMethod::ConstField);
    navy.probe.Read(target * 1.25f - 0.0001f);
    Access::LevelStep(navy.run);
    EXPECT_EQ(navy.run.Readouts().fieldMark, RunReadouts::Mark::Normal);
    // "*1.8" acts at once.
    navy.view.settings.fieldFactor = 1.0f;
    EXPECT_FLOAT_EQ(Access::Target(navy.run), 3.0f);
}

// A reply to a query sent before the new level settled describes the field
// before it: it is neither regulated on nor stored.
TEST(AutoRunSteps, AReadingAskedBeforeTheGeneratorSettledIsNotUsed) {
    const float target = 3 * 1.8f;
    Bench b(CalibrationMethod::ConstField);
    Access::TuneFrequency(b.run);
    CDataEP600& d = b.probe.data;
    d.QuerySent('T', testenv::Clock().now().toMSecsSinceEpoch());  // within the settling
    d.DecodeTotal(EncodeTotalReply(0.02f).mid(1));
    ASSERT_TRUE(d.IsFresh());
    EXPECT_TRUE(Access::LevelStep(b.run));
    EXPECT_FALSE(d.IsFresh());
    EXPECT_EQ(Access::Gen(b.run).GetLevel(), 100) << "no step on a stale reading";
    d.DecodeTotal(EncodeTotalReply(target).mid(1));  // a reply nobody asked for
    EXPECT_TRUE(Access::LevelStep(b.run));
    EXPECT_TRUE(b.table.IsNull(0, QStringLiteral("Point1")));
    b.probe.Read(target);  // asked after the settling
    EXPECT_TRUE(Access::LevelStep(b.run));
    EXPECT_EQ(b.table.Value(0, QStringLiteral("Point1")).toInt(), 100);
}

TEST(AutoRunSteps, ConstantFieldMeanAndConstantPowerSmallField) {
    Bench b(CalibrationMethod::ConstField);
    const float readings[] = {10, 10, 12, 12};
    const double expected[] = {10, 10, 11, 11.5};
    b.view.settings.limit = 10;
    b.view.settings.fieldFactor = 1.0f;
    for (int k = 1; k <= 4; ++k) {
        b.table.First();
        Access::Point(b.run) = k;
        b.probe.Read(readings[k - 1]);
        ASSERT_TRUE(Access::StoreReading(b.run));
        EXPECT_DOUBLE_EQ(b.table.Value(0, QStringLiteral("const")).toDouble(), expected[k - 1])
            << k;
    }
    // A restart whose row has no "const" yet: the reading starts the mean.
    b.table.MoveTo(1);
    Access::Point(b.run) = 3;
    b.probe.Read(7);
    Access::StoreReading(b.run);
    EXPECT_DOUBLE_EQ(b.table.Value(1, QStringLiteral("const")).toDouble(), 7);

    Bench p(CalibrationMethod::ConstPower);
    LogClass log;
    QTemporaryDir dir;
    log.SetFileName(dir.filePath(QStringLiteral("log2.txt")));
    appLog = &log;
    Access::Point(p.run) = 2;
    p.probe.Read(0.05f);
    EXPECT_FALSE(Access::StoreReading(p.run));
    appLog = nullptr;
    EXPECT_TRUE(p.table.IsNull(0, QStringLiteral("Point2")));
    QFile f(log.FileName());
    f.open(QIODevice::ReadOnly);
    EXPECT_TRUE(f.readAll().contains("[ERROR]"));
}

TEST(AutoRunSteps, FieldLogLineAndTimedPauseAtAStopPoint) {
    Bench b(CalibrationMethod::ConstField);
    LogClass log;
    QTemporaryDir dir;
    log.SetFileName(dir.filePath(QStringLiteral("log2.txt")));
    appLog = &log;
    b.view.settings.log = true;
    b.probe.Read(3 * 1.8f);
    EXPECT_TRUE(Access::LevelStep(b.run));
    appLog = nullptr;
    QFile f(log.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("[FIELD]80.0000,100.0000;Point1;5.4;0;0;0\r\n"));

    // A stop point that pauses: one second at a time, then the row is tuned.
    struct PauseStops : IStopPoints {
        int CheckStopPoint(int) override { return calls++ == 0 ? 2 : 0; }
        int GetPauseSeconds() override { return 3; }
        int calls = 0;
    } stops;
    CAutoCalRun run(b.table, b.view, b.probe, stops, b.link, b.op);
    b.table.First();
    testenv::Clock().sleeps.clear();
    Access::TuneFrequency(run);
    EXPECT_EQ(testenv::Clock().sleeps, (QList<int>{1000, 1000, 1000, 100}));  // then Apply's 100 ms
    EXPECT_EQ(testenv::Prompter().beeps, 1);
}

TEST(AutoRunSteps, ThePowerLimitKeepsOnlyAReadingTakenAtTheLimit) {
    // Level 36 at most; the step table would jump from 0 to 40.
    for (CalibrationMethod m : {CalibrationMethod::ConstPower, CalibrationMethod::ConstField}) {
        testenv::Prompter().Reset();
        Bench b(m);
        Access::Gen(b.run).SetMaxPower(-30);
        Access::Gen(b.run).SetLevel(0);
        b.probe.Read(0.17f);
        EXPECT_TRUE(Access::LevelStep(b.run));
        // The limit itself is tried before anybody is asked.
        EXPECT_TRUE(testenv::Prompter().shown.isEmpty());
        EXPECT_EQ(Access::Gen(b.run).GetLevel(), 36);
        EXPECT_TRUE(b.table.IsNull(0, QStringLiteral("Point1")));
        testenv::Prompter().Answer(MsgCancel);  // go on at the limit
        b.probe.Read(0.52f);
        EXPECT_TRUE(Access::LevelStep(b.run));
        ASSERT_EQ(testenv::Prompter().shown.size(), 1);
        // What is kept was read at the level kept beside it.
        if (m == CalibrationMethod::ConstPower) {
            EXPECT_FLOAT_EQ(b.table.Value(0, QStringLiteral("Point1")).toFloat(), 0.52f);
            EXPECT_EQ(b.table.Value(0, QStringLiteral("const")).toInt(), 36);
        } else {
            EXPECT_EQ(b.table.Value(0, QStringLiteral("Point1")).toInt(), 36);
            EXPECT_FLOAT_EQ(b.table.Value(0, QStringLiteral("const")).toFloat(), 0.52f);
        }
    }
    // Too strong at level 0: kept at 0, never at the maximum.
    testenv::Prompter().Reset();
    Bench strong(CalibrationMethod::ConstField);
    Access::Gen(strong.run).SetLevel(0);
    testenv::Prompter().Answer(MsgCancel);
    strong.probe.Read(30.0f);
    EXPECT_TRUE(Access::LevelStep(strong.run));
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_EQ(strong.table.Value(0, QStringLiteral("Point1")).toInt(), 0);
}

TEST(AutoRunSteps, ACancelledReadingTooSmallToStoreMovesToTheNextRow) {
    Bench b(CalibrationMethod::ConstPower);
    Access::Gen(b.run).SetMaxPower(-30);  // level 36 at most
    Access::Gen(b.run).SetLevel(30);
    b.probe.Read(0.05f);  // far too weak: up to the maximum first
    EXPECT_TRUE(Access::LevelStep(b.run));
    EXPECT_EQ(Access::Gen(b.run).GetLevel(), 36);
    testenv::Prompter().Answer(MsgCancel);
    b.probe.Read(0.05f);  // still far too weak at the maximum
    EXPECT_TRUE(Access::LevelStep(b.run));
    EXPECT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_TRUE(b.table.IsNull(0, QStringLiteral("Point1")));
    EXPECT_EQ(b.table.RecNo(), 1);  // on to the next row, not the same question again
}

TEST(AutoRunHeadless, SixteenPointsOverTheWholeBand) {
    CSimStand stand;
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings.points = 16;
    o.settings.end = 1000;
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(table.RecordCount(), 255);
    EXPECT_EQ(r.readingsPerPoint.size(), 16);
    for (int k = 1; k < 16; ++k) EXPECT_GE(r.readingsPerPoint[k], 255) << k;
    int noGroup = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        EXPECT_FALSE(table.IsNull(row, PointField(16)));
        if (table.Value(row, QStringLiteral("best")).toInt() == 0) ++noGroup;
    }
    EXPECT_GT(noGroup, 0);  // the wide band of the default stand
    EXPECT_LT(noGroup, table.RecordCount() / 4);
}

TEST(AutoRunHeadless, TheMeterRecordsForwardPowerAtEveryReadingAndAtTheEvaluatedLevel) {
    CSimStand stand;
    CDataSet table(AutoTableFields());
    QTemporaryDir dir;
    HeadlessOptions o;
    o.settings.method = CalibrationMethod::ConstField;
    o.settings.points = 4;
    o.settings.start = 150;
    o.settings.end = 175;  // through the simulated amplifier's compression band
    o.powerMeter = true;
    o.journalDir = dir.path();
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    ASSERT_TRUE(HasForwardPower(table));
    for (int row = 0; row < table.RecordCount(); ++row) {
        const double mhz = table.Value(row, QStringLiteral("frequency")).toDouble();
        for (int k = 1; k <= 4; ++k) {
            // Each reading: what the amplifier delivered at that point's level.
            const double level = table.Value(row, PointField(k)).toDouble();
            const double fwd = stand.AmplifierOutputDbm(LevelToDbm(level), mhz);
            EXPECT_NEAR(table.Value(row, ForwardField(k)).toDouble(), fwd, 0.01) << mhz << " " << k;
            EXPECT_NEAR(table.Value(row, ReflectedField(k)).toDouble(),
                        fwd - stand.ReturnLossDb(mhz), 0.01);
        }
        // At the evaluated level: within what the nearest point's shift
        // misses where the amplifier compresses.
        const int level = table.Value(row, QStringLiteral("level")).toInt();
        const double atLevel = stand.AmplifierOutputDbm(LevelToDbm(level), mhz);
        const double fwd = table.Value(row, QStringLiteral("fwd")).toDouble();
        EXPECT_NEAR(fwd, atLevel, 0.6) << mhz;
        EXPECT_NEAR(table.Value(row, QStringLiteral("ref")).toDouble(),
                    fwd - stand.ReturnLossDb(mhz), 1e-3);  // the meter gives 4 decimals
    }
    // The journal holds both powers with every reading; the export adds
    // their columns.
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(r.journal, &j, &error)) << error.toStdString();
    int readings = 0;
    for (const QJsonObject& rec : j.records)
        if (rec.value(QStringLiteral("e")).toString() == QLatin1String("reading")) {
            ++readings;
            EXPECT_TRUE(rec.value(QStringLiteral("fwd")).isDouble());
            EXPECT_TRUE(rec.value(QStringLiteral("ref")).isDouble());
        }
    EXPECT_EQ(readings, 4 * table.RecordCount());
    EXPECT_TRUE(AutoTableCsv(table, 4).startsWith(
        "frequency,const,Point1,Point2,Point3,Point4,level,best,Fwd1,Ref1,"));
    // The journal rebuilds the same powers into a restored table.
    CDataSet restored(AutoTableFields());
    RebuiltCalibration rebuilt;
    ASSERT_TRUE(RebuildCalibration(j, restored, &rebuilt, &error)) << error.toStdString();
    for (int row = 0; row < table.RecordCount(); ++row)
        for (int k = 1; k <= 4; ++k) {
            EXPECT_DOUBLE_EQ(restored.Value(row, ForwardField(k)).toDouble(),
                             table.Value(row, ForwardField(k)).toDouble());
            EXPECT_DOUBLE_EQ(restored.Value(row, ReflectedField(k)).toDouble(),
                             table.Value(row, ReflectedField(k)).toDouble());
        }
}

TEST(AutoRunHeadless, ZuvaCliCalibrate) {
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(ZUVA_CLI_PATH),
            {"calibrate", "--simulate", "--method", "field", "--points", "4", "--start", "80",
             "--end", "90", "--out", dir.filePath(QStringLiteral("out.csv"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("point 4: "))) << out.toStdString();
    QFile f(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(),
              QStringLiteral("frequency,const,Point1,Point2,Point3,Point4,level,best"));
    EXPECT_EQ(lines.size(), 1 + 13);  // 80 .. 90 MHz at 1 %
}

// ------------------------------------------------- the run through the page

class AutoRunPage : public AppFixture {
protected:
    void SetUp() override {
        stand_ = stand.Install();  // the stand's own generator and probe port
        AppFixture::SetUp();
        QObject::connect(fmAutoCal->run.get(), &CAutoCalRun::pointRequested,
                         [this](int k) { stand.SetProbePosition(k); });
        pages::Generator::SwitchOn(true);
        pages::Probe::SwitchOn(true);
        fmMain->acAutoCal->trigger();
        pages::AutoCal::SetEnd(84);  // 80 .. 84 MHz: 6 rows
        pages::AutoCal::SetPeriodIndex(0);
        pages::AutoCal::SetLastPower(true);
    }
    void TearDown() override {
        AppFixture::TearDown();
        CSimStand::Uninstall();
    }
    // Runs the page's timers by hand in machine time until the run stops
    // wanting ticks.
    void Drive(int maxTicks = 20000) {
        for (int i = 0; i < maxTicks && pages::AutoCal::Stepping(); ++i) {
            if (fmFieldProbe->timerTotal->isActive()) fmFieldProbe->timerTotalTimer();
            for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();  // the reply arrives
            pages::AutoCal::Step();
        }
    }
    void AnswerPoints(int n) {
        testenv::Prompter().Answer(MsgYes);  // start
        testenv::Prompter().Answer(MsgYes);  // point 1
        for (int k = 2; k <= n; ++k) testenv::Prompter().Answer(MsgOk);
    }
    QStringList Texts() {
        QStringList t;
        for (const auto& s : testenv::Prompter().shown) t << s.text;
        return t;
    }
    static StandParameters Prompt() {
        StandParameters p;
        p.probeDelayMs = 0;  // each reply before the next step
        return p;
    }
    CSimStand stand{Prompt()};
};

TEST_F(AutoRunPage, ConstantPowerRunOverFourPoints) {
    AnswerPoints(4);
    pages::AutoCal::Start();
    EXPECT_TRUE(fmAutoCal->IsRunning());
    EXPECT_FALSE(pages::AutoCal::StartEnabled());
    EXPECT_FALSE(pages::AutoCal::ResultShown());
    // The measurement time acts on the probe's poll at once, during the run too.
    pages::AutoCal::SetPeriodIndex(1);
    EXPECT_EQ(fmFieldProbe->Probe.PollPeriod(), 300);
    pages::AutoCal::SetPeriodIndex(0);
    Drive();
    const QStringList texts = Texts();
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[1], QStringLiteral("Установите датчик в поле №1"));
    EXPECT_EQ(testenv::Prompter().shown[1].buttons, MsgYes | MsgCancel);
    EXPECT_EQ(texts[4], QStringLiteral("Установите датчик в поле №4"));
    EXPECT_EQ(testenv::Prompter().shown[4].buttons, MsgOk);
    EXPECT_EQ(stand.ProbePosition(), 4);
    CDataSet* t = fmAutoCal->mdAutoTable;
    ASSERT_EQ(t->RecordCount(), 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_FALSE(t->IsNull(r, QStringLiteral("level"))) << r;
        EXPECT_FALSE(t->IsNull(r, PointField(4))) << r;
        EXPECT_NEAR(t->Value(r, PointField(1)).toDouble(), 5.4, 5.4 * 0.03);
    }
    EXPECT_FALSE(fmAutoCal->IsRunning());
    EXPECT_TRUE(pages::AutoCal::StartEnabled());
    EXPECT_TRUE(pages::AutoCal::ResultVisibleOnPage());
    EXPECT_EQ(pages::AutoCal::AnimationFrame(), 0);
    EXPECT_FALSE(fmFieldProbe->timerTotal->isActive());
}

TEST_F(AutoRunPage, ConstantFieldRunKeepsTheMeanInConst) {
    pages::AutoCal::SetMethod(0);
    AnswerPoints(4);
    pages::AutoCal::Start();
    Drive();
    CDataSet* t = fmAutoCal->mdAutoTable;
    for (int r = 0; r < t->RecordCount(); ++r) {
        EXPECT_NEAR(t->Value(r, QStringLiteral("const")).toDouble(), 5.4, 0.2) << r;
        const double level = t->Value(r, PointField(2)).toDouble();
        EXPECT_EQ(level, std::floor(level));
        EXPECT_GT(t->Value(r, QStringLiteral("best")).toInt(), 0);
    }
}

TEST_F(AutoRunPage, StopPointFiresOnce) {
    pages::Amplifier::ArmStopPoint(82);
    AnswerPoints(2);
    testenv::Prompter().Answer(MsgOk);  // the stop point
    pages::AutoCal::SetPointsIndex(1);  // 5 points
    for (int k = 3; k <= 5; ++k) testenv::Prompter().Answer(MsgOk);
    pages::AutoCal::Start();
    Drive();
    const QStringList texts = Texts();
    EXPECT_EQ(
        texts.count(QStringLiteral("Внимание!\n\nОстановка по установленной частоте 82.424МГц.")),
        1)
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(pages::Amplifier::StopPointArmed(1));
}

TEST_F(AutoRunPage, PowerLimitCancelStoresAtTheMaximumAndGoesOn) {
    pages::Generator::SetMaxPower(-23);  // level 61 at most: far too weak
    pages::AutoCal::SetEnd(80.8);
    testenv::Prompter().Answer(MsgYes);                                 // start
    testenv::Prompter().Answer(MsgYes);                                 // point 1
    for (int i = 0; i < 2; ++i) testenv::Prompter().Answer(MsgCancel);  // both rows too weak
    for (int k = 2; k <= 4; ++k) testenv::Prompter().Answer(MsgOk);
    pages::AutoCal::Start();
    Drive();
    const QStringList texts = Texts();
    EXPECT_EQ(
        texts.count(QStringLiteral("Достигнут придел по мощности.\n Остановить калибровку поля?")),
        2)
        << texts.join(QLatin1Char('|')).toStdString();
    CDataSet* t = fmAutoCal->mdAutoTable;
    EXPECT_EQ(t->Value(0, QStringLiteral("const")).toInt(), 61);
    EXPECT_LT(t->Value(0, PointField(1)).toDouble(), 2.0);
    EXPECT_GE(t->Value(0, PointField(1)).toDouble(), 0.1);
    EXPECT_FALSE(t->IsNull(1, PointField(4)));  // the run went on to the end
}

TEST_F(AutoRunPage, StopLeavesTheTableUnevaluatedAndRecalcMeasuresAgain) {
    AnswerPoints(1);
    pages::AutoCal::Start();
    for (int i = 0; i < 8; ++i) {  // a few steps into the first row
        if (fmFieldProbe->timerTotal->isActive()) fmFieldProbe->timerTotalTimer();
        QCoreApplication::processEvents();
        pages::AutoCal::Step();
    }
    testenv::Prompter().Answer(MsgYes);
    fmAutoCal->sbStopClick();
    EXPECT_FALSE(pages::AutoCal::Stepping());
    EXPECT_TRUE(fmAutoCal->mdAutoTable->IsNull(0, QStringLiteral("level")));

    // "Пересчет" on the frequency column does nothing after the question.
    pages::AutoCal::Grid()->setCurrentIndex(fmAutoCal->autoModel->index(2, 0));
    testenv::Prompter().Answer(MsgYes);
    fmAutoCal->sbRecalcClick();
    EXPECT_FALSE(pages::AutoCal::Stepping());

    // On the "Точка 3" cell of row 2: points 3 and 4 from there, then the evaluation.
    pages::AutoCal::Grid()->setCurrentIndex(
        fmAutoCal->autoModel->index(2, fmAutoCal->autoModel->ColumnOf(PointField(3))));
    testenv::Prompter().Answer(MsgYes);
    testenv::Prompter().Answer(MsgOk);  // point 4
    fmAutoCal->sbRecalcClick();
    Drive();
    CDataSet* t = fmAutoCal->mdAutoTable;
    EXPECT_TRUE(t->IsNull(0, PointField(3)));   // before the chosen row
    EXPECT_FALSE(t->IsNull(2, PointField(3)));  // re-measured
    EXPECT_FALSE(t->IsNull(0, PointField(4)));  // the next point from the first row
    EXPECT_FALSE(t->IsNull(0, QStringLiteral("level")));

    // Two journals: the stopped run, and the recalculation, which starts
    // from the table as it stood and rebuilds into what the page shows.
    const QList<Journal> journals = ListJournals(JournalDir(), true);
    ASSERT_EQ(journals.size(), 2);
    EXPECT_EQ(journals[0].endResult, QStringLiteral("stopped"));
    const Journal& recalc = journals[1];
    EXPECT_EQ(recalc.header.value(QStringLiteral("origin")).toString(), QStringLiteral("recalc"));
    EXPECT_EQ(recalc.header.value(QStringLiteral("from"))
                  .toObject()
                  .value(QStringLiteral("point"))
                  .toInt(),
              3);
    EXPECT_EQ(recalc.endResult, QStringLiteral("complete"));
    CDataSet back(AutoTableFields());
    RebuiltCalibration r;
    QString error;
    ASSERT_TRUE(RebuildCalibration(recalc, back, &r, &error)) << error.toStdString();
    EXPECT_EQ(AutoTableCsv(back, 4).toStdString(), AutoTableCsv(*t, 4).toStdString());
}

// The operator evaluates the table again at 10 dB after the run and changes
// a level by hand: the journal keeps both, and the report gives the table as
// the operator left it, not an evaluation of its own.
TEST_F(AutoRunPage, TheReportGivesTheTableAsTheOperatorLeftIt) {
    pages::AutoCal::SetMethod(0);  // constant field: a level per point
    pages::AutoCal::SetPolarization(QStringLiteral("vertical"));
    AnswerPoints(4);
    pages::AutoCal::Start();
    Drive();
    ASSERT_FALSE(pages::AutoCal::Running());
    pages::AutoCal::Evaluate(10);
    pages::AutoCal::EditCell(2, QStringLiteral("level"), QStringLiteral("77"));
    const CDataSet& t = pages::AutoCal::Table();
    ASSERT_EQ(t.Value(2, QStringLiteral("level")).toInt(), 77);

    const QList<Journal> journals = ListJournals(JournalDir(), true);
    ASSERT_EQ(journals.size(), 1);
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(journals[0].path, &j, &error)) << error.toStdString();
    CDataSet back(AutoTableFields());
    RebuiltCalibration r;
    ASSERT_TRUE(RebuildCalibration(j, back, &r, &error)) << error.toStdString();
    EXPECT_EQ(AutoTableCsv(back, 4).toStdString(), AutoTableCsv(t, 4).toStdString());
    EXPECT_EQ(r.windowDb, 10);
    EXPECT_TRUE(r.byOperator);
    EXPECT_EQ(r.editedRows, QList<int>{2});

    zuva::Report report;
    ASSERT_TRUE(CalibrationReport(j, LabDetails{}, &report, &error)) << error.toStdString();
    EXPECT_TRUE(report.html.contains(QStringLiteral("окно 10 дБ"))) << report.html.toStdString();
    EXPECT_TRUE(report.html.contains(QStringLiteral("пересчитано оператором")));
    EXPECT_TRUE(report.html.contains(QStringLiteral("вертикальная")));
    const QList<QStringList> rows = reporttext::Rows(report.html, 9);
    ASSERT_EQ(rows.size(), t.RecordCount());
    for (int row = 0; row < t.RecordCount(); ++row) {
        // frequency, group, spread, margin, level, dBm, best point, verdict, mark
        const QStringList& cells = rows[row];
        EXPECT_EQ(cells[0],
                  QString::number(t.Value(row, QStringLiteral("frequency")).toDouble(), 'f', 3));
        const bool grouped = t.Value(row, QStringLiteral("best")).toInt() != 0;
        const int level = t.Value(row, QStringLiteral("level")).toInt();
        if (grouped || row == 2) {
            EXPECT_EQ(cells[4], QString::number(level)) << row;
            EXPECT_EQ(cells[5], QString::number(LevelToDbm(level), 'f', 1)) << row;
        } else {
            EXPECT_TRUE(cells[4].isEmpty()) << row;
        }
        EXPECT_EQ(cells[8], row == 2 ? QStringLiteral("вручную") : QString()) << row;
    }
}
