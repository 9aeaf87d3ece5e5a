/*
 * Page objects that tests use to drive the program's pages. Each method finds one widget of a page
 * by its object name through FindWidget, which aborts the process if the name is missing, and then
 * reads it or sets it the way an operator would. The page pointers fmMain, fmAutoCal and the rest
 * are shared state, and a page is brought up by triggering its fmMain action. For a run in
 * progress, a test checks whether a named step is on and then fires that step's timer itself
 * instead of waiting for it. Setters mostly call the widgets' own setters, and a few use QTest
 * mouse clicks or QAbstractButton::click.
 */
#include "pages.h"

#include "findwidget.h"
#include "calibration/autochart.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"

#include "app/fmain.h"
#include "app/fhelp.h"
#include "widgets/docktabs.h"
#include "widgets/sidebar.h"
#include "app/freport.h"
#include "fakes.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "instruments/famplifire.h"
#include "tables/fmanualecal.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "app/fpowermeter.h"
#include "tables/datasetmodel.h"
#include "widgets/nowplaying.h"
#include "widgets/radiogroup.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QContextMenuEvent>
#include <QTest>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QTextBrowser>
#include <QToolButton>
#include <QWindow>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace pages {

// Passes on whatever the run's FireStep reports for the named step.
bool FireStep(const zuva::IRun& run, const char* name) {
    return run.FireStep(name);
}

// Tells whether the run's named step is on. Drive and the Stepping queries use this as their loop
// or test condition.
bool StepOn(const zuva::IRun& run, const char* name) {
    return run.StepOn(name);
}

// Each Show function triggers the main window's action for a page, the same action a menu choice
// fires.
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

// Sets both switches through SetStateOn and triggers no page action first. The operated program's
// version instead shows each page and clicks a switch only when it is off.
void SwitchInstrumentsOn() {
    FindWidget<zuva::COnOffSwitch>(fmGenerator, "GenSwitch")->SetStateOn(true);
    FindWidget<zuva::COnOffSwitch>(fmFieldProbe, "SwitchCOMPort")->SetStateOn(true);
}

// The generator's log, read as the plain text of its status editor.
QString GeneratorLog() {
    return FindWidget<QPlainTextEdit>(fmGenerator, "meStatus")->toPlainText();
}

QString ProbeLog() {
    return FindWidget<QPlainTextEdit>(fmFieldProbe, "Memo1")->toPlainText();
}

// Reports the settings as the page itself gathers them. Set applies a whole RunSettings at once,
// so a test can read, change and write back.
zuva::RunSettings AutoCal::Shown() {
    return fmAutoCal->Settings();
}

void AutoCal::Set(const zuva::RunSettings& settings) {
    fmAutoCal->ApplySettings(settings);
}

// Counts the grid columns bound to "Point" fields that are not hidden. The model's column index c
// is used as the grid's column index. Example: fields Freq and Point1 to Point9, with Point5 to
// Point9 hidden, give 4.
int AutoCal::PointColumnsShown() {
    int n = 0;
    const QList<zuva::GridColumn>& columns = fmAutoCal->autoModel->Columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].field.startsWith(QLatin1String("Point")) &&
            !FindWidget<zuva::CDataGrid>(fmAutoCal, "dfAutoTable")->isColumnHidden(c))
            ++n;
    return n;
}

// The page's live table data, by reference, so a test reads and edits the rows the page shows.
zuva::CDataSet& AutoCal::Table() {
    return *fmAutoCal->mdAutoTable;
}

// QAbstractButton::click emits the click signals without a mouse event and does nothing on a
// disabled button. There is no visibility check, unlike Click in the operated program.
void AutoCal::Start() {
    FindWidget<QPushButton>(fmAutoCal, "sbStart")->click();
}

void AutoCal::PauseOrContinue() {
    FindWidget<QPushButton>(fmAutoCal, "sbPause")->click();
}

// The caption of the same button that PauseOrContinue presses.
QString AutoCal::PauseCaption() {
    return FindWidget<QPushButton>(fmAutoCal, "sbPause")->text();
}

bool AutoCal::Running() {
    return fmAutoCal->IsRunning();
}

// Runs at most maxTicks ticks, and checks before each one that the tick step is still on. So it
// stops early once the run turns the step off, and maxTicks bounds it otherwise. Example: with
// maxTicks 50 and the step going off after the 12th fire, 12 ticks run.
void AutoCal::Drive(int maxTicks) {
    for (int i = 0; i < maxTicks && StepOn(*fmAutoCal->run, "tick"); ++i) {
        // The probe's total-reading handler is called by hand when its timer is active, so the
        // request goes out on this pass instead of when the timer elapses.
        if (fmFieldProbe->timerTotal->isActive()) fmFieldProbe->timerTotalTimer();
        for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();  // the reply arrives
        FireStep(*fmAutoCal->run, "tick");
    }
}

namespace {
// Looks a step timer up by name. Its callers use the result at once, so every name passed must be
// one of that run's steps.
const zuva::IRun::StepTimer* Timer(const zuva::IRun& run, const char* name) {
    return run.FindStep(name);
}
}  // namespace

// Tells whether the tick step is on. Step fires one tick with no probe handling, unlike Drive.
bool AutoCal::Stepping() {
    return StepOn(*fmAutoCal->run, "tick");
}

void AutoCal::Step() {
    Timer(*fmAutoCal->run, "tick")->fire();
}

// The test page's run steps through "dwellTimer". StepMs reads the interval of that step's QTimer.
bool Test::Stepping() {
    return StepOn(*fmTest43->run, "dwellTimer");
}

int Test::StepMs() {
    return Timer(*fmTest43->run, "dwellTimer")->timer->interval();
}

