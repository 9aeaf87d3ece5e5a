/*
 * Tests that drive the main window through its side bar, tab strip, function-key actions and
 * shutdown, checking which pages are docked as tabs, which tab is active and which pages are
 * shown. The two helpers read the tab strip through pages::Shell::Tabs(), so every check compares
 * the captions the operator sees. Sections remember their last tab, so the tests switch section,
 * pick an item, leave and come back to see that tab restored. The SimulatedProgram fixture sets
 * its stand and records the log's size before the base SetUp, so it reads only what that start
 * appends.
 */
#include "widgets/docktabs.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/fpowermeter.h"
#include "widgets/onoffswitch.h"
#include "app/freport.h"
#include "app/fsxema.h"
#include "widgets/sidebar.h"
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "calibration/fautocal.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "tables/fmanualecal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QTest>
#include <QToolButton>

namespace {

// Collects every tab's text in index order, so one equality checks both which pages are docked and
// their order.
QStringList tabCaptions() {
    QStringList out;
    for (int i = 0; i < pages::Shell::Tabs()->count(); ++i) out << pages::Shell::Tabs()->tabText(i);
    return out;
}

// A negative ActivePageIndex means no active page; an empty string is returned then, so tabText is
// never called with -1 and a caption comparison simply fails.
QString activeCaption() {
    const int i = pages::Shell::Tabs()->ActivePageIndex();
    return i < 0 ? QString() : pages::Shell::Tabs()->tabText(i);
}

// Captions used by several tests; the function key in brackets is part of the tab text.
const QString kDiagram = QStringLiteral("Схема подключения приборов");
const QString kProbe = QStringLiteral("Настройка датчика поля (F2)");
const QString kManual = QStringLiteral("Ручная калибровка поля (F6)");

}  // namespace

class Navigation : public AppFixture {};

// On start-up, item 0 of section 0 is selected and the six instrument tabs are docked in this
// order.
TEST_F(Navigation, FirstShowDocksTheInstrumentsWithTheDiagramActive) {
    EXPECT_EQ(pages::Shell::SideBar()->SectionIndex(), 0);
    EXPECT_EQ(pages::Shell::SideBar()->ItemIndex(), 0);
    EXPECT_EQ(tabCaptions(),
              (QStringList{kDiagram, kProbe, QStringLiteral("Настройки для Генератора (F3)"),
                           QStringLiteral("Настройки Усилителя (F4)"),
                           QStringLiteral("Настройки для Измерителя Мощности (F10)"),
                           QStringLiteral("Реестр оборудования (F11)")}));
    EXPECT_EQ(activeCaption(), kDiagram);
    EXPECT_TRUE(fmSxema->isVisible());
    // The automatic calibration page belongs to another section, so it is not shown while the
    // instruments are docked.
    EXPECT_FALSE(fmAutoCal->PageShown());
    // The splash was up for a second, then closed.
    EXPECT_EQ(testenv::Clock().sleeps, QList<int>{1000});
    // The help page opened itself at start-up and the first switch closed it.
    EXPECT_FALSE(fmHelp->PageShown());
}

TEST_F(Navigation, SideBarLayoutAndCaption) {
    const QStringList sections{"Приборы", "Калибровка", "Испытание", "Помощь"};
    // Asserted first, so the loop below never reads past the four expected captions.
    ASSERT_EQ(pages::Shell::SideBar()->SectionCount(), 4);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(pages::Shell::SideBar()->SectionCaption(s), sections[s]);
    EXPECT_EQ(pages::Shell::SideBar()->ItemCaption(3, 0), QStringLiteral("О программе"));
    // The four sections hold twelve items in all.
    EXPECT_EQ(pages::Shell::SideBar()->ItemCount(0) + pages::Shell::SideBar()->ItemCount(1) +
                  pages::Shell::SideBar()->ItemCount(2) + pages::Shell::SideBar()->ItemCount(3),
              12);
    EXPECT_EQ(pages::Shell::SideBar()->ItemCaption(0, 4), QStringLiteral("Ваттметр"));
    // Test executables carry no version information.
    EXPECT_EQ(fmMain->windowTitle(),
              QStringLiteral("Испытание на устойчивость, версия нет информации!"));
}

// Trace: section 1 opens on its first tab; clicking item 1 activates the manual page; section 0
// hides that page; returning to section 1 restores the manual tab, its three tabs and item index
// 1.
TEST_F(Navigation, EachSectionReturnsToItsRememberedTab) {
    auto* bar = pages::Shell::SideBar();
    bar->SetSectionIndex(1);  // Калибровка
    EXPECT_EQ(activeCaption(), QStringLiteral("Автоматическая калибровка поля (F5)"));
    bar->ClickItem(1);  // Ручная
    EXPECT_EQ(activeCaption(), kManual);
    bar->SetSectionIndex(0);
    EXPECT_EQ(activeCaption(), kDiagram);
    EXPECT_FALSE(fmManualeCal->PageShown());
    EXPECT_FALSE(fmManualeCal->isVisible());
    bar->SetSectionIndex(1);
    EXPECT_EQ(tabCaptions().size(), 3);
    EXPECT_EQ(activeCaption(), kManual);
    EXPECT_EQ(bar->ItemIndex(), 1);
}

