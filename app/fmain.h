#pragma once

#include "instruments/standconfig.h"

#include "platform/propstorage.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QSplitter;
class QStatusBar;
class QToolButton;
namespace zuva {
class CDockTabs;
class CSideBar;
class CPage;
}  // namespace zuva

// The main window: a side bar of four sections on the left, the pages of the
// current section docked as tabs on the right, a status bar below.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The side bar, for the screenshot tour that walks it.
    zuva::CSideBar* SideBar() const { return sbTree; }

    QAction* acHelp = nullptr;
    QAction* acFieldProbe = nullptr;
    QAction* acPowerMeter = nullptr;
    QAction* acGen = nullptr;
    QAction* acAmplifire = nullptr;
    QAction* acAutoCal = nullptr;
    QAction* acManualeCal = nullptr;
    QAction* acSaturationTest = nullptr;
    QAction* acTest = nullptr;
    QAction* acReport = nullptr;
    QAction* acEquipment = nullptr;

    // Settings of section "Main": window geometry and the side panel's width.
    std::unique_ptr<zuva::CPropStorage> psMain;
    int PixelsPerInch = 96;

    // Fields
    QList<zuva::CPage*> pages;
    QList<qint32> sectionItem;
    bool switching = false;

    // Handlers
    void FormShow();
    void FormClose();
signals:
    // The program is closing: the pages are about to go (runs still open
    // end their journals).
    void closing();

public:
    void sbTreeSectionChange();
    void sbTreeItemChange();
    void DockControlChange();
    void cbToolsPanelClick();
    void ToolSPanelClose();
    void acFieldProbeExecute() { ExecuteAction(0, 1); }
    void acGenExecute() { ExecuteAction(0, 2); }
    void acAmplifireExecute() { ExecuteAction(0, 3); }
    void acPowerMeterExecute() { ExecuteAction(0, 4); }
    void acEquipmentExecute() { ExecuteAction(0, 5); }
    void acAutoCalExecute() { ExecuteAction(1, 0); }
    void acManualeCalExecute() { ExecuteAction(1, 1); }
    void acSaturationTestExecute() { ExecuteAction(1, 2); }
    void acTestExecute() { ExecuteAction(2, 0); }
    void acReportExecute() { ExecuteAction(2, 1); }
    void acHelpExecute() { ExecuteAction(3, 0); }

    void DockPage(zuva::CPage* page);
    void UndockPages();
    QString GetFileVersion();
    void ShowSplash();

    // Panel 1 of the status bar (simple HTML), written by the probe page.
    void SetStatusText(const QString& html);

    // Caption prefix before the version text.
    static QString CaptionPrefix() { return QStringLiteral("Испытание на устойчивость, версия "); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QFrame* ToolSPanel = nullptr;
    QToolButton* ToolSPanelCloseButton = nullptr;
    zuva::CSideBar* sbTree = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PagePanel = nullptr;
    zuva::CDockTabs* DockControl = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainPanel1 = nullptr;
    QCheckBox* cbToolsPanel = nullptr;

    void ExecuteAction(int section, int item);
    QAction* MakeAction(const char* name, const QString& caption, Qt::Key key,
                        void (TfmMain::*handler)());
    void BindStoredProperties();
    bool closed_ = false;
    bool shownOnce_ = false;
};

extern TfmMain* fmMain;

// Start-up after the application object exists: the main window, the splash
// and every other form, each once, in the program's fixed order.
// The stand's instruments are built here from its configuration, once.
void CreateApplicationForms(const zuva::StandConfig& stand = {});
namespace zuva {
class CStand;
}
// The stand the forms were built with (null before CreateApplicationForms
// and after DestroyApplicationForms): start-up code and tests reach the
// instruments through it; the pages and runs were handed theirs.
zuva::CStand* ApplicationStand();
// The start-up wiring: hands every page the drivers and the other pages'
// tables it needs, so that no page reaches into another.
void WireApplicationForms();
// What the application object's end does: the forms that outlive the main
// window's close (the replace dialog), then the main
// window, and the stand after them. The main window must have been closed
// first.
void DestroyApplicationForms();