void Test::Step() {
    Timer(*fmTest43->run, "dwellTimer")->fire();
}

// The saturation run has two steps, "rowTimer" and "watchTimer", which are queried and fired
// separately.
bool Saturation::RowStepping() {
    return StepOn(*fmSaturation->run, "rowTimer");
}

bool Saturation::Watching() {
    return StepOn(*fmSaturation->run, "watchTimer");
}

int Saturation::RowStepMs() {
    return Timer(*fmSaturation->run, "rowTimer")->timer->interval();
}

void Saturation::StepRow() {
    Timer(*fmSaturation->run, "rowTimer")->fire();
}

void Saturation::Watch() {
    Timer(*fmSaturation->run, "watchTimer")->fire();
}

// Returns the top-level window holding the stop button. Through inWindow, which must be non-null,
// it also gives the button's centre mapped into that window's coordinates, so a test can deliver
// window-level input right on the button.
QWindow* AutoCal::StopButtonAt(QPoint* inWindow) {
    QWidget* top = FindWidget<QPushButton>(fmAutoCal, "sbStop")->window();
    *inWindow = FindWidget<QPushButton>(fmAutoCal, "sbStop")
                    ->mapTo(top, FindWidget<QPushButton>(fmAutoCal, "sbStop")->rect().center());
    return top->windowHandle();
}

