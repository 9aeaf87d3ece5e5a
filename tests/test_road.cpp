// The whole road of a test lab's day on the simulated stand, with the stand
// in its own process reached through the real transports (TCP SCPI and a
// pseudo-terminal), and the program's forms driven through their handlers.
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "platform/propstorage.h"
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"
#include "instruments/serialport.h"
#include "support/appfixture.h"
#include "support/standsim.h"
#include "tables/datasetmodel.h"
#include "tables/fmanualecal.h"
#include "support/pages.h"
#include "support/standprompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace zuva;

// Fixture that runs the stand simulator as a separate process and starts the program against it,
// so each test talks to the stand over TCP SCPI and a pseudo-terminal.
class Road : public AppFixture {
protected:
    // The simulator is started with a probe delay of 2; if it fails to start, the ASSERT returns
    // from SetUp before Start, so the program is never started.
    void SetUp() override {
        StandSimAddress at;
        ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH),
                                  {QStringLiteral("--probe-delay"), QStringLiteral("2")}, &at));
        generatorResource = at.generator;
        probePath = at.probePort;
        Start();
    }
    // The program is stopped before the simulator is killed; the wait for the process to exit is
    // capped at 3000 ms.
    void TearDown() override {
        Stop();
        sim.kill();
        sim.waitForFinished(3000);
    }
    // The program starts (as `zuva --generator ... --probe-port ...`).
    void Start() {
        // These are set before AppFixture::SetUp runs, so each Start, including one after a Stop,
        // connects to the same simulator.
        stand_.generatorResource = generatorResource;
        stand_.probePort = probePath;
        realSerialPort_ = true;  // the real QSerialPort on the stand's pty
        closed_ = false;
        AppFixture::SetUp();
        // From here on, dialogs are answered by the road prompter; Stop puts back the default
        // prompter before tearing down.
        SetPrompter(&road);
        pages::Generator::SwitchOn(true);
        pages::Probe::SwitchOn(true);
    }
    void Stop() {
        // The default prompter is restored before teardown, so nothing asked while closing reaches
        // the road prompter.
        SetPrompter(&testenv::Prompter());
        AppFixture::TearDown();
    }
    // One probe query answered, as within the wait after the write on the stand.
    // The stand takes the generator's commands and the probe's queries on two
    // links; in machine time the query could overtake the last command, so
    // the test waits for the generator first (*OPC?), as real time would.
    static void PollProbe() {
        ApplicationStand()->Generator().Query("*OPC?\n");
        // Calls the probe timer's handler directly, so a query goes out now instead of waiting for
        // the timer.
        fmFieldProbe->timerTotalTimer();
        QElapsedTimer waited;
        waited.start();
        // Events are processed in 5 ms slices for at most 300 ms; if no fresh reading arrives, the
        // method returns anyway and the caller goes on.
        while (!fmFieldProbe->DataEP600.IsFresh() && waited.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void DriveCalibration(int maxTicks = 5000) {
        // Stops after maxTicks steps or as soon as the calibration page stops stepping; the probe
        // is polled only while its timer is active.
        for (int i = 0; i < maxTicks && pages::AutoCal::Stepping(); ++i) {
            if (fmFieldProbe->timerTotal->isActive()) PollProbe();
            pages::AutoCal::Step();
        }
    }
    // Calibrates from 80 to 83 with the first period and the last-power option, then drives the
    // run to its end.
    void Calibrate() {
        fmMain->acAutoCal->trigger();
        pages::AutoCal::SetStart(80);
        pages::AutoCal::SetEnd(83);
        pages::AutoCal::SetPeriodIndex(0);
        pages::AutoCal::SetLastPower(true);
        fmAutoCal->sbStartClick();
        DriveCalibration();
    }
    // Opens the manual calibration, runs N4Click and miIncrementClick, writes a note, and saves.
    // fileToSave makes the prompter's save dialog return the given path.
    void ImportAndSave(const QString& path) {
        fmMain->acManualeCal->trigger();
        fmManualeCal->N4Click();
        fmManualeCal->miIncrementClick();
        pages::Manual::SetNote(QStringLiteral("Камера 1"));
        road.fileToSave = path;
        fmManualeCal->dtSaveClick();
    }
    QProcess sim;
    QString generatorResource;
    QString probePath;
    // Moves the stand's probe over the generator's socket when asked to;
    // goes on at the power limit.
    StandPrompter road = [] {
        StandPrompter p;
        p.placeProbe = [](int k) {
            ApplicationStand()->Generator().Send("SIM:PROBE:POS " + QByteArray::number(k) + "\n");
        };
        p.answers[Question::StopOnPowerLimit] = MsgCancel;
        return p;
    }();
    // Holds the saved files; it is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(Road, AWholeDayOnTheStand) {
    // A connectStatus of 0 is the connected state; after a dropped link the last test sees -1.
    ASSERT_EQ(fmGenerator->connectStatus(), 0);
    ASSERT_TRUE(fmFieldProbe->PortOpen());

    Calibrate();
    CDataSet* a = fmAutoCal->mdAutoTable;
    ASSERT_EQ(a->RecordCount(), 5);
    EXPECT_TRUE(road.texts.contains(QStringLiteral("Установите датчик в поле №4")));
    // Each row's fields are gathered only to print them if the best check fails.
    for (int r = 0; r < a->RecordCount(); ++r) {
        QStringList row;
        for (const char* f :
             {"frequency", "const", "Point1", "Point2", "Point3", "Point4", "level", "best"})
            row << a->Value(r, QString::fromLatin1(f)).toString();
        EXPECT_FALSE(a->IsNull(r, QStringLiteral("level"))) << r;
        EXPECT_GT(a->Value(r, QStringLiteral("best")).toInt(), 0) << row.join(' ').toStdString();
    }

    const QString path = dir.filePath(QStringLiteral("day.zvs"));
    ImportAndSave(path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(fmManualeCal->mdManualTable->RecordCount(), 5);

    // The saved file is opened in the test section through the prompter's fileToOpen, then run
    // with modulation 1 and the output switched off between rows, for at most 100 steps.
    fmMain->acTest->trigger();
    road.fileToOpen = path;
    fmTest43->btOpenClick();
    ASSERT_EQ(fmTest43->mdTestTable->RecordCount(), 5);
    pages::Test::SetModulation(1);
    pages::Test::OutputOffBetweenRows(true);
    fmTest43->sbStartClick();
    for (int i = 0; i < 100 && pages::Test::Stepping(); ++i) pages::Test::Step();
    EXPECT_TRUE(pages::Test::StartEnabled());
    EXPECT_TRUE(pages::GeneratorLog().contains(QStringLiteral("Modulation ON")));

    // The saturation loop interleaves row steps, probe polls and watch ticks for at most 200
    // passes, until neither stepping nor watching is left.
    fmMain->acSaturationTest->trigger();
    fmSaturation->acLoadExecute();
    ASSERT_EQ(fmSaturation->mdSaturationTable->RecordCount(), 5);
    fmSaturation->acStartExecute();
    for (int i = 0; i < 200 && (pages::Saturation::RowStepping() || pages::Saturation::Watching());
         ++i) {
        if (pages::Saturation::RowStepping()) pages::Saturation::StepRow();
        if (fmFieldProbe->timerTotal->isActive()) PollProbe();
        pages::Saturation::Watch();
    }
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE(fmSaturation->mdSaturationTable->IsNull(r, QStringLiteral("Saturation"))) << r;

    // The program closes: the sections it used are stored, the log has its start line.
    const QString logPath = appLog->FileName();
    // Stopping writes the stored sections, which are checked next.
    Stop();
    EXPECT_TRUE(
        SettingsStore::ReadSection(QStringLiteral("ManualeTable"))
            .contains(
                QStringLiteral("GroupChart.GroupParams.GroupFile.fileManualeTable.<P>.Text=\"%1\"")
                    .arg(path)));
    EXPECT_FALSE(SettingsStore::ReadSection(QStringLiteral("TestTable")).isEmpty());
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(FromCp1251(log.readAll()).contains(QStringLiteral("[INFO]Start program: ")));
    // Restarts the program so that TearDown's Stop has a running program to close.
    Start();  // for TearDown
}

TEST_F(Road, ARestartInTheMiddleLosesNothing) {
    Calibrate();
    const QString path = dir.filePath(QStringLiteral("restart.zvs"));
    ImportAndSave(path);
    // Settings are only checked after the restart, so the calibration section is left first to get
    // them written.
    fmMain->acSaturationTest->trigger();  // leave the calibration section: its settings are written
    Stop();
    Start();
    fmMain->acManualeCal->trigger();
    EXPECT_EQ(pages::Manual::FileShown(), path);
    fmMain->acAutoCal->trigger();
    EXPECT_EQ(pages::AutoCal::EndShown(), 83);
    fmMain->acTest->trigger();
    road.fileToOpen = path;
    fmTest43->btOpenClick();
    EXPECT_EQ(fmTest43->mdTestTable->RecordCount(), 5);
    EXPECT_EQ(pages::Test::Note(), QStringLiteral("Камера 1"));
}

// A short calibration run is started with only 20 ticks, then the probe is muted on the stand, so
// readings stop arriving while the run is still going.
TEST_F(Road, TheProbeFallsSilentAndStopStillEndsTheRun) {
    fmMain->acAutoCal->trigger();
    pages::AutoCal::SetEnd(83);
    pages::AutoCal::SetPeriodIndex(0);
    fmAutoCal->sbStartClick();
    DriveCalibration(20);
    Generator().Send("SIM:PROBE:MUTE 1\n");
    QCoreApplication::processEvents();
    // Counts the rows whose Point1 is filled, as a baseline before the silent stretch.
    const int stored = [] {
        int n = 0;
        for (int r = 0; r < fmAutoCal->mdAutoTable->RecordCount(); ++r)
            if (!fmAutoCal->mdAutoTable->IsNull(r, QStringLiteral("Point1"))) ++n;
        return n;
    }();
    DriveCalibration(40);  // waits: no fresh reading, nothing stored
    int after = 0;
    for (int r = 0; r < fmAutoCal->mdAutoTable->RecordCount(); ++r)
        if (!fmAutoCal->mdAutoTable->IsNull(r, QStringLiteral("Point1"))) ++after;
    // One extra row is allowed for a reply that was already in flight when the mute arrived.
    EXPECT_LE(after, stored + 1);  // at most a reply that was already on its way
    EXPECT_TRUE(pages::AutoCal::Stepping());
    fmAutoCal->sbStopClick();
    EXPECT_FALSE(pages::AutoCal::Stepping());
    EXPECT_TRUE(pages::AutoCal::StartEnabled());
    // The probe is unmuted at the end so the simulator is left as it was found.
    Generator().Send("SIM:PROBE:MUTE 0\n");
}

TEST_F(Road, TheGeneratorLinkDropsAndAReconnectWorks) {
    // The stand drops the generator session; the 50 ms wait lets the program see the drop before
    // the next commands.
    Generator().Send("SIM:DROP\n");
    QTest::qWait(50);
    // Commands are lost without a report; the program goes on.
    fmGenerator->btStatClick();
    fmGenerator->btFreqSettClick();
    // The session is closed: the switch says so.
    EXPECT_EQ(fmGenerator->connectStatus(), -1);
    EXPECT_FALSE(pages::Generator::IsOn());
    // Switching off and on again opens a new session.
    pages::Generator::SwitchOn(false);
    pages::Generator::SwitchOn(true);
    ASSERT_EQ(fmGenerator->connectStatus(), 0);
    pages::Generator::SetFrequency(123.5);
    fmGenerator->btFreqSettClick();
    // The frequency page takes MHz and the log shows Hz: 123.5 becomes 123500000.
    EXPECT_TRUE(pages::GeneratorLog().endsWith(QStringLiteral("Freq: 123500000")));
}

TEST_F(Road, AFolderThatRefusesTheSaveKeepsTheOldFile) {
    Calibrate();
    QTemporaryDir fsDir;
    const QString mnt = fsDir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(mnt);
    // Mounting needs root. A 4 KiB tmpfs is used; if it cannot be mounted, the test is skipped
    // after the calibration has already run.
    const bool mounted =
        ::geteuid() == 0 && QProcess::execute(QStringLiteral("mount"),
                                              {"-t", "tmpfs", "-o", "size=4k", "tmpfs", mnt}) == 0;
    if (!mounted) GTEST_SKIP() << "no small file system can be mounted here";
    const QString path = QDir(mnt).filePath(QStringLiteral("day.zvs"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old calibration");
    old.close();
    // The remount makes the existing file unwritable, so the save must fail and leave "old
    // calibration" in place.
    QProcess::execute(QStringLiteral("mount"),
                      {"-o", "remount,ro", mnt});  // the folder becomes read-only
    ImportAndSave(path);
    EXPECT_TRUE(road.texts.last().startsWith(QStringLiteral("Файл не сохранен")));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("old calibration"));
    back.close();
    // The tmpfs is unmounted at the end of the test.
    QProcess::execute(QStringLiteral("umount"), {mnt});
}
