/*
 * Tests how settings persist. CPropStorage binds named getters and setters and turns them into
 * "name=value" lines. SettingsStore keeps each section as numbered line keys in a QSettings file.
 * The helpers below read and write that store directly, so tests can plant raw or broken sections
 * and inspect what was left behind. The Settings fixture empties the store before the program
 * starts, and Restart closes the program and starts it again, so values written at exit are read
 * back. The tests cover first-run defaults, which sections get written on a page switch or at
 * exit, garbled and oversized files, refused writes, and a port that applies to one run only.
 */
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "platform/propstorage.h"
#include "widgets/radiogroup.h"
#include "widgets/sidebar.h"
#include "calibration/fautocal.h"
#include "immunity/ftest43.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "support/appfixture.h"
#include "tables/fmanualecal.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

using zuva::CPropStorage;
using zuva::SettingsStore;

namespace {

// Removes every group so the next program start sees first-run defaults; sync flushes the empty
// store to the file before anything opens it again.
void clearStore() {
    auto s = SettingsStore::Open();
    s->clear();
    s->sync();
}

// Top-level groups are the sections that have been written at least once.
QStringList childGroups() {
    auto s = SettingsStore::Open();
    return s->childGroups();
}

// Returns key names, not their text, so tests can count leftover line keys.
QStringList rawKeys(const QString& section) {
    auto s = SettingsStore::Open();
    s->beginGroup(section);
    return s->childKeys();
}

// Removing the section first leaves no keys from earlier content. The lines go straight under
// LineName(i) keys, bypassing CPropStorage, so tests can plant lines no page would write.
void writeRaw(const QString& section, const QStringList& lines) {
    auto s = SettingsStore::Open();
    s->remove(section);
    s->beginGroup(section);
    for (int i = 0; i < lines.size(); ++i) s->setValue(SettingsStore::LineName(i), lines[i]);
    s->endGroup();
    s->sync();
}

}  // namespace

TEST(PropStorage, TextsReadBackAsWritten) {
    // Backslash, Cyrillic, ';', '=', LF, CR+LF, quotes and a tab must all survive the round trip
    // through one stored line.
    QString text = QStringLiteral("C:\\Калибровка; поле=10 В/м\nвторая строка\r\n\"кавычки\"\t");
    bool flag = true;
    int number = -7;
    double real = 0.125;
    QStringList list{QStringLiteral("800 МГц"), QStringLiteral("a;b=c")};
    auto bindAll = [&](CPropStorage& s) {
        // Each binding has a name, a getter and a setter that returns whether it accepted the
        // value; this text setter accepts only a QString-typed variant, so a line that decodes to
        // another type does not count as read.
        s.Add(
            QStringLiteral("A.<P>.Text"), [&] { return QVariant(text); },
            [&](const QVariant& v) {
                text = v.toString();
                return v.typeId() == QMetaType::QString;
            });
        s.Add(
            QStringLiteral("B.<P>.Checked"), [&] { return QVariant(flag); },
            [&](const QVariant& v) {
                flag = v.toBool();
                return true;
            });
        s.Add(
            QStringLiteral("C.<P>.Value"), [&] { return QVariant(number); },
            [&](const QVariant& v) { return zuva::ToInt(v, &number); });
        s.Add(
            QStringLiteral("D.<P>.Value"), [&] { return QVariant(real); },
            [&](const QVariant& v) { return zuva::ToDouble(v, &real); });
        s.Add(
            QStringLiteral("E.<P>.Items"), [&] { return QVariant(list); },
            [&](const QVariant& v) {
                list = v.toStringList();
                return true;
            });
    };
    CPropStorage out(QStringLiteral("X"));
    bindAll(out);
    const QStringList lines = out.ToLines();
    ASSERT_EQ(lines.size(), 5);
    // A bare newline would split one value over two stored lines, so the text's line breaks must
    // be encoded within the line.
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QLatin1Char('\n')));

    const QString expectedText = text;
    const QStringList expectedList = list;
    // The variables are cleared so any value seen afterwards can only have come from the lines.
    text.clear();
    flag = false;
    number = 0;
    real = 0;
    list.clear();
    CPropStorage in(QStringLiteral("X"));
    bindAll(in);
    // The count of lines applied: 5 means each name matched a binding and each setter returned
    // true.
    EXPECT_EQ(in.FromLines(lines), 5);
    EXPECT_EQ(text, expectedText);
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(real, 0.125);
    EXPECT_EQ(list, expectedList);
}