TEST_F(Navigation, FunctionKeyDocksTheTargetSectionAndTab) {
    // The F6 action fired while the instruments are docked moves the side bar to section 1 and
    // item 1 and takes the probe page off screen.
    fmMain->acManualeCal->trigger();  // F6 from "Приборы"
    EXPECT_EQ(pages::Shell::SideBar()->SectionIndex(), 1);
    EXPECT_EQ(tabCaptions(),
              (QStringList{QStringLiteral("Автоматическая калибровка поля (F5)"), kManual,
                           QStringLiteral("Проверка насыщения Усилителя (F7)")}));
    EXPECT_EQ(activeCaption(), kManual);
    EXPECT_EQ(pages::Shell::SideBar()->ItemIndex(), 1);
    EXPECT_FALSE(fmFieldProbe->PageShown());

    // The remembered tab of the calibration section is now the manual page.
    fmMain->acGen->trigger();
    // acGen left the calibration section, so this switch back shows that section's remembered tab.
    pages::Shell::SideBar()->SetSectionIndex(1);
    EXPECT_EQ(activeCaption(), kManual);
}

// Table-driven: each action must carry its single-key shortcut, and triggering it must make its
// page current and shown. The cases jump between sections, so most triggers also change the docked
// tabs.
TEST_F(Navigation, EveryActionReachesItsPage) {
    struct Case {
        QAction* action;
        Qt::Key key;
        zuva::CPage* page;
    };
    const Case cases[] = {
        {fmMain->acHelp, Qt::Key_F1, fmHelp},
        {fmMain->acFieldProbe, Qt::Key_F2, fmFieldProbe},
        {fmMain->acGen, Qt::Key_F3, fmGenerator},
        {fmMain->acAmplifire, Qt::Key_F4, fmAmplifire},
        {fmMain->acPowerMeter, Qt::Key_F10, fmPowerMeter},
        {fmMain->acAutoCal, Qt::Key_F5, fmAutoCal},
        {fmMain->acManualeCal, Qt::Key_F6, fmManualeCal},
        {fmMain->acSaturationTest, Qt::Key_F7, fmSaturation},
        {fmMain->acTest, Qt::Key_F8, fmTest43},
        {fmMain->acReport, Qt::Key_F9, fmReport},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->shortcut(), QKeySequence(c.key));
        c.action->trigger();
        // The page's object name is streamed so a failure says which page did not come up.
        EXPECT_EQ(pages::Shell::Tabs()->currentWidget(), c.page)
            << c.page->objectName().toStdString();
        EXPECT_TRUE(c.page->PageShown());
    }
}

// Sends a real key press to the window instead of triggering the action, so the shortcut itself is
// what reaches the saturation page; the window is made active first so the press can reach it.
TEST_F(Navigation, FunctionKeyPressOnTheWindow) {
    fmMain->activateWindow();
    QApplication::setActiveWindow(fmMain);
    QTest::keyClick(fmMain, Qt::Key_F7);
    EXPECT_EQ(pages::Shell::Tabs()->currentWidget(), fmSaturation);
}

TEST_F(Navigation, F2OnTheActiveProbeTabChangesNothing) {
    fmMain->acFieldProbe->trigger();
    ASSERT_EQ(activeCaption(), kProbe);
    int changes = 0;
    // Connected after the first trigger, so only the repeated F2 is counted.
    QObject::connect(pages::Shell::Tabs(), &QTabWidget::currentChanged, [&] { ++changes; });
    const QStringList before = tabCaptions();
    fmMain->acFieldProbe->trigger();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tabCaptions(), before);
    EXPECT_EQ(activeCaption(), kProbe);
}

TEST_F(Navigation, ClickingATabSelectsTheItemAndIsRemembered) {
    // Index 3 is the amplifier tab in the order checked on start-up. The side bar follows the tab,
    // and after F8 leaves the section, returning to section 0 restores the amplifier tab.
    pages::Shell::Tabs()->setCurrentIndex(3);  // amplifier tab
    EXPECT_EQ(pages::Shell::SideBar()->ItemIndex(), 3);
    fmMain->acTest->trigger();
    pages::Shell::SideBar()->SetSectionIndex(0);
    EXPECT_EQ(pages::Shell::Tabs()->currentWidget(), fmAmplifire);
}

TEST_F(Navigation, HelpSectionShowsOneTab) {
    pages::Shell::SideBar()->SetSectionIndex(3);
    EXPECT_EQ(tabCaptions(), QStringList{QStringLiteral("Инструкция по работе с программой (F1)")});
    EXPECT_EQ(pages::Shell::Tabs()->currentWidget(), fmHelp);
}

