/*
 * Builds the main window and runs the program's start-up and shut-down. The constructor opens the
 * event log, lays out the side panel, splitter, tab dock and status bar, ties function keys to
 * side bar positions, and registers the stored window settings. CreateApplicationForms builds the
 * stand, the main window, the splash and every page in a fixed order; WireApplicationForms then
 * gives each run its drivers, journals and the other pages' tables. On the first program-driven
 * show the settings load and the current section's pages are docked. The side bar and the tabs
 * keep each other in step through sectionItem, with switching muting that while a section changes.
 * Closing saves the settings, announces closing and deletes the pages; DestroyApplicationForms
 * deletes the rest, with the stand last.
 */
#include "fmain.h"

#include "widgets/artwork.h"
#include "widgets/docktabs.h"
#include "f_about.h"
#include "widgets/f_wait.h"
#include "fhelp.h"
#include "fpowermeter.h"
#include "freport.h"
#include "widgets/formutil.h"
#include "fsxema.h"
#include "widgets/onoffswitch.h"
#include "widgets/page.h"
#include "platform/platform.h"
#include "widgets/sidebar.h"
#include "platform/ulogclass.h"
#include "platform/versioninfo.h"

#include "calibration/caljournal.h"
#include "calibration/fautocal.h"
#include "immunity/runjournals.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "instruments/famplifire.h"
#include "instruments/fequipment.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/stand.h"
#include "tables/fchange.h"
#include "tables/fmanualecal.h"
#include "widgets/numberedit.h"

#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set by CreateApplicationForms; the window's destructor clears it only while it still points at
// that window.
TfmMain* fmMain = nullptr;

namespace {
// This run works on the simulated stand (set at start-up, before the window).
bool g_simulatedStand = false;
}  // namespace