TEST(PropStorage, ReadStopsAtTheFirstMissingLineAndSaveDropsStaleLines) {
    clearStore();
    writeRaw(QStringLiteral("Gap"), {QStringLiteral("a=1"), QStringLiteral("b=2")});
    {
        auto s = SettingsStore::Open();
        s->setValue(QStringLiteral("Gap/") + SettingsStore::LineName(3), QStringLiteral("d=4"));
    }
    EXPECT_EQ(SettingsStore::ReadSection(QStringLiteral("Gap")),
              (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));

    writeRaw(QStringLiteral("Long"), QStringList(12, QStringLiteral("x=1")));
    ASSERT_TRUE(SettingsStore::WriteSection(QStringLiteral("Long"), {QStringLiteral("y=2")}));
    EXPECT_EQ(rawKeys(QStringLiteral("Long")), QStringList{QStringLiteral("Line0000000000")});
}

TEST(PropStorage, AHugeFileThatIsNoneOfOursIsSetAsideAndTheDefaultsServe) {
    clearStore();
    QString file;
    {
        auto s = SettingsStore::Open();
        file = s->fileName();
    }
    {
        QFile junk(file);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray line("[Junk]\nkey=" + QByteArray(1000, 'x') + "\n");
        // Each line is 11 + 1000 + 1 = 1012 bytes, and 10240 lines make 10 362 880 bytes, above
        // the 10 000 000 checked below.
        for (int i = 0; i < 10 * 1024; ++i) junk.write(line);  // 10 MB
    }
    // Reading the oversized file yields nothing for the section rather than failing.
    EXPECT_TRUE(SettingsStore::ReadSection(QStringLiteral("AutoTable")).isEmpty());
    // Set aside whole, under a name that says why; the store is usable.
    const QStringList aside = QFileInfo(file).dir().entryList(
        {QFileInfo(file).fileName() + QStringLiteral(".too-large-*")}, QDir::Files);
    // Exactly one file was set aside next to the store, and it keeps the full junk content.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_GT(QFileInfo(QFileInfo(file).dir().filePath(aside.first())).size(), 10'000'000);
    ASSERT_TRUE(SettingsStore::WriteSection(QStringLiteral("AutoTable"), {QStringLiteral("a=1")}));
    EXPECT_EQ(SettingsStore::ReadSection(QStringLiteral("AutoTable")),
              QStringList{QStringLiteral("a=1")});
    // The fresh file holds only the one short AutoTable section.
    EXPECT_LT(QFileInfo(file).size(), 1000);
}

// Clearing before the fixture's own SetUp makes every test start as a first run.
class Settings : public AppFixture {
protected:
    void SetUp() override {
        clearStore();
        AppFixture::SetUp();
    }
    // Closes the program and starts it again.
    void Restart() {
        // TearDown closes the program, which writes the shown sections, so the new start reads
        // what was stored.
        TearDown();
        closed_ = false;
        // The prompter is reset between the two runs.
        testenv::Prompter().Reset();
        AppFixture::SetUp();
    }
};