// The panel starts with its toggle checked; closing it unchecks the toggle but keeps it visible,
// and each toggle click then flips the panel.
TEST_F(Navigation, SidePanelCloseButtonAndMenuCheckBox) {
    EXPECT_TRUE(pages::Shell::ToolsToggleChecked());
    pages::Shell::CloseToolsPanel();
    EXPECT_FALSE(pages::Shell::ToolsPanelShown());
    EXPECT_FALSE(pages::Shell::ToolsToggleChecked());
    EXPECT_TRUE(pages::Shell::ToolsToggleShown());
    pages::Shell::ClickToolsToggle();
    EXPECT_TRUE(pages::Shell::ToolsPanelShown());
    pages::Shell::ClickToolsToggle();
    EXPECT_FALSE(pages::Shell::ToolsPanelShown());
}

TEST_F(Navigation, TabCaptionFollowsThePageCaption) {
    // Only the first line of a multi-line page title becomes the tab text.
    fmSxema->setWindowTitle(QStringLiteral("Новая схема\nвторая строка"));
    EXPECT_EQ(pages::Shell::Tabs()->tabText(0), QStringLiteral("Новая схема"));
}

// The probe is switched on so the shutdown has something to switch off. Every page's destruction
// and the switch-off are logged in order; the list expects each page exactly once.
TEST_F(Navigation, CloseSwitchesTheProbeOffFirstAndDestroysEveryPageOnce) {
    pages::Probe::SwitchOn(true);
    QStringList order;
    bool probeOffBeforeFirstDestroy = false;
    QObject::connect(pages::Probe::Switch(), &zuva::COnOffSwitch::switchedOff,
                     [&] { order << QStringLiteral("probe off"); });
    for (zuva::CPage* page : fmMain->pages) {
        QObject::connect(page, &QObject::destroyed,
                         [&order, name = page->objectName()] { order << name; });
    }
    // Connected after the loop, so the per-page slot for fmSxema has already appended its name and
    // order is not empty when first() is read.
    QObject::connect(fmSxema, &QObject::destroyed, [&] {
        probeOffBeforeFirstDestroy = order.first() == QStringLiteral("probe off");
    });
    CloseMain();
    EXPECT_TRUE(probeOffBeforeFirstDestroy);
    EXPECT_EQ(order,
              (QStringList{"probe off", "fmSxema", "fmFieldProbe", "fmGenerator", "fmAmplifire",
                           "fmPowerMeter", "fmEquipment", "fmAutoCal", "fmManualeCal",
                           "fmSaturation", "fmTest43", "fmReport", "fmHelp"}));
    // Closing the main window leaves the global log and page pointers null.
    EXPECT_EQ(appLog, nullptr);
    EXPECT_EQ(fmGenerator, nullptr);
}

TEST_F(Navigation, StartLineGoesToTheLogBesideTheProgram) {
    const QString expectedPath = DefaultLogPath(QCoreApplication::applicationDirPath());
    ASSERT_NE(appLog, nullptr);
    EXPECT_EQ(appLog->FileName(), expectedPath);
}

class SimulatedProgram : public AppFixture {
protected:
    void SetUp() override {
        stand_.simulated = true;
        // Only what this start appends counts.
        logStart_ = QFileInfo(DefaultLogPath(QCoreApplication::applicationDirPath())).size();
        AppFixture::SetUp();
    }
    // Byte offset into the shared log where this start's lines begin.
    qint64 logStart_ = 0;
};

TEST_F(SimulatedProgram, SaysSoRightAfterTheStartLine) {
    QFile log(appLog->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart_);
    // The log is read as CP1251 and split on CR LF, dropping empty pieces.
    const QStringList lines =
        zuva::FromCp1251(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Other test programs share this log: look for a start line with the
    // simulated stand's line right after it.
    bool found = false;
    // The bound i + 1 < size keeps lines[i + 1] in range; the loop stops at the first match.
    for (qsizetype i = 0; i + 1 < lines.size() && !found; ++i)
        found = lines[i].contains(QStringLiteral("[INFO]Start program: ")) &&
                lines[i + 1].contains(QStringLiteral("[INFO]Работа на симуляторе стенда"));
    EXPECT_TRUE(found);
}

TEST_F(Navigation, TheMethodIsInSightAndTheReadingsNeverReflow) {
    // At the window's first size.
    pages::ShowAutoCal();
    EXPECT_TRUE(pages::AutoCal::MethodInSight());
    pages::ShowProbe();
    // The width for a two-digit reading is the reference; a seven-digit and a two-digit reading
    // must take the same width.
    const int small = pages::Probe::ReadingsWidthShowing(QStringLiteral("Общая 0.02(в/м)"));
    EXPECT_EQ(pages::Probe::ReadingsWidthShowing(QStringLiteral("Общая 1234.56(в/м)")), small);
    EXPECT_EQ(pages::Probe::ReadingsWidthShowing(QStringLiteral("Общая 5.4(в/м)")), small);
}