namespace {

// section indexes kSections; icon indexes the image list given to the side bar.
struct SideBarItem {
    int section;
    const char* caption;
    int icon;
};

const char* const kSections[] = {"Приборы", "Калибровка", "Испытание", "Помощь"};
// Item order within a section is its item index, and the overall order matches pages in FormShow.
// Example: "Ваттметр" is section 0, item 4, which acPowerMeterExecute selects and which docks
// fmPowerMeter.
const SideBarItem kItems[] = {
    {0, "Схема стенда", 0},   {0, "Датчик поля", 1}, {0, "Генератор", 2},
    {0, "Усилитель", 3},      {0, "Ваттметр", 11},   {0, "Оборудование", 10},
    {1, "Автоматическая", 4}, {1, "Ручная", 5},      {1, "Насыщение", 6},
    {2, "Тест", 7},           {2, "Отчет", 8},       {3, "О программе", 9},
};
// First entry of `pages` and number of pages of each section.
const int kSectionFirstPage[] = {0, 6, 9, 11};
// The counts 6+3+2+1 give all twelve pages, and each first page is the running sum of the counts
// before it: 0, 6, 9, 11.
const int kSectionPageCount[] = {6, 3, 2, 1};

}  // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowIcon(artwork::AppIcon());
    resize(1084, 697);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // C1. The event log, next to the program.
    appLog = new LogClass;
    // The log file sits in the program's folder; the constructor writes the start line below, and
    // FormClose deletes the log last.
    appLog->SetFileName(DefaultLogPath(QCoreApplication::applicationDirPath()));

    // C2. Caption with the version of the program file.
    setWindowTitle(CaptionPrefix() + GetFileVersion());
    // Keeps the full caption on the application object so other code can read it without the
    // window.
    qApp->setProperty("title", windowTitle());

    // C3. Start line.
    appLog->Write(QStringLiteral("INFO"), QStringLiteral("Start program: %1 ").arg(windowTitle()));
    // Right after it: nothing measured in a simulated run is real.
    if (g_simulatedStand)
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Работа на симуляторе стенда: приборы не подключены, "
                                     "показания смоделированы"));

    // Layout: side panel | splitter | page panel; status bar below.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // Neither side can be dragged down to nothing, so the side panel cannot vanish through the
    // splitter; it hides only through the check box or its close button.
    Splitter1->setChildrenCollapsible(false);

    ToolSPanel = new QFrame(Splitter1);
    ToolSPanel->setObjectName(QStringLiteral("ToolSPanel"));
    ToolSPanel->setToolTip(QStringLiteral("Меню"));
    ToolSPanel->setFrameShape(QFrame::StyledPanel);
    ToolSPanel->setMinimumWidth(130);
    auto* panelLayout = new QVBoxLayout(ToolSPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto* captionBar = new QWidget(ToolSPanel);
    captionBar->setObjectName(QStringLiteral("ToolSPanelCaption"));
    captionBar->setFixedHeight(18);
    captionBar->setAutoFillBackground(true);
    captionBar->setStyleSheet(
        QStringLiteral("#ToolSPanelCaption { background: #2f4f74; } QLabel { color: white; "
                       "font-weight: bold; } QToolButton { color: white; border: none; }"));
    auto* captionLayout = new QHBoxLayout(captionBar);
    captionLayout->setContentsMargins(4, 0, 1, 0);
    captionLayout->addWidget(new QLabel(QStringLiteral("Меню"), captionBar), 1);
    ToolSPanelCloseButton = new QToolButton(captionBar);
    ToolSPanelCloseButton->setObjectName(QStringLiteral("ToolSPanelClose"));
    ToolSPanelCloseButton->setText(QStringLiteral("✕"));
    ToolSPanelCloseButton->setFixedSize(16, 16);
    captionLayout->addWidget(ToolSPanelCloseButton);
    connect(ToolSPanelCloseButton, &QToolButton::clicked, this, &TfmMain::ToolSPanelClose);
    sbTree = new zuva::CSideBar(ToolSPanel);
    sbTree->SetSectionHeight(40);
    sbTree->SetImages(artwork::SideBarIcons());
    panelLayout->addWidget(captionBar);
    panelLayout->addWidget(sbTree, 1);

    PagePanel = new QWidget(Splitter1);
    PagePanel->setObjectName(QStringLiteral("PagePanel"));
    auto* pageLayout = new QVBoxLayout(PagePanel);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    DockControl = new zuva::CDockTabs(PagePanel);
    pageLayout->addWidget(DockControl);

    Splitter1->addWidget(ToolSPanel);
    Splitter1->addWidget(PagePanel);
    // Extra width from resizing goes to the page panel, and the side panel keeps its width. The
    // starting split is 140 plus the rest of the 1084-pixel window.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({140, 1084 - 140});
    setCentralWidget(Splitter1);

    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFixedHeight(19);
    sbMain->setSizeGripEnabled(true);
    cbToolsPanel = new QCheckBox(QStringLiteral("Меню"), sbMain);
    cbToolsPanel->setObjectName(QStringLiteral("cbToolsPanel"));
    cbToolsPanel->setFixedWidth(80);  // panel 0
    cbToolsPanel->setChecked(true);
    sbMainPanel1 = new QLabel(QStringLiteral("***"), sbMain);
    sbMainPanel1->setObjectName(QStringLiteral("sbMainPanel1"));
    // Rich text because SetStatusText passes HTML from the probe's readings.
    sbMainPanel1->setTextFormat(Qt::RichText);
    sbMainPanel1->setFixedWidth(300);
    sbMain->addWidget(cbToolsPanel);
    sbMain->addWidget(sbMainPanel1);
    setStatusBar(sbMain);
    // clicked fires only on the operator's click, not on setChecked, so ToolSPanelClose can clear
    // the box without re-entering this handler.
    connect(cbToolsPanel, &QCheckBox::clicked, this, &TfmMain::cbToolsPanelClick);

    // Function keys (the actions have no menu; they exist for their keys).
    acHelp =
        MakeAction("acHelp", QStringLiteral("Инструкция"), Qt::Key_F1, &TfmMain::acHelpExecute);
    acFieldProbe = MakeAction("acFieldProbe", QStringLiteral("Настройка датчика поля (F2)"),
                              Qt::Key_F2, &TfmMain::acFieldProbeExecute);
    acGen = MakeAction("acGen", QStringLiteral("Настройка Генератора (F3)"), Qt::Key_F3,
                       &TfmMain::acGenExecute);
    acAmplifire =
        MakeAction("acAmplifire", QStringLiteral("Настройка усилителя (паузы, остановки) F4"),
                   Qt::Key_F4, &TfmMain::acAmplifireExecute);
    acAutoCal = MakeAction("acAutoCal", QStringLiteral("Авто калибровка (F5)"), Qt::Key_F5,
                           &TfmMain::acAutoCalExecute);
    acManualeCal = MakeAction("acManualeCal", QStringLiteral("Ручная калибровка (F6)"), Qt::Key_F6,
                              &TfmMain::acManualeCalExecute);
    acSaturationTest = MakeAction("acSaturationTest", QStringLiteral("Проверка Насыщения (F7)"),
                                  Qt::Key_F7, &TfmMain::acSaturationTestExecute);
    acTest = MakeAction("acTest", QStringLiteral("Тестирование (F8)"), Qt::Key_F8,
                        &TfmMain::acTestExecute);
    acReport =
        MakeAction("acReport", QStringLiteral("Отчет (F9)"), Qt::Key_F9, &TfmMain::acReportExecute);
    acPowerMeter = MakeAction("acPowerMeter", QStringLiteral("Измеритель мощности (F10)"),
                              Qt::Key_F10, &TfmMain::acPowerMeterExecute);
    acEquipment = MakeAction("acEquipment", QStringLiteral("Реестр оборудования (F11)"),
                             Qt::Key_F11, &TfmMain::acEquipmentExecute);

    // C4. Side bar: sections and items; an item's icon is its overall position.
    sbTree->SetItemSize(60);
    // Sections are added in order, and each scans all of kItems, so an item's index within its
    // section is its order of appearance there.
    for (int s = 0; s < 4; ++s) {
        sbTree->AddSection(QString::fromUtf8(kSections[s]));
        for (const SideBarItem& it : kItems)
            if (it.section == s) sbTree->AddItem(s, QString::fromUtf8(it.caption), it.icon);
    }
    connect(sbTree, &zuva::CSideBar::sectionChange, this, &TfmMain::sbTreeSectionChange);
    connect(sbTree, &zuva::CSideBar::itemChange, this, &TfmMain::sbTreeItemChange);
    // A tab chosen directly in the dock moves the side bar selection, through DockControlChange.
    connect(DockControl, &QTabWidget::currentChanged, this, &TfmMain::DockControlChange);

    // C5.
    switching = false;
    // One remembered item per section, all starting at 0, so that returning to a section reopens
    // the tab last used there.
    sectionItem = QList<qint32>(sbTree->SectionCount(), 0);

    // Only registers the settings: loading waits for the first show, once every widget the setters
    // touch is laid out.
    BindStoredProperties();
}