TEST_F(Settings, FirstRunShowsEveryInitialValue) {
    // Main window
    EXPECT_EQ(fmMain->width(), 1084);
    EXPECT_EQ(fmMain->height(), 697);
    // Generator
    EXPECT_EQ(pages::Generator::ModulationShown(), -1);
    EXPECT_FALSE(pages::Generator::CompensationChecked());
    // With no modulation selected (ModulationShown is -1), compensation stays enabled.
    EXPECT_TRUE(pages::Generator::CompensationOffered());  // nothing selected: enabled
    EXPECT_EQ(pages::Generator::DepthShown(), 80);
    EXPECT_EQ(pages::Generator::CompensationLevels(), 12);
    EXPECT_EQ(pages::Generator::FrequencyShown(), 80);
    EXPECT_EQ(pages::Generator::PowerShown(), -10);
    EXPECT_EQ(pages::Generator::AttShown(), 0);
    EXPECT_EQ(pages::Generator::MaxPowerShown(), -2);
    EXPECT_TRUE(pages::Generator::SerialShown().isEmpty());
    // Probe
    EXPECT_EQ(fmFieldProbe->ComPort1.port, QStringLiteral("COM5"));
    EXPECT_EQ(fmFieldProbe->ComPort1.baudRate, 9600);
    EXPECT_EQ(pages::Probe::PortShown(), QStringLiteral("COM5"));
    EXPECT_EQ(pages::Probe::CommandShown(), QStringLiteral("#00?T*"));
    EXPECT_EQ(pages::Probe::TypeShown(), QStringLiteral("PMM EP-600"));
    EXPECT_EQ(pages::Probe::PeriodShown(), QStringLiteral("1000"));
    EXPECT_EQ(pages::Probe::EndFrequencyShown(), QStringLiteral("9250 МГц"));
    EXPECT_EQ(pages::Probe::MinFieldShown(), QStringLiteral("0.14 в/м"));
    // Amplifier
    EXPECT_EQ(pages::Amplifier::StopPointMhz(1), 800);
    EXPECT_EQ(pages::Amplifier::StopPointMhz(4), 4200);
    EXPECT_EQ(pages::Amplifier::PauseSeconds(), 300);
    EXPECT_TRUE(pages::Amplifier::BeepOn());
    EXPECT_FALSE(pages::Amplifier::TimedPause());
    EXPECT_EQ(fmAmplifire->cbgPointsPauseItems.size(), 10);
    // Calibration (shown for the first time now)
    fmMain->acAutoCal->trigger();
    EXPECT_EQ(pages::AutoCal::StartShown(), 80);
    EXPECT_EQ(pages::AutoCal::EndShown(), 200);
    EXPECT_EQ(pages::AutoCal::StepShown(), 1);
    EXPECT_EQ(pages::AutoCal::LimitShown(), QStringLiteral("3"));
    EXPECT_EQ(pages::AutoCal::PointsShown(), QStringLiteral("4"));
    EXPECT_TRUE(pages::AutoCal::OneWindowChecked());
    EXPECT_EQ(pages::AutoCal::MethodShown(), 1);
    EXPECT_EQ(pages::AutoCal::PeriodShown(), QStringLiteral("1000"));
    EXPECT_FLOAT_EQ(fmAutoCal->fieldFactor, 1.8f);
    EXPECT_EQ(pages::AutoCal::Shown().tickMs, 100);
    EXPECT_EQ(fmAutoCal->timerChartUpdate->interval(), 5000);
    EXPECT_FALSE(pages::AutoCal::DepthEnabled());
    fmMain->acManualeCal->trigger();
    EXPECT_EQ(pages::Manual::DefaultLevelShown(), 10);
    EXPECT_EQ(pages::Manual::EndShown(), 100);
    fmMain->acTest->trigger();
    EXPECT_EQ(pages::Test::ModulationShown(), 0);
    EXPECT_FALSE(pages::Test::CompensationOffered());

    // Closing writes every section shown in this run, including the three table pages opened
    // above.
    CloseMain();
    const QStringList groups = childGroups();
    for (const char* section :
         {"Main", "FieldProbe", "Generator", "Amplifire", "AutoTable", "ManualeTable", "TestTable"})
        EXPECT_TRUE(groups.contains(QString::fromLatin1(section))) << section;
}

// Only the main window and the instrument pages are shown at start; the table pages, never shown,
// are not written.
TEST_F(Settings, OnlyShownSectionsAreWrittenAtExit) {
    CloseMain();
    const QStringList groups = childGroups();
    EXPECT_TRUE(groups.contains(QStringLiteral("Main")));
    EXPECT_TRUE(groups.contains(QStringLiteral("Generator")));
    EXPECT_FALSE(groups.contains(QStringLiteral("AutoTable")));
    EXPECT_FALSE(groups.contains(QStringLiteral("TestTable")));
}

