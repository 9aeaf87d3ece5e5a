#include "pages.h"

#include "app/fmain.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "tables/datasetmodel.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"

#include <QAction>
#include <QCheckBox>
#include <QWindow>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace pages {

void ShowAutoCal() {
    fmMain->acAutoCal->trigger();
}
void ShowGenerator() {
    fmMain->acGen->trigger();
}
void ShowProbe() {
    fmMain->acFieldProbe->trigger();
}
void ShowTest() {
    fmMain->acTest->trigger();
}
void ShowSaturation() {
    fmMain->acSaturationTest->trigger();
}

void SwitchInstrumentsOn() {
    fmGenerator->GenSwitch->SetStateOn(true);
    fmFieldProbe->SwitchCOMPort->SetStateOn(true);
}

zuva::RunSettings AutoCal::Shown() {
    return fmAutoCal->Settings();
}

void AutoCal::Set(const zuva::RunSettings& settings) {
    fmAutoCal->ApplySettings(settings);
}

int AutoCal::PointColumnsShown() {
    int n = 0;
    const QList<zuva::GridColumn>& columns = fmAutoCal->autoModel->Columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].field.startsWith(QLatin1String("Point")) &&
            !fmAutoCal->dfAutoTable->isColumnHidden(c))
            ++n;
    return n;
}

zuva::CDataSet& AutoCal::Table() {
    return *fmAutoCal->mdAutoTable;
}

void AutoCal::Start() {
    fmAutoCal->sbStart->click();
}

void AutoCal::PauseOrContinue() {
    fmAutoCal->sbPause->click();
}

QString AutoCal::PauseCaption() {
    return fmAutoCal->sbPause->text();
}

bool AutoCal::Running() {
    return fmAutoCal->IsRunning();
}

void AutoCal::Drive(int maxTicks) {
    for (int i = 0; i < maxTicks && fmAutoCal->timerAutoCal->isActive(); ++i) {
        if (fmFieldProbe->timerTotal->isActive()) fmFieldProbe->timerTotalTimer();
        for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();  // the reply arrives
        fmAutoCal->timerAutoCalTimer();
    }
}

QWindow* AutoCal::StopButtonAt(QPoint* inWindow) {
    QWidget* top = fmAutoCal->sbStop->window();
    *inWindow = fmAutoCal->sbStop->mapTo(top, fmAutoCal->sbStop->rect().center());
    return top->windowHandle();
}

void Amplifier::ArmStopPoint(double mhz) {
    fmAmplifire->cbTimerPause->setChecked(false);
    fmAmplifire->edPoint01->setValue(mhz);
    fmAmplifire->cbPoint01->setChecked(true);
}

}  // namespace pages