// Registers getter and setter pairs under section "Main". A setter refuses a value that is not an
// integer or lies outside its range, returning false and leaving the window unchanged. Getters
// read normalGeometry, so a maximised window stores its restored size and position.
void TfmMain::BindStoredProperties() {
    psMain = std::make_unique<zuva::CPropStorage>(QStringLiteral("Main"));
    zuva::CPropStorage& s = *psMain;
    // get, set and the limits are copied into the closures, since they must outlive this call; the
    // window is reached through the captured this.
    auto bindGeometry = [&](const char* path, auto get, auto set, int min, int max) {
        s.Add(
            QString::fromLatin1(path), [this, get] { return QVariant(get(this)); },
            [this, set, min, max](const QVariant& v) {
                int x = 0;
                // Example: a stored Height of 50 is under the minimum of 100, so it is refused and
                // the height stays as it was.
                if (!zuva::ToInt(v, &x) || x < min || x > max) return false;
                set(this, x);
                return true;
            });
    };
    bindGeometry(
        "<P>.Height", [](TfmMain* w) { return w->normalGeometry().height(); },
        [](TfmMain* w, int v) { w->resize(w->width(), v); }, 100, 20000);
    bindGeometry(
        "<P>.Left", [](TfmMain* w) { return w->normalGeometry().x(); },
        [](TfmMain* w, int v) { w->move(v, w->y()); }, -20000, 20000);
    bindGeometry(
        "<P>.PixelsPerInch", [](TfmMain* w) { return w->PixelsPerInch; },
        [](TfmMain* w, int v) { w->PixelsPerInch = v; }, 24, 960);
    bindGeometry(
        "<P>.Top", [](TfmMain* w) { return w->normalGeometry().y(); },
        [](TfmMain* w, int v) { w->move(w->x(), v); }, -20000, 20000);
    bindGeometry(
        "<P>.Width", [](TfmMain* w) { return w->normalGeometry().width(); },
        [](TfmMain* w, int v) { w->resize(v, w->height()); }, 200, 20000);
    s.Add(
        QStringLiteral("<P>.WindowState"),
        [this] {
            // A maximised window is reported first even if it is also minimised.
            return QVariant(isMaximized()   ? QStringLiteral("maximized")
                            : isMinimized() ? QStringLiteral("minimized")
                                            : QStringLiteral("normal"));
        },
        [this](const QVariant& v) {
            const QString state = v.toString();
            if (state == QLatin1String("maximized"))
                setWindowState(Qt::WindowMaximized);
            else if (state == QLatin1String("normal") || state == QLatin1String("minimized"))
                setWindowState(Qt::WindowNoState);  // never start minimised
            else
                return false;
            return true;
        });
    bindGeometry(
        "ToolSPanel.<P>.Width", [](TfmMain* w) { return w->ToolSPanel->width(); },
        [](TfmMain* w, int v) {
            // When the splitter is not yet wider than the wanted width, as before layout, the
            // designed window width stands in. A stored 200 then gives sizes of 200 and 884.
            const int total = w->Splitter1->width() > v ? w->Splitter1->width() : 1084;
            w->Splitter1->setSizes({v, total - v});
        },
        40, 2000);
}