TEST_F(Settings, ChangedValueSurvivesASectionSwitchAndARestart) {
    fmMain->acAutoCal->trigger();
    pages::AutoCal::SetFrequencyStep(2.5);
    pages::AutoCal::SetPointsIndex(2);  // 9 points
    // Hiding the page writes its section before the generator page shows.
    fmMain->acGen->trigger();           // leaving writes the section
    EXPECT_TRUE(
        SettingsStore::ReadSection(QStringLiteral("AutoTable"))
            .contains(QStringLiteral("GroupChart.GroupSettings.GroupFreq.edStep.<P>.Value=2.5")));
    // While the page is hidden, this change is lost: showing the page again reads the stored 2.5
    // back.
    pages::AutoCal::SetFrequencyStep(
        7);  // a change while hidden is overwritten by the read on return
    fmMain->acAutoCal->trigger();
    EXPECT_EQ(pages::AutoCal::StepShown(), 2.5);
    // After load: the one-window option follows the point count, whatever was stored.
    EXPECT_FALSE(pages::AutoCal::OneWindowOffered());
    EXPECT_FALSE(pages::AutoCal::OneWindowChecked());

    // A serial with ';' and '=' must survive the restart.
    pages::Generator::SetSerial(QStringLiteral("A12;B=3"));
    fmMain->resize(900, 600);
    Restart();
    EXPECT_EQ(fmMain->width(), 900);
    EXPECT_EQ(fmMain->height(), 600);
    EXPECT_EQ(pages::Generator::SerialShown(), QStringLiteral("A12;B=3"));
    fmMain->acAutoCal->trigger();
    EXPECT_EQ(pages::AutoCal::StepShown(), 2.5);
    EXPECT_EQ(fmAutoCal->PointCount(), 9);
}

TEST_F(Settings, ASectionNeverShownKeepsItsStoredContent) {
    CloseMain();
    const QStringList stored{
        QStringLiteral("GroupChart.GroupParams.GroupFreq.edDefLevel.<P>.Value=30"),
        QStringLiteral("something of an older version")};
    writeRaw(QStringLiteral("ManualeTable"), stored);
    Restart();
    // ManualeTable is not shown in this run, so at exit its lines, including one that is not
    // name=value, stay as written.
    fmMain->acGen->trigger();  // instrument pages only
    CloseMain();
    EXPECT_EQ(SettingsStore::ReadSection(QStringLiteral("ManualeTable")), stored);
}

