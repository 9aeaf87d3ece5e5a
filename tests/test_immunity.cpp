/*
 * Tests of the immunity test run, the saturation check, and their headless forms. The saturation
 * functions (dB, band and verdict) are checked with worked numbers. The page tests install a
 * CSimStand before the program starts, step the run's timers and the probe poll by hand through
 * pages:: helpers, and read back the generator's received commands and the prompts shown. The CLI
 * tests run the zuva-cli executable as a process and parse its CSV output. The model tests compare
 * verdicts and forward-power leveling with what the stand's amplifier model computes directly.
 */
#include "calibration/autocalrun.h"
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "gridtools/dbgrideh.h"
#include <QCoreApplication>
#include <QGroupBox>
#include "widgets/onoffswitch.h"
#include "immunity/fsaturation.h"
#include "immunity/headlessimmunity.h"
#include "immunity/ftest43.h"
#include "calibration/headlessrun.h"
#include "calibration/autotable.h"
#include "immunity/saturation.h"
#include "instruments/generatorvkg.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/simstand.h"
#include "platform/journal.h"
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "tables/cfiledata.h"
#include "tables/datasetmodel.h"
#include "tables/fmanualecal.h"
#include "tables/manualtable.h"
#include "tables/powerfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QProcess>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace zuva;

// For both step sizes here, SaturationLevelDrop gives the largest level count whose drop stays
// within 5 dB: 20 × 0.25 = 5.0, and 18 × 0.2745 ≈ 4.94, where 19 would give 5.22.
// SaturationBandFor spans from that drop less 2 dB up to the drop.
TEST(SaturationVerdict, ExamplesOfTheBand) {
    // Where a level is 0.25 dB: 20 levels down, 5.0 dB, judged in 3.0..5.0.
    EXPECT_EQ(SaturationLevelDrop(0.25), 20);
    const SaturationBand quarter = SaturationBandFor(20 * 0.25);
    EXPECT_DOUBLE_EQ(quarter.low, 3.0);
    EXPECT_DOUBLE_EQ(quarter.high, 5.0);
    struct Case {
        float calc, test;
        double db;
        int mark;
    };
    // SaturationDb is 20·log10(calc/test). 10/5 gives 6.02, above the band (mark 1); 7/5 gives
    // 2.92, below it (mark 2); 8/5 gives 4.08, inside it (mark 0).
    const Case cases[] = {{10, 5, 6.02, 1}, {7, 5, 2.92, 2}, {8, 5, 4.08, 0}};
    for (const Case& c : cases) {
        const float db = SaturationDb(c.calc, c.test);
        EXPECT_NEAR(db, c.db, 0.005);
        EXPECT_EQ(SaturationMark(db, quarter, 0), c.mark);
    }
    EXPECT_EQ(SaturationMark(4.0f, quarter, 2),
              2);  // an earlier run's verdict stays inside the band
    EXPECT_EQ(SaturationMark(3.0f, quarter, 0), 0);  // the band's ends are in it
    EXPECT_EQ(SaturationMark(5.0f, quarter, 0), 0);

    // The generator's own figure: 18 levels, 4.94 dB, judged in 2.94..4.94.
    EXPECT_EQ(SaturationLevelDrop(kVkgDbPerLevel), 18);
    const SaturationBand own = SaturationBandFor(18 * kVkgDbPerLevel);
    EXPECT_NEAR(own.high, 4.941, 0.001);
    EXPECT_NEAR(own.low, 2.941, 0.001);
    // A linear amplifier's drop (the drive's own) is in the band; 2.2 dB
    // short of it is compression.
    EXPECT_EQ(SaturationMark(4.94f, own, 0), 0);
    EXPECT_EQ(SaturationMark(5.49f, own, 0), 1);
    EXPECT_EQ(SaturationMark(2.74f, own, 0), 2);
}

// When a field reading is zero, the ratio has no logarithm, so fixed limits are stored instead. A
// zero calculated field gives kSaturationFloorDb and mark 2. A zero test field alone gives
// kSaturationCeilingDb and mark 1.
TEST(SaturationVerdict, AZeroFieldStillGetsAVerdict) {
    struct Case {
        float calc, test;
        double db;
        int mark;
    };
    const Case cases[] = {{0, 5, kSaturationFloorDb, 2},
                          {0, 0, kSaturationFloorDb, 2},
                          {5, 0, kSaturationCeilingDb, 1}};
    for (const Case& c : cases) {
        CDataSet t(SaturationTableFields());
        t.Append();
        t.SetFieldValue(QStringLiteral("frequency"), 100.0);
        t.SetFieldValue(QStringLiteral("IS_SEL"), 0);
        t.Post();
        // Row 0's two readings are stored in turn; the returns 0 and then 1 are checked before
        // Saturation and IS_SEL are read.
        ASSERT_EQ(StoreSaturationReading(t, 0, 1, c.calc, 5.0), 0);
        ASSERT_EQ(StoreSaturationReading(t, 0, 0, c.test, 5.0), 1);
        EXPECT_EQ(t.Value(0, QStringLiteral("Saturation")).toDouble(), c.db)
            << c.calc << "/" << c.test;
        EXPECT_EQ(t.Value(0, QStringLiteral("IS_SEL")).toInt(), c.mark) << c.calc << "/" << c.test;
    }
}

namespace {

// A stand whose probe answers at once, installed before the program starts.
class StandFixture : public AppFixture {
protected:
    // probeDelayMs of 0 makes probe readings available without waiting.
    static StandParameters Params() {
        StandParameters p;
        p.probeDelayMs = 0;
        return p;
    }
    void SetUp() override {
        // stand_ is set from the installed stand before AppFixture::SetUp starts the program;
        // Uninstall runs only after the program is torn down.
        stand_ = stand.Install();
        AppFixture::SetUp();
        pages::Generator::SwitchOn(true);
        pages::Probe::SwitchOn(true);
        // Cleared after both instruments are switched on, so only each test's own commands are
        // counted.
        stand.Generator()->received.clear();
    }
    void TearDown() override {
        AppFixture::TearDown();
        CSimStand::Uninstall();
    }
    // Keeps, in order, the generator lines that begin with head. The heads used end with a space,
    // so "AM " does not catch "AM:STAT" lines.
    QStringList Received(const QString& head) {
        QStringList out;
        for (const QString& l : stand.Generator()->received)
            if (l.startsWith(head)) out << l;
        return out;
    }
    // Built with the fixture, before SetUp calls Install.
    CSimStand stand{Params()};
};

// Writes a .zvs with start 80, end 100, default level 3, step 1 and the given rows, and returns
// its path. The name is always cal.zvs in dir, so a later call overwrites it.
QString saveFile(const QTemporaryDir& dir, const QList<ZUVS_DATA>& rows) {
    CFileData f;
    f.SetFileName(dir.filePath(QStringLiteral("cal.zvs")));
    f.SetStartFreq(80);
    f.SetEndFreq(100);
    f.SetDefLevel(3);
    f.SetStep(1);
    f.SetTypeStep(true);
    for (const ZUVS_DATA& r : rows) f.AddRow(r);
    f.Save();
    return f.FileName;
}

}  // namespace