// Gives the note editor focus first, as a typing operator's would have.
void Manual::TypeNote(const QString& text) {
    FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue")->setFocus();
    // Key by key with the character as the key's text (Cyrillic too).
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue"),
                            Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A real Backspace key click, so it deletes before the editor's cursor wherever NoteCursorTo left
// it.
void Manual::NoteBackspace() {
    QTest::keyClick(FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue"), Qt::Key_Backspace);
}

// QTextCursor is a value, so the moved copy has to be set back on the editor. Positions count
// characters from 0. Example: for the note "abc", position 1 puts the cursor between a and b, and
// NoteBackspace then leaves "bc".
void Manual::NoteCursorTo(int position) {
    QTextCursor c = FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue")->textCursor();
    c.setPosition(position);
    FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue")->setTextCursor(c);
}

QString Manual::Note() {
    return FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue")->toPlainText();
}

// The grid's current row, or -1 when the grid has no current index.
int Test::GridRow() {
    const QModelIndex i = FindWidget<zuva::CDataGrid>(fmTest43, "dfTestGrid")->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString Test::NowPlaying() {
    return FindWidget<zuva::CNowPlaying>(fmTest43, "lbNowPlaying")->text();
}

// Makes column 0 of the row current, using the page's own test model for the index.
void Test::SelectRow(int row) {
    FindWidget<zuva::CDataGrid>(fmTest43, "dfTestGrid")
        ->setCurrentIndex(fmTest43->testModel->index(row, 0));
}

// Works on the grid's frozen view, which holds column 0. It right-clicks the centre of the row's
// first cell and then sends a context-menu event at the same point.
QStringList Test::RightClickFrequency(int row) {
    QTableView* frozen = FindWidget<zuva::CDataGrid>(fmTest43, "dfTestGrid")->FrozenView();
    const QPoint at = frozen->visualRect(fmTest43->testModel->index(row, 0)).center();
    QTest::mouseClick(frozen->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, frozen->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(frozen->viewport(), &menu);
    QStringList items;
    // An empty list means the menu did not open for that row.
    if (!FindWidget<TPopupMenuEh>(fmTest43, "pmTable43")->isVisible()) return items;
    // Separators are skipped, so the list holds only action texts in menu order. The menu is then
    // closed so it does not stay open into the next step.
    for (QAction* a : FindWidget<TPopupMenuEh>(fmTest43, "pmTable43")->actions())
        if (!a->isSeparator()) items << a->text();
    FindWidget<TPopupMenuEh>(fmTest43, "pmTable43")->close();
    return items;
}

int Saturation::GridRow() {
    const QModelIndex i =
        FindWidget<zuva::CDataGrid>(fmSaturation, "dfSaturationGrid")->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString Saturation::NowPlaying() {
    return FindWidget<zuva::CNowPlaying>(fmSaturation, "lbNowPlaying")->text();
}

// Processes events first so pending layout has been applied. The scroll area is found as the
// grandparent of GroupSettings. The method group is in sight only when it is visible and its whole
// rectangle, mapped into the viewport, lies inside the viewport. Example: in a viewport 300 px
// high, a group at y 280 and 40 px tall ends at 320, so the result is false.
bool AutoCal::MethodInSight() {
    QApplication::processEvents();
    QWidget* method = FindWidget<zuva::CRadioGroup>(fmAutoCal, "rgMetod");
    auto* scroll = qobject_cast<QScrollArea*>(
        FindWidget<QFrame>(fmAutoCal, "GroupSettings")->parentWidget()->parentWidget());
    if (!scroll || !method->isVisible()) return false;
    const QRect inViewport(method->mapTo(scroll->viewport(), QPoint(0, 0)), method->size());
    return scroll->viewport()->rect().contains(inViewport);
}

// Puts the reading into the total label, then activates the layout of the readings group's parent
// and processes events. That way the returned width is the one laid out for this text.
int Probe::ReadingsWidthShowing(const QString& reading) {
    FindWidget<QLabel>(fmFieldProbe, "lbTotalVM")->setText(reading);
    QWidget* group = fmFieldProbe->findChild<QWidget*>(QStringLiteral("GroupReadings"));
    group->parentWidget()->layout()->activate();
    QApplication::processEvents();
    return group->width();
}

void Report::Show() {
    fmMain->acReport->trigger();
}

// Collects the text in column index 4 (the fifth column) of every run row, top to bottom.
QStringList Report::Journals() {
    QStringList out;
    for (int r = 0; r < FindWidget<QTableWidget>(fmReport, "tbRuns")->rowCount(); ++r)
        out << FindWidget<QTableWidget>(fmReport, "tbRuns")->item(r, 4)->text();
    return out;
}

void Report::Select(int row) {
    FindWidget<QTableWidget>(fmReport, "tbRuns")->selectRow(row);
}

// A pixmap's cacheKey changes when the label gets a different pixmap. Comparing keys before and
// after an action tells whether the preview was replaced.
qint64 Report::PreviewKey() {
    return FindWidget<QLabel>(fmReport, "lbPreview")->pixmap().cacheKey();
}

// Types the laboratory name character by character with focus set first, the same way TypeNote
// does.
void Report::TypeLab(const QString& text) {
    FindWidget<QLineEdit>(fmReport, "edLab")->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, FindWidget<QLineEdit>(fmReport, "edLab"), Qt::Key_unknown,
                            QString(ch), Qt::NoModifier);
}

// A 2 ms timer calls during whenever events are processed while the click is handled, so the
// callback runs while the save is under way. The file name is queued before the click because the
// prompt is asked from inside it. The timer is a local and stops when the function returns.
void Report::SavePdf(const QString& path, const std::function<void()>& during) {
    QTimer meanwhile;
    meanwhile.setInterval(2);
    QObject::connect(&meanwhile, &QTimer::timeout, during);
    meanwhile.start();
    testenv::Prompter().AnswerFile(path);
    QTest::mouseClick(FindWidget<QPushButton>(fmReport, "btPdf"), Qt::LeftButton);
}

// True only when both the PDF and the HTML buttons are enabled.
bool Report::SaveButtonsEnabled() {
    return FindWidget<QPushButton>(fmReport, "btPdf")->isEnabled() &&
           FindWidget<QPushButton>(fmReport, "btHtml")->isEnabled();
}

// Sets the fields with setText, which emits no editingFinished, and standard is an index into
// cbStandard.
void Report::SetLab(const QString& lab, const QString& customer, const QString& approvedBy,
                    const QString& prefix, const QString& uncertaintyDb, int standard) {
    FindWidget<QLineEdit>(fmReport, "edLab")->setText(lab);
    FindWidget<QLineEdit>(fmReport, "edCustomer")->setText(customer);
    FindWidget<QLineEdit>(fmReport, "edApprovedBy")->setText(approvedBy);
    FindWidget<QLineEdit>(fmReport, "edPrefix")->setText(prefix);
    FindWidget<QLineEdit>(fmReport, "edUncertainty")->setText(uncertaintyDb);
    FindWidget<QComboBox>(fmReport, "cbStandard")->setCurrentIndex(standard);
}

bool Report::VerdictOffered() {
    return FindWidget<QGroupBox>(fmReport, "GroupVerdict")->isEnabled();
}

// The verdict is looked up by item data, not by text. A code that is not in the combo gives index
// -1, which leaves the combo with no current item.
void Report::WriteVerdict(const QString& verdict, const QString& effects) {
    FindWidget<QComboBox>(fmReport, "cbVerdict")
        ->setCurrentIndex(FindWidget<QComboBox>(fmReport, "cbVerdict")->findData(verdict));
    FindWidget<QLineEdit>(fmReport, "edEffects")->setText(effects);
    QTest::mouseClick(FindWidget<QPushButton>(fmReport, "btVerdict"), Qt::LeftButton);
}

// Returns the current item's data, the same kind of code that WriteVerdict takes.
QString Report::VerdictShown() {
    return FindWidget<QComboBox>(fmReport, "cbVerdict")->currentData().toString();
}

// The three combos are matched by item data, as in WriteVerdict.
void Test::StateEut(const QString& name, const QString& mode, const QString& polarization,
                    const QString& face, const QString& criterion, const QString& deviations) {
    FindWidget<QLineEdit>(fmTest43, "edEut")->setText(name);
    FindWidget<QLineEdit>(fmTest43, "edEutMode")->setText(mode);
    FindWidget<QComboBox>(fmTest43, "cbPolarization")
        ->setCurrentIndex(
            FindWidget<QComboBox>(fmTest43, "cbPolarization")->findData(polarization));
    FindWidget<QComboBox>(fmTest43, "cbEutFace")
        ->setCurrentIndex(FindWidget<QComboBox>(fmTest43, "cbEutFace")->findData(face));
    FindWidget<QComboBox>(fmTest43, "cbCriterion")
        ->setCurrentIndex(FindWidget<QComboBox>(fmTest43, "cbCriterion")->findData(criterion));
    FindWidget<QLineEdit>(fmTest43, "edDeviations")->setText(deviations);
}

// Makes the row current before the stop action is triggered, the order that a right click followed
// by a menu choice gives.
void Test::MarkStop(int row) {
    SelectRow(row);
    fmTest43->mnStopOn->trigger();
}

bool Test::LevelOnPowerOffered() {
    return FindWidget<QCheckBox>(fmTest43, "cbLevelOnPower")->isEnabled();
}

void Test::LevelOnPower(bool on) {
    FindWidget<QCheckBox>(fmTest43, "cbLevelOnPower")->setChecked(on);
}

// SetTestField and TestFieldShown write and read the same field edit.
void Test::SetTestField(double vm) {
    FindWidget<zuva::CNumberEdit>(fmTest43, "ceTestField")->setValue(vm);
}

double Test::TestFieldShown() {
    return FindWidget<zuva::CNumberEdit>(fmTest43, "ceTestField")->value();
}

QString Test::PowerFileNote() {
    return FindWidget<QLabel>(fmTest43, "lbPowerFile")->text();
}

// Sets the check box whose object name is "rbPower".
void Test::OutputOffBetweenRows(bool on) {
    FindWidget<QCheckBox>(fmTest43, "rbPower")->setChecked(on);
}

// windowDb 10 triggers the 10 dB evaluation, and any other value triggers the 6 dB one. For
// example, 3 gives 6 dB.
void AutoCal::Evaluate(int windowDb) {
    (windowDb == 10 ? fmAutoCal->calcBest10dB : fmAutoCal->calcBest6dB)->trigger();
}

// The value is written through the model's setData at the column found for the field name, not
// through a cell editor. So the model receives the text as a string under EditRole.
void AutoCal::EditCell(int row, const QString& field, const QString& text) {
    // "Только чтение" off from the table's menu first, as the operator does.
    if (FindWidget<zuva::CDataGrid>(fmAutoCal, "dfAutoTable")->ReadOnly())
        FindWidget<TPopupMenuEh>(fmAutoCal, "pmAutoTable")
            ->findChild<QAction*>(QStringLiteral("miReadOnlyClick"))
            ->trigger();
    zuva::CDataSetModel* model = fmAutoCal->autoModel;
    model->setData(model->index(row, model->ColumnOf(field)), text, Qt::EditRole);
}

// The polarization combo is matched by item data, so code is a data value, not a caption.
void AutoCal::SetPolarization(const QString& code) {
    FindWidget<QComboBox>(fmAutoCal, "cbPolarization")
        ->setCurrentIndex(FindWidget<QComboBox>(fmAutoCal, "cbPolarization")->findData(code));
}

// Turns the timed pause off, sets stop point 01's frequency and arms it last. This is the same
// order the operated program uses for ZUVA_STOP_AT.
void Amplifier::ArmStopPoint(double mhz) {
    FindWidget<QCheckBox>(fmAmplifire, "cbTimerPause")->setChecked(false);
    FindWidget<zuva::CNumberEdit>(fmAmplifire, "edPoint01")->setValue(mhz);
    FindWidget<QCheckBox>(fmAmplifire, "cbPoint01")->setChecked(true);
}

}  // namespace pages

namespace pages {

// Qt's check box and combo setters emit their change signals only when the value really changes,
// so setting the value already shown emits nothing.
void AutoCal::SetStart(double mhz) {
    FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStartFreq")->setValue(mhz);
}

void AutoCal::SetEnd(double mhz) {
    FindWidget<zuva::CNumberEdit>(fmAutoCal, "edEndFreq")->setValue(mhz);
}

void AutoCal::SetFrequencyStep(double step) {
    FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStep")->setValue(step);
}

// Takes a combo index, while PeriodShown returns the item's text.
void AutoCal::SetPeriodIndex(int index) {
    FindWidget<QComboBox>(fmAutoCal, "edUpdatePeriod")->setCurrentIndex(index);
}

// Takes an index into rgMetod. The operated program uses 0 for the field method and 1 otherwise.
void AutoCal::SetMethod(int index) {
    FindWidget<zuva::CRadioGroup>(fmAutoCal, "rgMetod")->SetItemIndex(index);
}

void AutoCal::SetPointsIndex(int index) {
    FindWidget<QComboBox>(fmAutoCal, "cbTypeSetup")->setCurrentIndex(index);
}

void AutoCal::SetLastPower(bool on) {
    FindWidget<QCheckBox>(fmAutoCal, "cbLastPower")->setChecked(on);
}

void AutoCal::SetFastLevel(bool on) {
    FindWidget<QCheckBox>(fmAutoCal, "cbFastLevel")->setChecked(on);
}

void AutoCal::SetOneWindow(bool on) {
    FindWidget<QCheckBox>(fmAutoCal, "cbOneWindow")->setChecked(on);
}

void AutoCal::SetAxis(int index) {
    FindWidget<QComboBox>(fmAutoCal, "cbFieldAxis")->setCurrentIndex(index);
}

double AutoCal::StartShown() {
    return FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStartFreq")->value();
}

double AutoCal::EndShown() {
    return FindWidget<zuva::CNumberEdit>(fmAutoCal, "edEndFreq")->value();
}

double AutoCal::StepShown() {
    return FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStep")->value();
}

// The text of cbLimit's current item.
QString AutoCal::LimitShown() {
    return FindWidget<QComboBox>(fmAutoCal, "cbLimit")->currentText();
}

QString AutoCal::PointsShown() {
    return FindWidget<QComboBox>(fmAutoCal, "cbTypeSetup")->currentText();
}

QString AutoCal::PeriodShown() {
    return FindWidget<QComboBox>(fmAutoCal, "edUpdatePeriod")->currentText();
}

int AutoCal::MethodShown() {
    return FindWidget<zuva::CRadioGroup>(fmAutoCal, "rgMetod")->ItemIndex();
}

bool AutoCal::OneWindowOffered() {
    return FindWidget<QCheckBox>(fmAutoCal, "cbOneWindow")->isEnabled();
}

bool AutoCal::OneWindowChecked() {
    return FindWidget<QCheckBox>(fmAutoCal, "cbOneWindow")->isChecked();
}

bool AutoCal::FastLevelChecked() {
    return FindWidget<QCheckBox>(fmAutoCal, "cbFastLevel")->isChecked();
}

// Reports whether the ceDEPT edit accepts input.
bool AutoCal::DepthEnabled() {
    return FindWidget<zuva::CNumberEdit>(fmAutoCal, "ceDEPT")->isEnabled();
}

QString AutoCal::FieldShown() {
    return FindWidget<QLabel>(fmAutoCal, "lbFieldProbe")->text();
}

bool AutoCal::StartEnabled() {
    return FindWidget<QPushButton>(fmAutoCal, "sbStart")->isEnabled();
}

bool AutoCal::PauseEnabled() {
    return FindWidget<QPushButton>(fmAutoCal, "sbPause")->isEnabled();
}

QWidget* AutoCal::StartButton() {
    return FindWidget<QPushButton>(fmAutoCal, "sbStart");
}

bool AutoCal::ResultShown() {
    return FindWidget<zuva::CDataGrid>(fmAutoCal, "dfAutoTableResult")->isVisible();
}

// isVisibleTo(fmAutoCal) is true when the result grid would show once the page is shown.
// ResultShown needs the grid actually visible on screen.
bool AutoCal::ResultVisibleOnPage() {
    return FindWidget<zuva::CDataGrid>(fmAutoCal, "dfAutoTableResult")->isVisibleTo(fmAutoCal);
}

// Reads the label's dynamic property "frame". toInt gives 0 when the property is not set.
int AutoCal::AnimationFrame() {
    return FindWidget<QLabel>(fmAutoCal, "AnimatedImageAuto")->property("frame").toInt();
}

zuva::CDataGrid* AutoCal::Grid() {
    return FindWidget<zuva::CDataGrid>(fmAutoCal, "dfAutoTable");
}

zuva::CAutoChartView* AutoCal::Chart() {
    return FindWidget<zuva::CAutoChartView>(fmAutoCal, "DBChart1");
}

TPopupMenuEh* AutoCal::Menu() {
    return FindWidget<TPopupMenuEh>(fmAutoCal, "pmAutoTable");
}

// Switches tabs through the page's own ShowTab, not through a tab widget.
void AutoCal::ShowTab(int index) {
    fmAutoCal->ShowTab(index);
}

// Resets the zoom with a click on RxSpeedButton3.
void AutoCal::ResetZoom() {
    FindWidget<QPushButton>(fmAutoCal, "RxSpeedButton3")->click();
}

QString AutoCal::ValueXY() {
    return FindWidget<QLabel>(fmAutoCal, "lbValueXY")->text();
}

QString AutoCal::Footer() {
    return FindWidget<QLabel>(fmAutoCal, "lbFooter")->text();
}

}  // namespace pages

namespace pages {

// Each SetPeriodIndex below takes an index into that page's own edUpdatePeriod combo.
void Test::SetPeriodIndex(int index) {
    FindWidget<QComboBox>(fmTest43, "edUpdatePeriod")->setCurrentIndex(index);
}

void Test::SetModulation(int index) {
    FindWidget<QComboBox>(fmTest43, "cbMod")->setCurrentIndex(index);
}

// The check box is set before the level count, so each takes effect in that order.
void Test::SetCompensation(bool on, int levels) {
    FindWidget<QCheckBox>(fmTest43, "cbKompMod")->setChecked(on);
    FindWidget<zuva::CIntEdit>(fmTest43, "edKompMod")->setValue(levels);
}

int Test::ModulationShown() {
    return FindWidget<QComboBox>(fmTest43, "cbMod")->currentIndex();
}

bool Test::CompensationOffered() {
    return FindWidget<QCheckBox>(fmTest43, "cbKompMod")->isEnabled();
}

double Test::DefaultLevelShown() {
    return FindWidget<zuva::CNumberEdit>(fmTest43, "edDefLevelMT")->value();
}

bool Test::DwellByTimer() {
    return FindWidget<QRadioButton>(fmTest43, "rbTimer")->isChecked();
}

// The settings count as locked when GroupFreq is disabled.
bool Test::SettingsLocked() {
    return !FindWidget<QGroupBox>(fmTest43, "GroupFreq")->isEnabled();
}

bool Test::StartEnabled() {
    return FindWidget<QPushButton>(fmTest43, "sbStart")->isEnabled();
}

QString Test::PauseCaption() {
    return FindWidget<QPushButton>(fmTest43, "sbPause")->text();
}

bool Test::GridEnabled() {
    return FindWidget<zuva::CDataGrid>(fmTest43, "dfTestGrid")->isEnabled();
}

QString Test::Note() {
    return FindWidget<QPlainTextEdit>(fmTest43, "meContinue")->toPlainText();
}

void Test::SetReaction(const QString& text) {
    FindWidget<QLineEdit>(fmTest43, "edReaction")->setText(text);
}

// The buttons are returned as widgets so tests can send QTest clicks to them or check their state.
QWidget* Test::OpenButton() {
    return FindWidget<QPushButton>(fmTest43, "btOpen");
}

QWidget* Test::StartButton() {
    return FindWidget<QPushButton>(fmTest43, "sbStart");
}

QWidget* Test::PauseButton() {
    return FindWidget<QPushButton>(fmTest43, "sbPause");
}

QWidget* Test::ReactionButton() {
    return FindWidget<QPushButton>(fmTest43, "sbReaction");
}

void Saturation::SetPeriodIndex(int index) {
    FindWidget<QComboBox>(fmSaturation, "edUpdatePeriod")->setCurrentIndex(index);
}

bool Saturation::StartEnabled() {
    return FindWidget<QPushButton>(fmSaturation, "sbStart")->isEnabled();
}

QString Saturation::PauseCaption() {
    return FindWidget<QPushButton>(fmSaturation, "sbPause")->text();
}

QWidget* Saturation::LoadButton() {
    return FindWidget<QPushButton>(fmSaturation, "btLoad");
}

QWidget* Saturation::StartButton() {
    return FindWidget<QPushButton>(fmSaturation, "sbStart");
}

}  // namespace pages

namespace pages {

// Shows the power meter page through its main-window action.
void PowerMeter::Show() {
    fmMain->acPowerMeter->trigger();
}

void PowerMeter::SwitchOn(bool on) {
    FindWidget<zuva::COnOffSwitch>(fmPowerMeter, "PmSwitch")->SetStateOn(on);
}

bool PowerMeter::IsOn() {
    return FindWidget<zuva::COnOffSwitch>(fmPowerMeter, "PmSwitch")->StateOn();
}

// setText does not emit editingFinished. It is emitted by hand so the page reacts as it does when
// the operator leaves the field.
void PowerMeter::SetResource(const QString& resource) {
    auto* e = FindWidget<QLineEdit>(fmPowerMeter, "edResource");
    e->setText(resource);
    emit e->editingFinished();
}

void PowerMeter::SetChannels(int index) {
    FindWidget<QComboBox>(fmPowerMeter, "cbChannels")->setCurrentIndex(index);
}

namespace {
// Index 0 to 3 selects forward coupling, forward cable, reflected coupling or reflected cable, so
// callers must pass one of those four values.
const char* const kCorrectionEdits[4] = {"edFwdCoupling", "edFwdCable", "edRefCoupling",
                                         "edRefCable"};
}

// Emits editingFinished after setText, for the same reason as SetResource.
void PowerMeter::SetCorrection(int index, const QString& path) {
    auto* e = FindWidget<QLineEdit>(fmPowerMeter, kCorrectionEdits[index]);
    e->setText(path);
    emit e->editingFinished();
}

bool PowerMeter::CorrectionEditable(int index) {
    return FindWidget<QLineEdit>(fmPowerMeter, kCorrectionEdits[index])->isEnabled();
}

QString PowerMeter::Forward() {
    return FindWidget<QLabel>(fmPowerMeter, "lbForward")->text();
}

QString PowerMeter::Reflected() {
    return FindWidget<QLabel>(fmPowerMeter, "lbReflected")->text();
}

QString PowerMeter::Vswr() {
    return FindWidget<QLabel>(fmPowerMeter, "lbVswr")->text();
}

QString PowerMeter::Frequency() {
    return FindWidget<QLabel>(fmPowerMeter, "lbFrequency")->text();
}

// Calls the readout timer's handler directly, giving one readout without waiting for the timer.
void PowerMeter::Refresh() {
    fmPowerMeter->timerReadoutTimer();
}

QString PowerMeter::CorrectionsNote() {
    return FindWidget<QLabel>(fmPowerMeter, "lbCorrections")->text();
}

QString PowerMeter::Log() {
    return FindWidget<QPlainTextEdit>(fmPowerMeter, "meStatus")->toPlainText();
}

void PowerMeter::Zero() {
    FindWidget<QPushButton>(fmPowerMeter, "btZero")->click();
}

// The family is set before the resource text. Only setText is used here, with no editingFinished,
// unlike PowerMeter::SetResource.
void Generator::ChooseFamily(int index, const QString& resource) {
    FindWidget<QComboBox>(fmGenerator, "cbFamily")->setCurrentIndex(index);
    FindWidget<QLineEdit>(fmGenerator, "edResource")->setText(resource);
}

bool Generator::FamilyOffered() {
    return FindWidget<QComboBox>(fmGenerator, "cbFamily")->isEnabled();
}

void Generator::SwitchOn(bool on) {
    FindWidget<zuva::COnOffSwitch>(fmGenerator, "GenSwitch")->SetStateOn(on);
}

bool Generator::IsOn() {
    return FindWidget<zuva::COnOffSwitch>(fmGenerator, "GenSwitch")->StateOn();
}

QWidget* Generator::Switch() {
    return FindWidget<zuva::COnOffSwitch>(fmGenerator, "GenSwitch");
}

void Generator::SetModulation(int index) {
    FindWidget<QComboBox>(fmGenerator, "cbMod")->setCurrentIndex(index);
}

int Generator::ModulationShown() {
    return FindWidget<QComboBox>(fmGenerator, "cbMod")->currentIndex();
}

void Generator::SetCompensation(bool on, int levels) {
    FindWidget<QCheckBox>(fmGenerator, "cbKompMod")->setChecked(on);
    FindWidget<zuva::CIntEdit>(fmGenerator, "edKompMod")->setValue(levels);
}

bool Generator::CompensationChecked() {
    return FindWidget<QCheckBox>(fmGenerator, "cbKompMod")->isChecked();
}

bool Generator::CompensationOffered() {
    return FindWidget<QCheckBox>(fmGenerator, "cbKompMod")->isEnabled();
}

bool Generator::CompensationLevelsOffered() {
    return FindWidget<zuva::CIntEdit>(fmGenerator, "edKompMod")->isEnabled();
}

int Generator::CompensationLevels() {
    return FindWidget<zuva::CIntEdit>(fmGenerator, "edKompMod")->value();
}

double Generator::DepthShown() {
    return FindWidget<zuva::CNumberEdit>(fmGenerator, "ceDEPT")->value();
}

// Takes an index into the rgPowerAtt radio group.
void Generator::SetPowerMode(int index) {
    FindWidget<zuva::CRadioGroup>(fmGenerator, "rgPowerAtt")->SetItemIndex(index);
}

void Generator::SetPower(double dbm) {
    FindWidget<zuva::CNumberEdit>(fmGenerator, "cePower")->setValue(dbm);
}

double Generator::PowerShown() {
    return FindWidget<zuva::CNumberEdit>(fmGenerator, "cePower")->value();
}

void Generator::SetAtt(int att) {
    FindWidget<zuva::CIntEdit>(fmGenerator, "edATT")->setValue(att);
}

int Generator::AttShown() {
    return FindWidget<zuva::CIntEdit>(fmGenerator, "edATT")->value();
}

void Generator::SetFrequency(double mhz) {
    FindWidget<zuva::CNumberEdit>(fmGenerator, "ceFreq")->setValue(mhz);
}

double Generator::FrequencyShown() {
    return FindWidget<zuva::CNumberEdit>(fmGenerator, "ceFreq")->value();
}

void Generator::SetMaxPower(double dbm) {
    FindWidget<zuva::CNumberEdit>(fmGenerator, "ceMaxPower")->setValue(dbm);
}

double Generator::MaxPowerShown() {
    return FindWidget<zuva::CNumberEdit>(fmGenerator, "ceMaxPower")->value();
}

void Generator::SetSerial(const QString& text) {
    FindWidget<QLineEdit>(fmGenerator, "edSerial")->setText(text);
}

QString Generator::SerialShown() {
    return FindWidget<QLineEdit>(fmGenerator, "edSerial")->text();
}

// The frequency edit itself, so a test can type into it or inspect it.
zuva::CNumberEdit* Generator::FrequencyEdit() {
    return FindWidget<zuva::CNumberEdit>(fmGenerator, "ceFreq");
}

QWidget* Generator::CompensationEdit() {
    return FindWidget<zuva::CIntEdit>(fmGenerator, "edKompMod");
}

// The probe's switch is the one named SwitchCOMPort.
void Probe::SwitchOn(bool on) {
    FindWidget<zuva::COnOffSwitch>(fmFieldProbe, "SwitchCOMPort")->SetStateOn(on);
}

bool Probe::IsOn() {
    return FindWidget<zuva::COnOffSwitch>(fmFieldProbe, "SwitchCOMPort")->StateOn();
}

zuva::COnOffSwitch* Probe::Switch() {
    return FindWidget<zuva::COnOffSwitch>(fmFieldProbe, "SwitchCOMPort");
}

// Reports the serial edit's read-only flag, not whether it is enabled.
bool Probe::SerialReadOnly() {
    return FindWidget<QLineEdit>(fmFieldProbe, "edSerial")->isReadOnly();
}

void Probe::SetCommandIndex(int index) {
    FindWidget<QComboBox>(fmFieldProbe, "edSendCMD")->setCurrentIndex(index);
}

QString Probe::CommandShown() {
    return FindWidget<QComboBox>(fmFieldProbe, "edSendCMD")->currentText();
}

void Probe::SetPeriodIndex(int index) {
    FindWidget<QComboBox>(fmFieldProbe, "edUpdatePeriod")->setCurrentIndex(index);
}

QString Probe::PeriodShown() {
    return FindWidget<QComboBox>(fmFieldProbe, "edUpdatePeriod")->currentText();
}

// click() toggles the box and emits clicked. SetAutoSend uses setChecked, which emits toggled but
// never clicked.
void Probe::ClickAutoSend() {
    FindWidget<QCheckBox>(fmFieldProbe, "cbAutoSend")->click();
}

void Probe::SetAutoSend(bool on) {
    FindWidget<QCheckBox>(fmFieldProbe, "cbAutoSend")->setChecked(on);
}

QString Probe::TotalShown() {
    return FindWidget<QLabel>(fmFieldProbe, "lbTotalVM")->text();
}

QString Probe::BatteryShown() {
    return FindWidget<QLabel>(fmFieldProbe, "lbBAT")->text();
}

// True when "red" appears anywhere in the battery label's style sheet.
bool Probe::BatteryRed() {
    return FindWidget<QLabel>(fmFieldProbe, "lbBAT")->styleSheet().contains(QStringLiteral("red"));
}

QString Probe::SerialShown() {
    return FindWidget<QLabel>(fmFieldProbe, "lbSerial")->text();
}

QString Probe::PortShown() {
    return FindWidget<QPushButton>(fmFieldProbe, "sbSetCOM")->text();
}

QString Probe::TypeShown() {
    return FindWidget<QComboBox>(fmFieldProbe, "edTypeFD")->currentText();
}

QString Probe::EndFrequencyShown() {
    return FindWidget<QLabel>(fmFieldProbe, "lbEndFreq")->text();
}

QString Probe::MinFieldShown() {
    return FindWidget<QLabel>(fmFieldProbe, "lbMinVM")->text();
}

// The widget name pads k to two digits, so k 1 gives cbPoint01 and k 12 gives cbPoint12. The
// qPrintable buffer lives until the end of the full expression, which covers FindWidget's use of
// the name.
void Amplifier::SetStopPoint(int k, bool armed) {
    FindWidget<QCheckBox>(fmAmplifire,
                          qPrintable(QStringLiteral("cbPoint%1").arg(k, 2, 10, QChar('0'))))
        ->setChecked(armed);
}

bool Amplifier::StopPointArmed(int k) {
    return FindWidget<QCheckBox>(fmAmplifire,
                                 qPrintable(QStringLiteral("cbPoint%1").arg(k, 2, 10, QChar('0'))))
        ->isChecked();
}

// Reads the frequency of stop point k from edPoint with the same two-digit naming.
double Amplifier::StopPointMhz(int k) {
    return FindWidget<zuva::CNumberEdit>(
               fmAmplifire, qPrintable(QStringLiteral("edPoint%1").arg(k, 2, 10, QChar('0'))))
        ->value();
}

// Sets the check box first and then the pause length in seconds.
void Amplifier::SetTimedPause(bool on, int seconds) {
    FindWidget<QCheckBox>(fmAmplifire, "cbTimerPause")->setChecked(on);
    FindWidget<zuva::CIntEdit>(fmAmplifire, "edTimesPause")->setValue(seconds);
}

bool Amplifier::TimedPause() {
    return FindWidget<QCheckBox>(fmAmplifire, "cbTimerPause")->isChecked();
}

int Amplifier::PauseSeconds() {
    return FindWidget<zuva::CIntEdit>(fmAmplifire, "edTimesPause")->value();
}

bool Amplifier::BeepOn() {
    return FindWidget<QCheckBox>(fmAmplifire, "cbZumer")->isChecked();
}

// Sets the start frequency before the end frequency.
void Manual::SetRange(double start, double end) {
    FindWidget<zuva::CNumberEdit>(fmManualeCal, "edStartFreq")->setValue(start);
    FindWidget<zuva::CNumberEdit>(fmManualeCal, "edEndFreq")->setValue(end);
}

void Manual::SetEnd(double mhz) {
    FindWidget<zuva::CNumberEdit>(fmManualeCal, "edEndFreq")->setValue(mhz);
}

double Manual::EndShown() {
    return FindWidget<zuva::CNumberEdit>(fmManualeCal, "edEndFreq")->value();
}

double Manual::DefaultLevelShown() {
    return FindWidget<zuva::CNumberEdit>(fmManualeCal, "edDefLevel")->value();
}

// Replaces the whole note at once, with no key events, unlike TypeNote.
void Manual::SetNote(const QString& text) {
    FindWidget<QPlainTextEdit>(fmManualeCal, "meContinue")->setPlainText(text);
}

QString Manual::FileShown() {
    return FindWidget<QLineEdit>(fmManualeCal, "fileManualeTable")->text();
}

zuva::CDataGrid* Manual::Grid() {
    return FindWidget<zuva::CDataGrid>(fmManualeCal, "dfManualTable");
}

int Report::RunCount() {
    return FindWidget<QTableWidget>(fmReport, "tbRuns")->rowCount();
}

// Reads the text of the item at row and column. Report::RunSelected checks selection through the
// column 0 item.
QString Report::RunCell(int row, int column) {
    return FindWidget<QTableWidget>(fmReport, "tbRuns")->item(row, column)->text();
}

bool Report::RunSelected(int row) {
    return FindWidget<QTableWidget>(fmReport, "tbRuns")->item(row, 0)->isSelected();
}

void Report::SetLabName(const QString& text) {
    FindWidget<QLineEdit>(fmReport, "edLab")->setText(text);
}

// The preview counts as shown once the label holds a non-null pixmap.
bool Report::PreviewShown() {
    return !FindWidget<QLabel>(fmReport, "lbPreview")->pixmap().isNull();
}

// Queues no file name, unlike SavePdf, so any file prompt the click raises gets whatever the
// scripted prompter already holds.
void Report::ClickPdf() {
    QTest::mouseClick(FindWidget<QPushButton>(fmReport, "btPdf"), Qt::LeftButton);
}

void Report::ClickFile() {
    QTest::mouseClick(FindWidget<QPushButton>(fmReport, "btFile"), Qt::LeftButton);
}

void Report::ClickHtml() {
    QTest::mouseClick(FindWidget<QPushButton>(fmReport, "btHtml"), Qt::LeftButton);
}

}  // namespace pages

namespace pages {

QString Manual::Footer() {
    return FindWidget<QLabel>(fmManualeCal, "lbFooter")->text();
}

// QButtonGroup::button looks up the button by its id, so k is an id in sbGroup, not a position.
void Manual::ShowSeries(int k) {
    FindWidget<QButtonGroup>(fmManualeCal, "sbGroup")->button(k)->click();
}

void Manual::SetStepInPercent(bool on) {
    FindWidget<QCheckBox>(fmManualeCal, "cbTypeStep")->setChecked(on);
}

// StepText returns the step as the editor's text, while StepShown returns its numeric value.
QString Manual::StepText() {
    return FindWidget<zuva::CNumberEdit>(fmManualeCal, "edStep")->text();
}

double Manual::StepShown() {
    return FindWidget<zuva::CNumberEdit>(fmManualeCal, "edStep")->value();
}

}  // namespace pages

namespace pages {

// The main window's side bar and dock tabs, returned so tests can work with them directly.
zuva::CSideBar* Shell::SideBar() {
    return FindWidget<zuva::CSideBar>(fmMain, "sbTree");
}

zuva::CDockTabs* Shell::Tabs() {
    return FindWidget<zuva::CDockTabs>(fmMain, "DockControl");
}

// isVisible is false while the main window itself is hidden, even if the panel is not.
bool Shell::ToolsPanelShown() {
    return FindWidget<QFrame>(fmMain, "ToolSPanel")->isVisible();
}

bool Shell::ToolsToggleChecked() {
    return FindWidget<QCheckBox>(fmMain, "cbToolsPanel")->isChecked();
}

bool Shell::ToolsToggleShown() {
    return FindWidget<QCheckBox>(fmMain, "cbToolsPanel")->isVisible();
}

void Shell::ClickToolsToggle() {
    FindWidget<QCheckBox>(fmMain, "cbToolsPanel")->click();
}

void Shell::CloseToolsPanel() {
    FindWidget<QToolButton>(fmMain, "ToolSPanelClose")->click();
}

QString Shell::StatusText() {
    return FindWidget<QLabel>(fmMain, "sbMainPanel1")->text();
}

// The help page's text browser, so tests can read or navigate what it shows.
QTextBrowser* Help::Browser() {
    return FindWidget<QTextBrowser>(fmHelp, "Browser");
}

void Help::GotoIndex() {
    FindWidget<QPushButton>(fmHelp, "btGotoIndex")->click();
}

}  // namespace pages