TfmMain::~TfmMain() {
    if (fmMain == this) fmMain = nullptr;
}

// The action goes into no menu, so it is added to the window for its shortcut to work;
// WindowShortcut makes the key act while focus is anywhere in this window.
QAction* TfmMain::MakeAction(const char* name, const QString& caption, Qt::Key key,
                             void (TfmMain::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
}

QString TfmMain::GetFileVersion() {
    const QString version = zuva::ReadFileVersion(QCoreApplication::applicationFilePath());
    // An empty version read from the program file is replaced by a fixed notice, so the caption
    // and splash always show some text.
    return version.isEmpty() ? QStringLiteral("нет информации!") : version;
}

// The splash is a child of the main window and is deleted with it. It is shown with its loading
// text before the remaining forms of CreateApplicationForms are built.
void TfmMain::ShowSplash() {
    fAbout = new TfAbout(GetFileVersion(), this);
    fAbout->lbLoading->setVisible(true);
    zuva::ShowAndPaintNow(fAbout);
}

void TfmMain::SetStatusText(const QString& html) {
    sbMainPanel1->setText(html);
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shows coming from the window system, such as a restore from minimised, are ignored; only
    // shows requested by the program load settings and redock pages.
    if (event->spontaneous()) return;
    if (!shownOnce_) {
        shownOnce_ = true;
        // Load happens only once, so later shows keep whatever geometry the operator has set.
        psMain->Load();  // before any page is docked
    }
    FormShow();
}

void TfmMain::FormShow() {
    // The order must match kItems and kSectionFirstPage: index 6 is fmAutoCal, section 1, item 0.
    // A page global that is still null leaves a null entry, which docking and closing skip.
    pages = {fmSxema,   fmFieldProbe, fmGenerator,  fmAmplifire, fmPowerMeter, fmEquipment,
             fmAutoCal, fmManualeCal, fmSaturation, fmTest43,    fmReport,     fmHelp};
    // The section change docks the pages of the current section and reselects its remembered item;
    // the item change then brings that tab to the front.
    sbTreeSectionChange();
    sbTreeItemChange();
    zuva::Clock().sleep(1000);  // the splash stays up meanwhile
    // close hides the splash; the object stays and is deleted with the main window.
    if (fAbout) fAbout->close();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // The close event may arrive more than once: settings are saved and pages destroyed only the
    // first time, and every event is still accepted.
    if (!closed_) {
        closed_ = true;
        zuva::CSettingsSaveBatch batch;  // one box for whatever could not be written
        // A save is tried only when the storage reports a load in this run. A failed save is
        // reported under the storage's section, in the batch opened above.
        if (psMain->LoadedThisRun() && !psMain->Save())
            ReportSettingsSaveFailure(psMain->Section());
        FormClose();
    }
    event->accept();
}

void TfmMain::FormClose() {
    // Announced before any page goes, so the journals connected in WireApplicationForms can end
    // while their runs and tables still exist.
    emit closing();
    // The probe is switched off while its page and driver are still alive.
    if (fmFieldProbe) fmFieldProbe->SwitchOn(false);
    // Each page is closed, prepared and deleted, then its slot is nulled through the reference, so
    // UndockPages or a second pass sees only nulls.
    for (zuva::CPage*& page : pages) {
        if (!page) continue;
        page->CloseForm();
        page->PrepareDestroy();
        delete page;
        page = nullptr;
    }
    // Deleted after the pages so they can still log while closing. The null left behind is what
    // the journal failure handler checks.
    delete appLog;
    appLog = nullptr;
}

// Every page now shown is closed and passed to DockControl->Float, so the dock holds none of the
// old section's pages before the new ones are docked.
void TfmMain::UndockPages() {
    for (zuva::CPage* page : pages) {
        if (page && page->PageShown()) {
            page->CloseForm();
            DockControl->Float(page);
        }
    }
}

// A page with no parent widget is docked first; one that already has a parent is only shown again.
void TfmMain::DockPage(zuva::CPage* page) {
    if (!page->parentWidget()) DockControl->Dock(page);
    page->ShowForm();
}

void TfmMain::sbTreeSectionChange() {
    // Side bar signals before FormShow fills pages do nothing.
    if (pages.isEmpty()) return;
    zuva::CSettingsSaveBatch batch;  // the switch runs to its end; one box afterwards
    // Removing and adding tabs fires DockControlChange; the flag keeps those changes from
    // overwriting the remembered item.
    switching = true;
    UndockPages();
    const int section = sbTree->SectionIndex();
    // Example: section 2 docks pages 9 and 10 (fmTest43, fmReport), then reselects its remembered
    // item. value() gives 0 for an index out of range.
    if (section >= 0 && section < 4) {
        for (int i = 0; i < kSectionPageCount[section]; ++i)
            if (zuva::CPage* page = pages.value(kSectionFirstPage[section] + i)) DockPage(page);
        sbTree->SetItemIndex(sectionItem.value(section));
    }
    switching = false;
}

// The side bar's item index doubles as the tab index, which holds while every page of the section
// is docked, in kItems order.
void TfmMain::sbTreeItemChange() {
    const int section = sbTree->SectionIndex();
    if (section < 0 || section >= sectionItem.size()) return;
    sectionItem[section] = sbTree->ItemIndex();
    DockControl->SetActivePageIndex(sbTree->ItemIndex());
}

void TfmMain::DockControlChange() {
    const int active = DockControl->ActivePageIndex();
    // -1 means the dock has no tab; then the side bar and memory are left alone.
    if (active < 0) return;
    sbTree->SetItemIndex(active);
    const int section = sbTree->SectionIndex();
    // During a section switch the side bar still follows the tab, but the memory keeps the item
    // chosen before the switch.
    if (!switching && section >= 0 && section < sectionItem.size()) sectionItem[section] = active;
}

// Example: F7 calls (1, 2), which selects section "Калибровка" and its third item, "Насыщение".
// sbTreeItemChange is called right after SetItemIndex so the tab follows; nothing happens when the
// side bar already shows the item.
void TfmMain::ExecuteAction(int section, int item) {
    if (sbTree->SectionIndex() != section) sbTree->SetSectionIndex(section);
    if (sbTree->ItemIndex() != item) {
        sbTree->SetItemIndex(item);
        sbTreeItemChange();
    }
}

void TfmMain::cbToolsPanelClick() {
    ToolSPanel->setVisible(cbToolsPanel->isChecked());
}

void TfmMain::ToolSPanelClose() {
    // The check box stays visible and is cleared, so the operator can bring the panel back from
    // the status bar.
    cbToolsPanel->setVisible(true);
    cbToolsPanel->setChecked(false);
    ToolSPanel->hide();
}

namespace {
// The stand's instruments: built before the forms, gone after them.
std::unique_ptr<zuva::CStand> g_stand;
}  // namespace

// Null before CreateApplicationForms and after DestroyApplicationForms resets g_stand.
zuva::CStand* ApplicationStand() {
    return g_stand.get();
}

// The flag is set before the main window is built because its constructor writes the simulated-run
// line to the log. The stand comes first because the probe, generator and power meter pages take
// its instruments.
void CreateApplicationForms(const zuva::StandConfig& stand) {
    g_stand = std::make_unique<zuva::CStand>(stand);
    g_simulatedStand = stand.simulated;
    fmMain = new TfmMain;
    fmMain->ShowSplash();
    menuWaiter = new CWaiter(int8_t(-1));
    fmAutoCal = new TfmAutoCal;
    fmChange = new TfmChange;
    fmFieldProbe = new TfmFieldProbe(*g_stand);
    fmGenerator = new TfmGenerator(g_stand->Generator());
    fmManualeCal = new TfmManualeCal;
    fmPowerMeter = new TfmPowerMeter(*g_stand);
    fmSaturation = new TfmSaturation;
    fmTest43 = new TfmTest43;
    fmAmplifire = new TfmAmplifire;
    fmEquipment = new TfmEquipment;
    fmHelp = new TfmHelp;
    fmHelp->ShowForm();  // the help page opens its contents page at once
    fmSxema = new TfmSxema;
    fmReport = new TfmReport;
    // Runs last because it dereferences every page and the stand built above.
    WireApplicationForms();
}

namespace {
// A function-local static: one operator, built on first use and shared by all three runs and the
// journal failure handler.
zuva::IRunOperator& ProgramOperator() {
    static zuva::CPrompterOperator op;  // the program's message boxes
    return op;
}
}  // namespace

void WireApplicationForms() {
    // The drivers: the generator link and the probe driver (which the
    // calibration page and the status bar show).
    zuva::CStand& stand = *g_stand;
    zuva::CGeneratorLink& generator = stand.Generator();
    zuva::CProbeEP600* probe = &stand.Probe();
    // Only the second text of each probe reading reaches the status bar.
    QObject::connect(probe, &zuva::CProbeEP600::fieldReading, fmMain,
                     [](const QString&, const QString& status) { fmMain->SetStatusText(status); });
    // The three runs, each on its page's table and timers, with its drivers.
    fmAutoCal->AttachRun(
        std::make_unique<zuva::CAutoCalRun>(*fmAutoCal->mdAutoTable, *fmAutoCal, *probe,
                                            *fmAmplifire, generator, ProgramOperator()),
        probe);
    fmAutoCal->run->SetForwardPower(&stand.ForwardPower());
    auto* test = new zuva::CImmunityRun(*fmTest43->mdTestTable, generator, ProgramOperator());
    test->SetProbe(probe);
    test->SetForwardPower(&stand.ForwardPower());
    fmTest43->AttachRun(test);
    auto* saturation = new zuva::CSaturationRun(*fmSaturation->mdSaturationTable, generator, *probe,
                                                ProgramOperator());
    saturation->SetForwardPower(&stand.ForwardPower());
    fmSaturation->AttachRun(saturation);
    // The generator's limit and modulation.
    fmAutoCal->SetMaxPowerDbm(fmGenerator->MaxPowerDbm());
    QObject::connect(fmGenerator, &TfmGenerator::maxPowerChanged, fmAutoCal,
                     &TfmAutoCal::SetMaxPowerDbm);
    // The calibration run and the immunity test reach the generator page through different slots:
    // SetRunModulation and SetModulation.
    QObject::connect(fmAutoCal->run.get(), &zuva::CAutoCalRun::modulationWanted, fmGenerator,
                     &TfmGenerator::SetRunModulation);
    QObject::connect(fmTest43->run, &zuva::CImmunityRun::modulationWanted, fmGenerator,
                     &TfmGenerator::SetModulation);
    // The runs' journals.
    auto* calJournal =
        new zuva::CCalJournalRecorder(*fmAutoCal->run, *fmAutoCal->mdAutoTable, fmAutoCal);
    fmAutoCal->journal = calJournal;
    auto* testJournal =
        new zuva::CTestJournalRecorder(*fmTest43->run, *fmTest43->mdTestTable, fmTest43);
    auto* saturationJournal = new zuva::CSaturationJournalRecorder(
        *fmSaturation->run, *fmSaturation->mdSaturationTable, fmSaturation);
    fmTest43->journal = testJournal;
    // These lambdas read the page globals on every call, so once a page pointer is null the
    // journal gets empty details instead of touching the page.
    testJournal->SetEut([] { return fmTest43 ? fmTest43->Eut() : zuva::EutDetails{}; });
    calJournal->SetPolarization([] { return fmAutoCal ? fmAutoCal->Polarization() : QString(); });
    saturationJournal->SetPolarization(
        [] { return fmSaturation ? fmSaturation->Polarization() : QString(); });
    fmSaturation->journal = saturationJournal;
    // Every journal names the instruments of its run (the generator's
    // resource lets a later start switch off what a killed run left on).
    auto instruments = [&stand] { return stand.Instruments(); };
    for (zuva::CRunRecorder* r :
         std::initializer_list<zuva::CRunRecorder*>{calJournal, testJournal, saturationJournal})
        r->SetInstruments(instruments);
    QObject::connect(fmTest43, &TfmTest43::reactionNoted, testJournal,
                     &zuva::CTestJournalRecorder::NoteEffect);
    QObject::connect(fmMain, &TfmMain::closing, calJournal,
                     &zuva::CCalJournalRecorder::ProgramClosing);
    QObject::connect(fmMain, &TfmMain::closing, testJournal,
                     &zuva::CTestJournalRecorder::ProgramClosing);
    QObject::connect(fmMain, &TfmMain::closing, saturationJournal,
                     &zuva::CSaturationJournalRecorder::ProgramClosing);
    // A journal that stops being written during a run: the run stands still
    // with the output off while the operator decides (after the step that
    // found it is over), and the choice is logged.
    auto whenJournalFails = [](zuva::CRunRecorder* recorder, zuva::RunKind kind,
                               std::function<bool()> hold, std::function<void(bool)> release,
                               std::function<void()> stop) {
        QObject::connect(
            recorder, &zuva::CRunRecorder::failed, recorder, [=](const QString& reason) {
                QTimer::singleShot(0, recorder, [=] {
                    const bool wasRunning = hold();
                    const bool goOn = ProgramOperator().GoOnWithoutJournal(kind, reason, true);
                    // appLog is null once FormClose has run; then the choice is not logged.
                    if (appLog)
                        appLog->Write(
                            QStringLiteral("ERROR"),
                            QStringLiteral("Журнал прогона перестал записываться (%1): %2")
                                .arg(reason, goOn ? QStringLiteral("прогон продолжен без журнала")
                                                  : QStringLiteral("прогон остановлен")));
                    if (goOn)
                        release(wasRunning);
                    else
                        stop();
                });
            });
    };
    zuva::CAutoCalRun* cal = fmAutoCal->run.get();
    // Calibration ends through Abort with a reason; the immunity test and the saturation check end
    // through Stop.
    whenJournalFails(
        calJournal, zuva::RunKind::Calibration, [cal] { return cal->Hold(); },
        [cal](bool was) { cal->Release(was); },
        [cal] { cal->Abort(QStringLiteral("the journal could not be written")); });
    whenJournalFails(
        testJournal, zuva::RunKind::ImmunityTest, [test] { return test->Hold(); },
        [test](bool was) { test->Release(was); }, [test] { test->Stop(); });
    zuva::CSaturationRun* check = fmSaturation->run;
    whenJournalFails(
        saturationJournal, zuva::RunKind::Saturation, [check] { return check->Hold(); },
        [check](bool was) { check->Release(was); }, [check] { check->Stop(); });
    // Tables that pages take from each other.
    fmSaturation->SetManualTableSource(fmManualeCal);
    fmManualeCal->SetAutoTableSource(fmAutoCal);
}

void DestroyApplicationForms() {
    delete fmChange;
    delete fmPowerMeter;
    delete menuWaiter;
    menuWaiter = nullptr;
    delete fmMain;  // and the splash it owns
    // Reset after the main window's deletion, because the pages and runs it held kept references
    // to the stand's instruments.
    g_stand.reset();
}