class TestPage : public StandFixture {
protected:
    // The prompter gets the path before btOpenClick asks for a file.
    void Load(const QList<ZUVS_DATA>& rows) {
        testenv::Prompter().AnswerFile(saveFile(dir, rows));
        fmTest43->btOpenClick();
    }
    // Runs the dwell timer by hand until the run ends.
    int Drive() {
        // The 1000-tick cap keeps a run that never ends from hanging the test; the count lets
        // tests check how many ticks a run took.
        int ticks = 0;
        while (pages::Test::Stepping() && ticks < 1000) {
            pages::Test::Step();
            ++ticks;
        }
        return ticks;
    }
    QTemporaryDir dir;
};

// With the generator off, start is refused with a message and no stepping begins.
TEST_F(TestPage, RefusedWithoutTheGenerator) {
    pages::Generator::SwitchOn(false);
    testenv::Prompter().Answer(MsgOk);
    fmTest43->sbStartClick();
    EXPECT_EQ(
        testenv::Prompter().shown.last().text,
        QStringLiteral("Внимание!\n\nВы не подключили приборы, пожалуйста проверте соединение!"));
    EXPECT_FALSE(pages::Test::Stepping());
}

TEST_F(TestPage, PlaysEveryRowWithModulationAndStops) {
    Load({{80, 110, 1}, {80.8f, 111, 0}, {81.608f, 112, 4}, {82.424f, 250, 0}});
    EXPECT_EQ(fmTest43->mdTestTable->RecordCount(), 4);
    // The file's default level, 3, is shown on the page.
    EXPECT_EQ(pages::Test::DefaultLevelShown(), 3);
    pages::Test::SetModulation(1);  // AM 1 kHz
    pages::Test::SetCompensation(true, 12);
    // Stop marks on rows 1 (not announced: it is the first) and 3 and 4 (the
    // last one announced twice).
    for (int r : {0, 2, 3}) {
        pages::Test::SelectRow(r);
        fmTest43->mnStopOnClick();
    }
    // One OK is queued for each of the three stop messages expected below.
    for (int i = 0; i < 3; ++i) testenv::Prompter().Answer(MsgOk);
    fmTest43->sbStartClick();
    EXPECT_TRUE(pages::Test::DwellByTimer());
    EXPECT_TRUE(pages::Test::SettingsLocked());
    Drive();
    EXPECT_EQ(Received(QStringLiteral("FREQ ")), (QStringList{"FREQ 80000 KHz", "FREQ 80800 KHz",
                                                              "FREQ 81608 KHz", "FREQ 82424 KHz"}));
    EXPECT_TRUE(Received(QStringLiteral("AM ")).contains(QStringLiteral("AM 80")));
    // 110 + 12 -> level 122 (code 11); 250 + 12 clamped to 255 (code 0).
    const QStringList att = Received(QStringLiteral("ATT "));
    // Worked: 122 rotated left is 244, whose complement is 11; level 255 gives code 0.
    EXPECT_EQ(att.first(), QStringLiteral("ATT 11"));
    EXPECT_EQ(att.last(), QStringLiteral("ATT 0"));
    QStringList stops;
    for (const auto& s : testenv::Prompter().shown) stops << s.text;
    EXPECT_EQ(stops, (QStringList{"Внимание!\n\nОстановка по установленной частоте 81.608МГц.",
                                  "Внимание!\n\nОстановка по установленной частоте 82.424МГц.",
                                  "Внимание!\n\nОстановка по установленной частоте 82.424МГц."}));
    EXPECT_TRUE(pages::Test::StartEnabled());
    EXPECT_FALSE(pages::Test::Stepping());
    // The output is off once the run ends.
    EXPECT_FALSE(stand.Generator()->outputOn);
    // Colours: a stop row's frequency cell is yellow on blue.
    zuva::CellColors c;
    ASSERT_TRUE(fmTest43->testModel->cellColors(2, 0, &c));
    EXPECT_EQ(c.background, QColor(0, 0, 255));
}

TEST_F(TestPage, TheGridAndTheReadOutFollowTheRowBeingPlayed) {
    Load({{80, 100, 0}, {81, 110, 0}, {82, 120, 0}});
    pages::Test::SetPeriodIndex(3);  // 1000 ms
    pages::Test::SelectRow(2);       // where the operator last clicked
    fmTest43->sbStartClick();
    // The run starts on row 0 whatever row was selected, and the grid then follows each step.
    EXPECT_EQ(pages::Test::GridRow(), 0);
    EXPECT_EQ(pages::Test::NowPlaying(),
              QStringLiteral("Сейчас: 80.000 МГц, уровень 100\nосталось 1.0 с"));
    pages::Test::Step();
    EXPECT_EQ(pages::Test::GridRow(), 1);
    EXPECT_TRUE(
        pages::Test::NowPlaying().startsWith(QStringLiteral("Сейчас: 81.000 МГц, уровень 110")));
    // The first click pauses and the read-out gains a pause suffix; the second click resumes.
    fmTest43->sbPauseClick();
    EXPECT_TRUE(pages::Test::NowPlaying().endsWith(QStringLiteral(", пауза")));
    fmTest43->sbPauseClick();
    Drive();
    EXPECT_EQ(pages::Test::NowPlaying(), QStringLiteral("Сейчас: генератор не задан"));
}