TEST_F(Settings, AShorterSectionLeavesNoStaleLines) {
    CloseMain();
    writeRaw(QStringLiteral("Generator"), QStringList(30, QStringLiteral("old=1")));
    Restart();
    CloseMain();
    const QStringList keys = rawKeys(QStringLiteral("Generator"));
    // The page's 11 settings (with the generator's family and resource).
    EXPECT_EQ(keys.size(), 11);
    EXPECT_FALSE(keys.contains(QStringLiteral("Line0000000011")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Line0000000010")));
}

TEST_F(Settings, AGarbledSectionLoadsWhatItCan) {
    CloseMain();
    // Each bad line is skipped and its field keeps the default; only the two good lines change the
    // page.
    writeRaw(QStringLiteral("Generator"),
             {QStringLiteral("no equals sign here"),
              QStringLiteral("sPanel.GroupSettings.ceFreq.<P>.Value=\"not a number\""),
              QStringLiteral("sPanel.GroupSettings.edATT.<P>.Value=999"),       // out of range
              QStringLiteral("sPanel.GroupModulation.cbMod.<P>.ItemIndex=12"),  // no such item
              QStringLiteral("sPanel.GroupSettings.cePower.<P>.Value=[1,2"),    // broken JSON
              QStringLiteral("sPanel.GroupSN.ceMaxPower.<P>.Value=5.5"),        // good
              QStringLiteral("sPanel.GroupSN.edSerial.<P>.Text=\"Серия №7\""),  // good
              QStringLiteral("=")});
    writeRaw(QStringLiteral("FieldProbe"), {QStringLiteral("ComPort1.<P>.Port=\"COM7\""),
                                            QStringLiteral("ComPort1.<P>.BaudRate=-3"),
                                            QStringLiteral("sPanel.edTypeFD.<P>.ItemIndex=4")});
    Restart();
    // The defaults hold: frequency 80, ATT 0, no modulation, power -10.
    EXPECT_EQ(pages::Generator::FrequencyShown(), 80);
    EXPECT_EQ(pages::Generator::AttShown(), 0);
    EXPECT_EQ(pages::Generator::ModulationShown(), -1);
    EXPECT_EQ(pages::Generator::PowerShown(), -10);
    EXPECT_EQ(pages::Generator::MaxPowerShown(), 5.5);
    EXPECT_EQ(pages::Generator::SerialShown(), QStringLiteral("Серия №7"));
    // The probe page shows the stored port on its button after load.
    EXPECT_EQ(pages::Probe::PortShown(), QStringLiteral("COM7"));
    // BaudRate -3 is refused and 9600 stays; type index 4 sets the end frequency to 26500 MHz.
    EXPECT_EQ(fmFieldProbe->ComPort1.baudRate, 9600);
    EXPECT_EQ(pages::Probe::EndFrequencyShown(), QStringLiteral("26500 МГц"));
    // The garbled sections do not stop the generator page from showing.
    EXPECT_TRUE(fmGenerator->PageShown());
}

TEST_F(Settings, StoredModulationOffDisablesCompensation) {
    CloseMain();
    // Modulation index 0 means off, which disables compensation even though it is stored checked.
    writeRaw(QStringLiteral("Generator"),
             {QStringLiteral("sPanel.GroupModulation.cbMod.<P>.ItemIndex=0"),
              QStringLiteral("sPanel.GroupModulation.cbKompMod.<P>.Checked=true")});
    writeRaw(QStringLiteral("TestTable"),
             {QStringLiteral("GroupChart.GroupParams.GroupFreq.cbMod.<P>.ItemIndex=3")});
    Restart();
    EXPECT_FALSE(pages::Generator::CompensationOffered());
    EXPECT_FALSE(pages::Generator::CompensationLevelsOffered());
    fmMain->acTest->trigger();
    // The test page's stored modulation 3 offers compensation there.
    EXPECT_TRUE(pages::Test::CompensationOffered());
}

TEST_F(Settings, ARefusedSaveIsReportedAndTheProgramGoesOn) {
    QTemporaryDir dir;
    // A folder where the settings file should be: every write is refused.
    SettingsStore::SetFileOverride(dir.path());
    testenv::Prompter().Answer(zuva::MsgOk);
    fmMain->acAutoCal->trigger();  // hides the instrument pages: their sections are written
    const auto& shown = testenv::Prompter().shown;
    // One box for the switch, naming every section, after the switch is done.
    ASSERT_EQ(shown.size(), 1);
    // Each failed section is named in quotes in a single error box.
    EXPECT_EQ(shown[0].icon, zuva::MsgIcon::Error);
    for (const char* section : {"\"FieldProbe\"", "\"Generator\"", "\"Amplifire\""})
        EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(section))) << section;
    // The page switch completes despite the failed writes.
    EXPECT_TRUE(fmAutoCal->PageShown());
    EXPECT_FALSE(fmGenerator->PageShown());
    // At exit too: one box for the main window and every page.
    testenv::Prompter().Answer(zuva::MsgOk);
    CloseMain();
    // Exit adds exactly one more box.
    EXPECT_EQ(shown.size(), 2);
    // The real file and the prompter are restored so later tests are unaffected.
    SettingsStore::SetFileOverride(QString());
    testenv::Prompter().Reset();
}

TEST_F(Settings, APortChosenForThisRunIsUsedButNeverStored) {
    CloseMain();
    // The stored port is the one the real stand uses.
    writeRaw(QStringLiteral("FieldProbe"), {QStringLiteral("ComPort1.<P>.Port=\"/dev/ttyUSB0\"")});
    TearDown();
    closed_ = false;
    // `zuva --probe-port /dev/pts/9`, or the simulated stand's "SIM".
    stand_.probePort = QStringLiteral("/dev/pts/9");
    AppFixture::SetUp();
    fmMain->acFieldProbe->trigger();
    EXPECT_EQ(fmFieldProbe->ComPort1.port, QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(pages::Probe::PortShown(), QStringLiteral("/dev/pts/9"));
    // The section is written here, but with the stored port, not the run's one.
    fmMain->acGen->trigger();  // leaving writes the section
    CloseMain();
    EXPECT_TRUE(SettingsStore::ReadSection(QStringLiteral("FieldProbe"))
                    .contains(QStringLiteral("ComPort1.<P>.Port=\"/dev/ttyUSB0\"")))
        << SettingsStore::ReadSection(QStringLiteral("FieldProbe")).join('\n').toStdString();
    // The next run on the real stand finds its probe.
    stand_.probePort.clear();
    Restart();
    EXPECT_EQ(fmFieldProbe->ComPort1.port, QStringLiteral("/dev/ttyUSB0"));
}