// A right-click on the frequency column offers the grid's own items and makes the clicked row
// current.
TEST_F(TestPage, TheFrequencyColumnOffersTheGridMenuToo) {
    Load({{80, 100, 0}, {81, 110, 0}, {82, 120, 0}});
    const QStringList items = pages::Test::RightClickFrequency(1);
    EXPECT_TRUE(items.contains(QStringLiteral("Сделать остановку")))
        << items.join('|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Сохранить в файл")));
    EXPECT_EQ(pages::Test::GridRow(), 1);  // the row clicked is the one the menu acts on
}

namespace {
// A calibration file as bytes: the header line, the note block and the rows.
QString WriteZvs(const QTemporaryDir& dir, const QByteArray& count, const QByteArrayList& rows) {
    // The header carries start 80, end 6000, three more fields and the declared row count. 200
    // zero bytes follow as the note block, then the rows, each ended by CRLF. Writing raw bytes
    // allows rows that CFileData would not save.
    QByteArray bytes = "80;6000;3;1;1;" + count + ";\r\n" + QByteArray(200, '\0');
    for (const QByteArray& r : rows) bytes += r + "\r\n";
    const QString path = dir.filePath(QStringLiteral("hand.zvs"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}
}  // namespace

// Of eight rows, the loader keeps 80/100, 6000/120 and 83/255, so the 6000 MHz upper bound is
// inclusive. It lists the five refused rows by 1-based number in one message: two levels outside
// 0..255, a decimal comma that does not read back as written, and frequencies above 6000 and below
// 30 MHz.
TEST_F(TestPage, RowsThatCannotBePlayedAsWrittenAreRefusedAndNamed) {
    const QString path = WriteZvs(dir, "8",
                                  {"80;100;0;", "81;-40;0;", "82;99999;0;", "82,5;120;0;",
                                   "6010;120;0;", "25;120;0;", "6000;120;0;", "83;255;0;"});
    testenv::Prompter().AnswerFile(path);
    testenv::Prompter().Answer(MsgOk);
    fmTest43->btOpenClick();
    CDataSet* t = fmTest43->mdTestTable;
    ASSERT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->Value(0, QStringLiteral("frequency")).toDouble(), 80);
    EXPECT_EQ(t->Value(1, QStringLiteral("frequency")).toDouble(), 6000);
    EXPECT_EQ(t->Value(2, QStringLiteral("level")).toInt(), 255);
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    const QString text = testenv::Prompter().shown[0].text;
    for (const char* line :
         {"строка 2: уровень -40 вне 0..255", "строка 3: уровень 99999 вне 0..255",
          "строка 4: прочитана не так, как записана",
          "строка 5: 6010 МГц вне диапазона генератора 30–6000 МГц",
          "строка 6: 25 МГц вне диапазона генератора 30–6000 МГц"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();

    // A header that announces what is not there, or a negative count.
    testenv::Prompter().Reset();
    // A declared count larger than the rows found loads what is there and reports both numbers.
    testenv::Prompter().AnswerFile(WriteZvs(dir, "2147483647", {"80;100;0;"}));
    testenv::Prompter().Answer(MsgOk);
    fmTest43->btOpenClick();
    EXPECT_EQ(t->RecordCount(), 1);
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_TRUE(testenv::Prompter().shown[0].text.contains(
        QStringLiteral("В заголовке объявлено строк: 2147483647, в файле найдено: 1.")));
    testenv::Prompter().Reset();
    // A negative count refuses the file, so the one-row table loaded before stays.
    testenv::Prompter().AnswerFile(WriteZvs(dir, "-5", {"80;100;0;"}));
    testenv::Prompter().Answer(MsgOk);
    fmTest43->btOpenClick();
    EXPECT_EQ(t->RecordCount(), 1);  // the table shown stays
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_TRUE(testenv::Prompter().shown[0].text.contains(
        QStringLiteral("в заголовке отрицательное число строк (-5)")));
}

// The frequency range is checked again at start, so a value edited into the table after loading
// stops the run before any FREQ is sent.
TEST_F(TestPage, ARowTheGeneratorCannotPlayIsNeverStarted) {
    Load({{80, 100, 0}, {81, 110, 0}});
    CDataSet* t = fmTest43->mdTestTable;
    t->SetValue(1, t->FieldIndex(QStringLiteral("frequency")), 6500.0);
    testenv::Prompter().Answer(MsgOk);
    fmTest43->sbStartClick();
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_TRUE(testenv::Prompter().shown[0].text.contains(
        QStringLiteral("строка 2: 6500 МГц вне диапазона генератора 30–6000 МГц")));
    EXPECT_TRUE(Received(QStringLiteral("FREQ ")).isEmpty());
    EXPECT_TRUE(pages::Test::StartEnabled());
}

// A plain file takes the journal folder's place, so the journal cannot be created; the question is
// asked before any command goes out.
TEST_F(TestPage, AJournalThatCannotBeWrittenIsAskedAboutBeforeAnythingIsSent) {
    Load({{80, 100, 0}, {81, 110, 0}});
    // A file where the journal folder should be.
    const QString folder = JournalDir();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    stand.Generator()->received.clear();
    // Answering No sends nothing, leaves the run inactive, and re-enables start.
    testenv::Prompter().Answer(MsgNo);
    fmTest43->sbStartClick();
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_TRUE(testenv::Prompter().shown[0].text.startsWith(
        QStringLiteral("Журнал прогона не записывается: на месте папки журналов")));
    EXPECT_TRUE(stand.Generator()->received.isEmpty())
        << stand.Generator()->received.join('|').toStdString();
    EXPECT_FALSE(fmTest43->run->Active());
    EXPECT_TRUE(pages::Test::StartEnabled());

    // Yes: the run goes on without a journal, and the log says so.
    testenv::Prompter().Answer(MsgYes);
    fmTest43->sbStartClick();
    EXPECT_TRUE(fmTest43->run->Active());
    Drive();
    EXPECT_EQ(fmTest43->run->End(), RunEnd::Complete);
    EXPECT_EQ(Received(QStringLiteral("ATT ")).size(),
              1 + 2);  // the modulation set-up's, the rows'
    EXPECT_FALSE(stand.Generator()->outputOn);
    // appLog's file is CP1251-encoded, hence FromCp1251 below.
    QFile log(appLog->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        FromCp1251(log.readAll()).contains(QStringLiteral("оператор начал прогон без журнала")));
}

// With output off between rows, pause switches the output off. Resuming sends the row's frequency
// and level again: level 100 rotated left is 200, complemented 55.
TEST_F(TestPage, AResumedRowIsPlayedAgainForItsWholeDwell) {
    Load({{80, 100, 0}, {81, 110, 0}});
    pages::Test::OutputOffBetweenRows(true);  // the output goes off on pause
    fmTest43->sbStartClick();
    const int levels = Received(QStringLiteral("ATT ")).size();
    fmTest43->sbPauseClick();
    EXPECT_FALSE(stand.Generator()->outputOn);
    fmTest43->sbPauseClick();
    // The first row is on again at its level, and its dwell starts anew.
    EXPECT_TRUE(stand.Generator()->outputOn);
    // Exactly one more ATT line is sent, the resumed row's.
    EXPECT_EQ(Received(QStringLiteral("ATT ")).size(), levels + 1);
    EXPECT_EQ(Received(QStringLiteral("ATT ")).last(), QStringLiteral("ATT 55"));
    EXPECT_EQ(Received(QStringLiteral("FREQ ")).last(), QStringLiteral("FREQ 80000 KHz"));
    EXPECT_TRUE(pages::Test::Stepping());
}

// Period index 3 is 1000 ms. With output off between rows, each step records a 1000 ms sleep for
// the off period and sends at least one output-off.
TEST_F(TestPage, OutputOffBetweenRowsAndTheDwellTime) {
    Load({{80, 100, 0}, {81, 100, 0}, {82, 100, 0}});
    pages::Test::OutputOffBetweenRows(true);
    pages::Test::SetPeriodIndex(3);  // 1000 ms
    fmTest43->sbStartClick();
    EXPECT_EQ(pages::Test::StepMs(), 1000);
    testenv::Clock().sleeps.clear();
    pages::Test::Step();
    EXPECT_TRUE(testenv::Clock().sleeps.contains(1000));  // the off period of one more dwell
    const int offs = Received(QStringLiteral("OUTPut:STATe OFF")).size();
    EXPECT_GE(offs, 1);
    // Pause and resume: the timer stops and starts again; the grid follows.
    fmTest43->sbPauseClick();
    EXPECT_FALSE(pages::Test::Stepping());
    EXPECT_EQ(pages::Test::PauseCaption(), QStringLiteral("Продолжить"));
    EXPECT_TRUE(pages::Test::GridEnabled());
    fmTest43->sbPauseClick();
    EXPECT_TRUE(pages::Test::Stepping());
    fmTest43->sbStopClick();
    EXPECT_FALSE(pages::Test::Stepping());
}

TEST_F(TestPage, EmptyTableEndsAtTheFirstTickAndLevelZeroStopsNothing) {
    // Started with no table, the run sends only the generator page's manual frequency and ends on
    // its first tick.
    fmTest43->sbStartClick();
    // Only "Выкл" re-applying the generator page's own manual setting; no row.
    EXPECT_EQ(Received(QStringLiteral("FREQ ")), QStringList{QStringLiteral("FREQ 80000 KHz")});
    EXPECT_EQ(Drive(), 1);
    Load({{80, 0, 0}, {81, 10, 0}});
    pages::Test::SelectRow(0);
    fmTest43->mnStopOnClick();  // the level, 0: no effective mark
    pages::Test::SelectRow(1);
    fmTest43->mnStopOnClick();
    // Clearing all stops leaves IS_STOP at 0 on row 1 too, so the run shows no prompt.
    fmTest43->mnClearAllStopsClick();
    EXPECT_EQ(fmTest43->mdTestTable->Value(1, QStringLiteral("IS_STOP")).toInt(), 0);
    fmTest43->sbStartClick();
    Drive();
    QStringList texts;
    for (const auto& s : testenv::Prompter().shown) texts << s.text;
    EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
}

// FillManual fills the manual calibration table and loads it into the saturation page; Drive steps
// the row timer and the probe poll in lockstep.
class SaturationPage : public StandFixture {
protected:
    void FillManual(const QList<std::pair<double, int>>& rows) {
        CDataSet* m = fmManualeCal->mdManualTable;
        m->EmptyTable();
        for (auto [f, l] : rows) {
            m->Append();
            m->SetFieldValue(QStringLiteral("frequency"), f);
            m->SetFieldValue(QStringLiteral("level"), l);
            m->SetFieldValue(QStringLiteral("IS_SEL"), 0);
            m->Post();
        }
        // The range and a Yes answer are set before acLoadExecute, which uses both.
        pages::Manual::SetRange(80, 1000);
        testenv::Prompter().Answer(MsgYes);
        fmSaturation->acLoadExecute();
    }
    // Runs both timers and the probe poll by hand.
    void Drive(int maxSteps = 200) {
        // Loops while either the row timer or the watch is active, at most maxSteps times.
        for (int i = 0;
             i < maxSteps && (pages::Saturation::RowStepping() || pages::Saturation::Watching());
             ++i) {
            if (pages::Saturation::RowStepping()) pages::Saturation::StepRow();
            // The poll falls due after the new level has settled.
            testenv::Clock().Advance(CReadingGate::kSettleMs);
            // The probe's timer handler is called directly, and only while its timer is running.
            if (fmFieldProbe->timerTotal->isActive()) fmFieldProbe->timerTotalTimer();
            // Three passes let queued signals from the reading reach the saturation page before
            // Watch checks it.
            for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
            pages::Saturation::Watch();
        }
    }
};

TEST_F(SaturationPage, MarksTheRowsWhereTheAmplifierCompresses) {
    // 160 MHz lies in a compression band of the simulated amplifier, 500 MHz does not.
    FillManual({{160, 128}, {500, 110}, {510, 15}});
    EXPECT_EQ(fmSaturation->mdSaturationTable->RecordCount(), 3);
    fmSaturation->acStartExecute();
    // The run begins with a single *RST.
    EXPECT_EQ(Received(QStringLiteral("*RST")).size(), 1);
    Drive();
    CDataSet* t = fmSaturation->mdSaturationTable;
    // The compressed 160 MHz row falls short of 3 dB and is marked 2.
    EXPECT_LT(t->Value(0, QStringLiteral("Saturation")).toDouble(), 3.0);
    EXPECT_EQ(t->Value(0, QStringLiteral("IS_SEL")).toInt(), 2);
    // A linear row falls as the drive does: 18 levels, 4.94 dB, in the band
    // 2.94..4.94 dB that the lines show.
    EXPECT_NEAR(t->Value(1, QStringLiteral("Saturation")).toDouble(), 4.94, 0.3);
    EXPECT_NE(t->Value(1, QStringLiteral("IS_SEL")).toInt(), 2);
    EXPECT_NEAR(t->Value(1, QStringLiteral("ToleransMin")).toDouble(), 2.941, 0.001);
    EXPECT_NEAR(t->Value(1, QStringLiteral("ToleransMax")).toDouble(), 4.941, 0.001);
    // Level 15: the second pass at level 0 (clamped from -3): code 255.
    const QStringList att = Received(QStringLiteral("ATT "));
    // 15 − 18 = −3 clamps to level 0, whose code is 255.
    EXPECT_EQ(att.last(), QStringLiteral("ATT 255"));
    EXPECT_TRUE(pages::Saturation::StartEnabled());
    EXPECT_FALSE(stand.Generator()->outputOn);
    zuva::CellColors c;
    ASSERT_TRUE(fmSaturation->saturationModel->cellColors(0, 1, &c));
    // A row marked 2 has a red background in column 1.
    EXPECT_EQ(c.background, QColor(255, 0, 0));
}

// The read-out names the pass: first at the calibrated level, then at the lowered one.
TEST_F(SaturationPage, TheGridAndTheReadOutFollowTheRowBeingMeasured) {
    FillManual({{160, 128}, {500, 110}});
    fmSaturation->acStartExecute();
    pages::Saturation::StepRow();
    EXPECT_EQ(pages::Saturation::GridRow(), 0);
    EXPECT_EQ(pages::Saturation::NowPlaying(),
              QStringLiteral("Сейчас: 160.000 МГц, уровень 128 (калибровочный)"));
    // These four steps make one manual probe reading: settle, fire the probe timer, deliver
    // events, and let the page take the value.
    testenv::Clock().Advance(CReadingGate::kSettleMs);
    fmFieldProbe->timerTotalTimer();
    for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
    pages::Saturation::Watch();
    pages::Saturation::StepRow();
    EXPECT_TRUE(pages::Saturation::NowPlaying().contains(QStringLiteral("(пониженный)")));
    Drive();
    EXPECT_EQ(pages::Saturation::NowPlaying(), QStringLiteral("Сейчас: генератор не задан"));
}

TEST_F(SaturationPage, PauseMeasuresTheRowAgainFromItsFirstPass) {
    FillManual({{500, 110}});
    fmSaturation->acStartExecute();
    // First pass only.
    pages::Saturation::StepRow();
    testenv::Clock().Advance(CReadingGate::kSettleMs);
    fmFieldProbe->timerTotalTimer();
    for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
    pages::Saturation::Watch();
    // After the first pass Pass() is 0; after resuming it reads 1, and Drive then completes the
    // row's Saturation.
    EXPECT_EQ(fmSaturation->run->Pass(), 0);
    fmSaturation->acPauseExecute();
    EXPECT_EQ(pages::Saturation::PauseCaption(), QStringLiteral("Продолжить"));
    EXPECT_FALSE(pages::Saturation::RowStepping());
    fmSaturation->acPauseExecute();
    EXPECT_EQ(fmSaturation->run->Pass(), 1);
    Drive();
    EXPECT_FALSE(fmSaturation->mdSaturationTable->IsNull(0, QStringLiteral("Saturation")));
}

// ------------------------------------------------------ the runs headless

namespace {
// Exit code, standard output split into non-empty lines, and standard error text.
struct CliRun {
    int code;
    QStringList lines;
    QString err;
};
// ZUVA_CLI_PATH is a compile definition naming the CLI executable; the wait is capped at 60 s.
CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZUVA_CLI_PATH), args);
    p.waitForFinished(60000);
    return {
        p.exitCode(),
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

TEST(ImmunityHeadless, ZuvaCliPlaysTheTestAndChecksSaturation) {
    QTemporaryDir dir;
    const QString file = saveFile(dir, {{80, 110, 0}, {160, 128, 0}, {500, 110, 0}, {510, 250, 0}});
    CliRun r = cli(
        {"test", "--simulate", file, "--dwell", "300", "--modulation", "1", "--compensate", "12"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 5);
    EXPECT_EQ(r.lines[0], QStringLiteral("frequency,level,level_dbm,att,on_ms"));
    // Each level is the file's level plus the 12-level compensation, clamped at 255: 110 becomes
    // 122, 128 becomes 140, and 250 becomes 255.
    const int levels[] = {122, 140, 122, 255};  // 250 + 12 played at the top
    for (int i = 0; i < 4; ++i) {
        const QStringList c = r.lines[i + 1].split(QLatin1Char(','));
        EXPECT_EQ(c[1].toInt(), levels[i]) << r.lines[i + 1].toStdString();
        // level_dbm is −40 + level·70/255; for 122 that is about −6.51 dBm.
        EXPECT_NEAR(c[2].toDouble(), -40 + levels[i] * 70.0 / 255, 0.005);
        EXPECT_EQ(c[3].toInt(), LevelToAttCode(levels[i])) << r.lines[i + 1].toStdString();
        EXPECT_EQ(c[4].toInt(), 300) << "each row is exposed for the whole dwell";
    }

    r = cli({"saturation", "--simulate", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One header line and four rows.
    ASSERT_EQ(r.lines.size(), 5);
    EXPECT_EQ(r.lines[0], QStringLiteral("frequency,level,level_dbm,FieldCalc,FieldTest,Saturation,"
                                         "verdict,drive_db,band_low_db,band_high_db"));
    // The drive goes down 18 levels, 4.94 dB; the band judged is 2.94..4.94 dB.
    EXPECT_TRUE(r.err.contains(QStringLiteral("drive drop: 18 levels = 4.94 dB")))
        << r.err.toStdString();
    // 160 MHz lies in a compression band of the simulated amplifier, 500 MHz does not.
    EXPECT_TRUE(r.lines[2].startsWith(QStringLiteral("160.000,128,-4.86,")))
        << r.lines[2].toStdString();
    // The last three fields are the drive drop and the band it is judged against.
    EXPECT_TRUE(r.lines[2].endsWith(QStringLiteral(",compressed,4.94,2.94,4.94")));
    EXPECT_FALSE(r.lines[3].contains(QStringLiteral(",compressed,"))) << r.lines[3].toStdString();

    // Help is no error; a missing stand, file or bad value is.
    for (const QStringList& help :
         {QStringList{"--help"}, QStringList{"test", "--help"}, QStringList{"saturation", "-h"}}) {
        r = cli(help);
        // Help exits with 0 and names the program.
        EXPECT_EQ(r.code, 0) << help.join(' ').toStdString();
        EXPECT_TRUE(r.lines.join('\n').contains(QStringLiteral("zuva-cli")));
    }
    // Bad usage exits with 2 and writes to stderr. The cases are: no --simulate, no file, a
    // missing file, a zero dwell, and an unknown option.
    for (const QStringList& bad : {QStringList{"test", file}, QStringList{"test", "--simulate"},
                                   QStringList{"test", "--simulate", dir.filePath("none.zvs")},
                                   QStringList{"test", "--simulate", file, "--dwell", "0"},
                                   QStringList{"saturation", "--simulate", file, "--frobnicate"}}) {
        r = cli(bad);
        EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << bad.join(' ').toStdString();
    }
}

// Each pair holds one bad row: a decimal comma, level 99999, 6500 MHz, or frequency 0 in row 1.
// Both commands refuse the whole file before playing, exit with 2, print no rows and name the row.
TEST(ImmunityHeadless, ZuvaCliRefusesRowsItCannotPlayAsWritten) {
    QTemporaryDir dir;
    for (const QByteArrayList& rows :
         {QByteArrayList{"80;100;0;", "80,5;100;0;"}, QByteArrayList{"80;100;0;", "81;99999;0;"},
          QByteArrayList{"80;100;0;", "6500;100;0;"}, QByteArrayList{"0;100;0;", "80;100;0;"}}) {
        const QString path = WriteZvs(dir, "2", rows);
        for (const char* command : {"test", "saturation"}) {
            const CliRun r =
                cli({QString::fromLatin1(command), QStringLiteral("--simulate"), path});
            EXPECT_EQ(r.code, 2) << command << " " << rows.join('|').constData();
            EXPECT_TRUE(r.lines.isEmpty()) << command;  // nothing played
            EXPECT_TRUE(r.err.contains(QStringLiteral("row 2:")) ||
                        r.err.contains(QStringLiteral("row 1:")))
                << r.err.toStdString();
        }
    }
}

// A row with a non-zero stop value is announced through told, yet the run plays all three rows and
// ends Complete.
TEST(ImmunityHeadless, AStopMarkIsAnnouncedAndTheRunGoesOn) {
    CDataSet table(TestTableFields());
    for (double f : {80.0, 81.0, 82.0}) {
        table.Append();
        table.SetFieldValue(kTestFreq, f);
        table.SetFieldValue(kTestLevel, 100.0);
        table.SetFieldValue(kTestStop, f == 81.0 ? 100 : 0);
        table.Post();
    }
    CSimStand stand;
    ImmunitySettings s;
    s.dwellMs = 200;
    QList<int> rows;
    const HeadlessImmunityResult r =
        RunHeadlessTest(stand, table, s, [&](int row, double, int, int, qint64) { rows << row; });
    EXPECT_EQ(r.end, RunEnd::Complete) << r.error.toStdString();
    EXPECT_EQ(rows, (QList<int>{0, 1, 2}));
    EXPECT_EQ(r.told, QStringList{QStringLiteral("stop at 81 MHz")});
    EXPECT_FALSE(stand.Generator()->outputOn) << "the output goes off at the end";
}

// The check finds what the amplifier does: on the simulated stand, every row
// whose amplifier compresses by more than 2 dB over the check's step (the
// field's drop, noise-free in the stand's model, falls that far short of the
// drive's) is marked red, and none by less than 1.5 dB is.
TEST(SaturationOnTheModel, RedRowsAreTheCompressedOnes) {
    // Each seed builds stands from different StandParameters. For each, calibrations over 80–300
    // and 850–1000 MHz supply the rows to check.
    for (unsigned seed : {3u, 17u, 2026u}) {
        StandParameters params;
        params.seed = seed;
        CDataSet saturation(SaturationTableFields());
        QList<std::pair<double, int>> rows;
        for (auto [start, end] : {std::pair{80.0, 300.0}, std::pair{850.0, 1000.0}}) {
            CSimStand stand(params);
            CDataSet cal(AutoTableFields());
            HeadlessOptions o;
            o.settings.method = CalibrationMethod::ConstField;
            o.settings.points = 4;
            o.settings.oneWindow = true;
            o.settings.start = start;
            o.settings.end = end;
            o.settings.fastLevel = true;
            ASSERT_TRUE(RunHeadlessCalibration(stand, cal, o).completed);
            for (int r = 0; r < cal.RecordCount(); ++r) {
                const int level = cal.Value(r, QStringLiteral("level")).toInt();
                // Rows that reached level 255 are left out.
                if (level < 255)
                    rows << std::pair{cal.Value(r, QStringLiteral("frequency")).toDouble(), level};
            }
        }
        for (auto [f, l] : rows) {
            saturation.Append();
            saturation.SetFieldValue(QStringLiteral("frequency"), f);
            saturation.SetFieldValue(QStringLiteral("level"), l);
            saturation.SetFieldValue(QStringLiteral("IS_SEL"), 0);
            saturation.Post();
        }
        // A new stand from the same parameters runs the check, so its amplifier model can be
        // queried below.
        CSimStand stand(params);
        ASSERT_EQ(RunHeadlessSaturation(stand, saturation, 200, {}).end, RunEnd::Complete);
        int red = 0, compressed = 0;
        for (int r = 0; r < saturation.RecordCount(); ++r) {
            const double f = saturation.Value(r, QStringLiteral("frequency")).toDouble();
            const int level = saturation.Value(r, QStringLiteral("level")).toInt();
            // Expected compression comes from the stand's model: the drive falls by (level −
            // lower) levels of kVkgDbPerLevel, and the amplifier output falls by drop; compression
            // is their difference. Near level 0 the lower level clamps at 0, which shrinks the
            // drive step.
            const int lower = std::max(0, level - SaturationLevelDrop(kVkgDbPerLevel));
            const double drive = (level - lower) * kVkgDbPerLevel;
            const double drop = stand.AmplifierOutputDbm(LevelToDbm(level), f) -
                                stand.AmplifierOutputDbm(LevelToDbm(lower), f);
            const double compression = drive - drop;
            const int mark = saturation.Value(r, QStringLiteral("IS_SEL")).toInt();
            red += mark == 2;
            compressed += compression > 2.0;
            // The measured drop carries the probe's noise (1 % a reading,
            // 0.12 dB on a difference of two): within three of its standard
            // deviations of the 2 dB line a row may go either way.
            if (compression > 2.0 + 0.37) {
                EXPECT_EQ(mark, 2)
                    << "seed " << seed << ", " << f << " MHz: " << compression << " dB";
            }
            if (compression < 2.0 - 0.37) {
                EXPECT_NE(mark, 2)
                    << "seed " << seed << ", " << f << " MHz: " << compression << " dB";
            }
        }
        // At least four compressed rows per seed are needed for the checks above to mean anything.
        EXPECT_GT(compressed, 3) << "seed " << seed << ": the bands must hold compressed rows";
        std::printf("seed %u: %lld rows, %d compressed over 2 dB, %d red\n", seed,
                    static_cast<long long>(saturation.RecordCount()), compressed, red);
    }
}

namespace {

// A calibration with the stand's meter, saved as the manual page saves it:
// the .zvs and its forward power beside it.
struct CalibratedWithPower {
    QTemporaryDir dir;
    QString path;
    CFileData file;
    PowerFile power;
    // Calibrates 80–100 MHz with the power meter, imports the result into a manual table, and
    // saves cal.zvs. It then saves a power companion built from those saved bytes and loads both
    // back.
    explicit CalibratedWithPower(CSimStand& stand) {
        CDataSet cal(AutoTableFields());
        HeadlessOptions o;
        o.settings.method = CalibrationMethod::ConstField;
        o.settings.points = 4;
        o.settings.start = 80;
        o.settings.end = 100;
        o.settings.fastLevel = true;
        o.powerMeter = true;
        const HeadlessResult r = RunHeadlessCalibration(stand, cal, o);
        EXPECT_TRUE(r.completed) << r.error.toStdString();
        CDataSet manual(ManualTableFields());
        ImportFromAutoTable(manual, cal);
        ManualHeader h;
        h.start = 80;
        h.end = 100;
        // The header's default level is the calibration's limit.
        h.defLevel = o.settings.limit;
        path = dir.filePath(QStringLiteral("cal.zvs"));
        const CFileData saved = ToFileData(manual, h, path);
        EXPECT_TRUE(saved.Save());
        QString error;
        // The serialized .zvs bytes are passed so the companion belongs to exactly this file;
        // appending to the .zvs later gets the companion refused.
        EXPECT_TRUE(SavePowerFile(path, saved.Serialize(), PowerOfTable(manual, saved), &error))
            << error.toStdString();
        // Read back as the test page reads it.
        file.SetFileName(path);
        EXPECT_TRUE(file.Load());
        EXPECT_EQ(LoadPowerFileFor(path, &power, &error), PowerFileState::Loaded)
            << error.toStdString();
    }
    // Forward power as the run recorded it, by phase ("level", "dwell", "end").
    static QList<QJsonObject> Power(const QString& journal, const QString& phase) {
        Journal j;
        QString error;
        EXPECT_TRUE(ReadJournal(journal, &j, &error)) << error.toStdString();
        QList<QJsonObject> out;
        for (const QJsonObject& rec : j.records)
            if (rec.value(QStringLiteral("e")).toString() == QLatin1String("power") &&
                rec.value(QStringLiteral("phase")).toString() == phase)
                out << rec;
        return out;
    }
};

}  // namespace

// Half the calibrated field on a stand whose amplifier drifts: leveled on
// forward power every row gets the calibrated power less 6.02 dB; played by
// its level alone the power follows the drift.
TEST(ForwardPower, TheTestLevelsOnTheCalibratedPowerScaledToTheTestField) {
    StandParameters params;
    params.gainDriftDb = 1.5;
    params.gainDriftPeriodS = 200;
    CSimStand stand(params);
    CalibratedWithPower cal(stand);
    // One power row per file row.
    ASSERT_EQ(cal.power.rows.size(), int(cal.file.RowCount()));
    EXPECT_EQ(cal.power.fieldVm, 3);

    CDataSet table(TestTableFields());
    FillTestTable(table, cal.file, &cal.power);
    ImmunitySettings s;
    s.dwellMs = 5000;  // 21 rows: half the drift's period
    s.levelOnPower = true;
    s.calFieldVm = cal.power.fieldVm;
    // Half the field means 20·log10(2) ≈ 6.02 dB less forward power.
    s.testFieldVm = cal.power.fieldVm / 2;
    QTemporaryDir journals;
    // The last argument true gives the run its power meter; without it a leveled run does not
    // start (see the next test).
    const HeadlessImmunityResult leveled =
        RunHeadlessTest(stand, table, s, {}, journals.path(), {}, true);
    ASSERT_EQ(leveled.end, RunEnd::Complete) << leveled.error.toStdString();
    const QList<QJsonObject> rows = CalibratedWithPower::Power(leveled.journal, "level");
    ASSERT_EQ(rows.size(), table.RecordCount());
    for (const QJsonObject& p : rows) {
        const int row = p.value(QStringLiteral("row")).toInt();
        // The target is exactly the calibrated forward power minus 6.02 dB; the measured fwd must
        // come within kPowerToleranceDb of it.
        const double wanted = table.Value(row, kTestFwd).toDouble() - 20 * std::log10(2.0);
        EXPECT_NEAR(p.value(QStringLiteral("target")).toDouble(), wanted, 1e-9);
        EXPECT_NEAR(p.value(QStringLiteral("fwd")).toDouble(), wanted, kPowerToleranceDb)
            << "row " << row;
        EXPECT_LE(p.value(QStringLiteral("readings")).toInt(), kPowerReadings);
        EXPECT_TRUE(p.value(QStringLiteral("ref")).isDouble());
    }
    // Through the dwell and at its end too.
    EXPECT_GE(CalibratedWithPower::Power(leveled.journal, "dwell").size(), table.RecordCount());
    EXPECT_EQ(CalibratedWithPower::Power(leveled.journal, "end").size(), table.RecordCount());

    // Under AM the carrier is leveled with the modulation off (an averaging
    // meter reads a modulated carrier higher), and modulated again after.
    {
        ImmunitySettings am = s;
        am.modulation = 1;
        stand.Generator()->received.clear();
        const HeadlessImmunityResult modulated =
            RunHeadlessTest(stand, table, am, {}, journals.path(), {}, true);
        ASSERT_EQ(modulated.end, RunEnd::Complete) << modulated.error.toStdString();
        const QStringList sent = stand.Generator()->received;
        EXPECT_GE(sent.count(QStringLiteral("AM:STAT OFF")), table.RecordCount())
            << sent.join(QLatin1Char('|')).toStdString();
        // At least one more AM:STAT ON than rows, since modulation is also switched on apart from
        // the per-row leveling.
        EXPECT_GE(sent.count(QStringLiteral("AM:STAT ON")), table.RecordCount() + 1);
        for (const QJsonObject& p : CalibratedWithPower::Power(modulated.journal, "level"))
            EXPECT_NEAR(p.value(QStringLiteral("fwd")).toDouble(),
                        p.value(QStringLiteral("target")).toDouble(), kPowerToleranceDb);
        // No drift message appears in told.
        EXPECT_FALSE(modulated.told.join(QString()).contains(QStringLiteral("ушла")));
    }

    // Without leveling no target is recorded, and the worst forward-power error must exceed the
    // tolerance, which shows the drift is real.
    s.levelOnPower = false;
    s.testFieldVm = 0;
    const HeadlessImmunityResult played =
        RunHeadlessTest(stand, table, s, {}, journals.path(), {}, true);
    ASSERT_EQ(played.end, RunEnd::Complete) << played.error.toStdString();
    double worst = 0;
    for (const QJsonObject& p : CalibratedWithPower::Power(played.journal, "level")) {
        EXPECT_FALSE(p.contains(QStringLiteral("target")));
        const int row = p.value(QStringLiteral("row")).toInt();
        worst = std::max(worst, std::abs(p.value(QStringLiteral("fwd")).toDouble() -
                                         table.Value(row, kTestFwd).toDouble()));
    }
    EXPECT_GT(worst, kPowerToleranceDb) << "the drift must show without leveling";
}

// A 3 dB drift with a 20 s period moves the power within each 5 s dwell. The run reports "power
// out of bounds" and, with the operator going on, still completes.
TEST(ForwardPower, ADriftDuringTheDwellOrAStaleFileStopsAndAsks) {
    StandParameters params;
    params.gainDriftDb = 3;
    params.gainDriftPeriodS = 20;
    CSimStand stand(params);
    CalibratedWithPower cal(stand);
    CDataSet table(TestTableFields());
    FillTestTable(table, cal.file, &cal.power);
    ImmunitySettings s;
    s.dwellMs = 5000;
    s.levelOnPower = true;
    s.calFieldVm = cal.power.fieldVm;
    const HeadlessImmunityResult r = RunHeadlessTest(stand, table, s, {}, {}, {}, true);
    EXPECT_EQ(r.end, RunEnd::Complete) << r.error.toStdString();  // the operator went on
    EXPECT_TRUE(std::any_of(r.told.begin(), r.told.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("power out of bounds: ушла на"));
    })) << r.told.join(QLatin1Char('\n')).toStdString();

    // Without its meter a leveled test does not start.
    const HeadlessImmunityResult noMeter = RunHeadlessTest(stand, table, s, {}, {}, {}, false);
    // Without the meter the run ends as RunEnd::None with an error.
    EXPECT_EQ(noMeter.end, RunEnd::None);
    EXPECT_TRUE(noMeter.error.contains(QStringLiteral("не подключён")))
        << noMeter.error.toStdString();

    // Read back into the manual table and saved again, the file keeps its
    // power (the same bytes, the same companion).
    {
        // Reloaded into a manual table with the power attached, PowerOfTable gives back the same
        // rows and values.
        CDataSet reread(ManualTableFields());
        FromFileData(reread, cal.file);
        AttachPower(reread, cal.power);
        const PowerFile again = PowerOfTable(reread, cal.file);
        ASSERT_EQ(again.rows.size(), cal.power.rows.size());
        for (int i = 0; i < again.rows.size(); ++i) {
            EXPECT_EQ(again.rows[i].row, cal.power.rows[i].row);
            EXPECT_DOUBLE_EQ(again.rows[i].forwardDbm, cal.power.rows[i].forwardDbm);
            EXPECT_DOUBLE_EQ(again.rows[i].reflectedDbm, cal.power.rows[i].reflectedDbm);
        }
        // A level changed by hand no longer has a measured power.
        reread.SetValue(0, reread.FieldIndex(QStringLiteral("level")),
                        reread.Value(0, QStringLiteral("level")).toDouble() + 3);
        const CFileData edited = ToFileData(reread, ManualHeader{}, cal.path);
        EXPECT_EQ(PowerOfTable(reread, edited).rows.size(), cal.power.rows.size() - 1);
    }
    // A .zvs saved again after its power was written: the power no longer
    // belongs to it and is refused with the reason.
    QFile f(cal.path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\r\n");
    f.close();
    PowerFile stale;
    QString error;
    EXPECT_EQ(LoadPowerFileFor(cal.path, &stale, &error), PowerFileState::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("изменён"))) << error.toStdString();
    EXPECT_TRUE(stale.rows.isEmpty());
    // A meter-less save writes no companion and removes a stale one.
    CDataSet bare(ManualTableFields());
    FromFileData(bare, cal.file);
    const CFileData again = ToFileData(bare, ManualHeader{}, cal.path);
    ASSERT_TRUE(again.Save());
    ASSERT_TRUE(SavePowerFile(cal.path, again.Serialize(), PowerOfTable(bare, again), &error));
    EXPECT_FALSE(QFileInfo::exists(PowerFilePath(cal.path)));
}

// With the meter the check judges the forward power's drop, as the standard's
// linearity check does: on the model (whose meter has no noise) a row is red
// exactly where the amplifier compresses the drive's step by more than 2 dB.
TEST(ForwardPower, TheSaturationCheckJudgesTheForwardPowersDrop) {
    // Calibrates 80–300 MHz and checks with the meter. FwdDrop must equal the model's output drop
    // within 2e-3 dB, and a row is red exactly where compression over the level step exceeds 2 dB.
    CSimStand stand;
    CDataSet cal(AutoTableFields());
    HeadlessOptions o;
    o.settings.method = CalibrationMethod::ConstField;
    o.settings.points = 4;
    o.settings.start = 80;
    o.settings.end = 300;
    o.settings.fastLevel = true;
    ASSERT_TRUE(RunHeadlessCalibration(stand, cal, o).completed);
    CDataSet saturation(SaturationTableFields());
    for (int r = 0; r < cal.RecordCount(); ++r) {
        const int level = cal.Value(r, QStringLiteral("level")).toInt();
        if (level >= 255) continue;
        saturation.Append();
        saturation.SetFieldValue(QStringLiteral("frequency"),
                                 cal.Value(r, QStringLiteral("frequency")));
        saturation.SetFieldValue(QStringLiteral("level"), level);
        saturation.SetFieldValue(QStringLiteral("IS_SEL"), 0);
        saturation.Post();
    }
    QTemporaryDir journals;
    const HeadlessImmunityResult r =
        RunHeadlessSaturation(stand, saturation, 200, {}, journals.path(), {}, true);
    ASSERT_EQ(r.end, RunEnd::Complete) << r.error.toStdString();
    int red = 0, linear = 0;
    for (int row = 0; row < saturation.RecordCount(); ++row) {
        const double f = saturation.Value(row, QStringLiteral("frequency")).toDouble();
        const int level = saturation.Value(row, QStringLiteral("level")).toInt();
        const int lower = std::max(0, level - SaturationLevelDrop(kVkgDbPerLevel));
        const double drive = (level - lower) * kVkgDbPerLevel;
        const double drop = stand.AmplifierOutputDbm(LevelToDbm(level), f) -
                            stand.AmplifierOutputDbm(LevelToDbm(lower), f);
        EXPECT_NEAR(saturation.Value(row, QStringLiteral("FwdDrop")).toDouble(), drop, 2e-3);
        const double compression = drive - drop;
        // Rows within 0.01 dB of the 2 dB line are skipped.
        if (std::abs(compression - 2.0) < 0.01) continue;  // the meter's last decimal
        const int mark = saturation.Value(row, QStringLiteral("IS_SEL")).toInt();
        EXPECT_EQ(mark == 2, compression > 2.0) << f << " MHz: " << compression << " dB";
        red += mark == 2;
        linear += compression < 0.5;
    }
    std::printf("%lld rows, %d red, %d linear\n", static_cast<long long>(saturation.RecordCount()),
                red, linear);
    EXPECT_GT(red, 0) << "the model's compression band must show";
    EXPECT_GT(linear, 0);
    // The journal holds the forward power of every row.
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(r.journal, &j, &error)) << error.toStdString();
    // One row-power record per row.
    EXPECT_EQ(j.Count(QStringLiteral("row-power")), saturation.RecordCount());
}
