#pragma once

// Page objects: the tests drive the pages through these, as an operator
// would (sections, switches, buttons, the settings a page shows), and only
// these files name a page's widgets.

#include "calibration/autocalrun.h"
#include "tables/dataset.h"

#include <QPoint>
#include <QString>

#include <functional>

class QTextBrowser;
class QWindow;
class QWidget;
class TPopupMenuEh;
namespace zuva {
class CAutoChartView;
class CDockTabs;
class CSideBar;
class CNumberEdit;
class COnOffSwitch;
class CDataGrid;
}  // namespace zuva

namespace pages {

// A run's step timer by its name ("tick", "dwellTimer", "rowTimer",
// "watchTimer"): fired by hand when it is on (true when it was), and whether
// it is on.
bool FireStep(const zuva::IRun& run, const char* name);
bool StepOn(const zuva::IRun& run, const char* name);

// The side bar.
void ShowAutoCal();
void ShowGenerator();
void ShowProbe();
void ShowTest();
void ShowSaturation();

// Both instruments switched on by their pages' switches.
void SwitchInstrumentsOn();

// The generator's status pane and the probe's reply pane: their text.
QString GeneratorLog();
QString ProbeLog();

// "Автоматическая калибровка поля (F5)".
struct AutoCal {
    // What the page's controls hold, as a run reads them.
    static zuva::RunSettings Shown();
    // Sets the controls.
    static void Set(const zuva::RunSettings& settings);
    // How many point columns the table shows.
    static int PointColumnsShown();
    static zuva::CDataSet& Table();
    static void Start();
    // "Остановить" / "Продолжить".
    static void PauseOrContinue();
    static QString PauseCaption();
    static bool Running();
    // Runs the page's timers by hand in machine time (the probe's poll and
    // the run's tick) until the run stops wanting ticks.
    static void Drive(int maxTicks = 20000);
    // The run's step timer: whether it is on; one step by hand.
    static bool Stepping();
    static void Step();
    // Where "Старт" / "Стоп" are for a real click: the top-level window and
    // the button's centre in it.
    static QWindow* StopButtonAt(QPoint* inWindow);
    // "Метод калибровки" is in sight without scrolling the settings.
    static bool MethodInSight();
    // The table's menu: "Расчитать уровень по 6дБ" / "... по 10дБ".
    static void Evaluate(int windowDb);
    // Types `text` into a cell of the table as the operator does.
    static void EditCell(int row, const QString& field, const QString& text);
    // "Поляризация" by its code ("horizontal", "vertical").
    static void SetPolarization(const QString& code);
    // The settings one at a time, as the operator sets them.
    static void SetStart(double mhz);
    static void SetEnd(double mhz);
    static void SetFrequencyStep(double step);
    static void SetPeriodIndex(int index);  // "Период опроса": 0 is 200 ms
    static void SetMethod(int index);  // 0 "Фикс. ПОЛЕ", 1 "Фикс. МОЩНОСТЬ"
    static void SetPointsIndex(int index);  // 0: 4, 1: 5, 2: 9, 3: 16 points
    static void SetLastPower(bool on);
    static void SetFastLevel(bool on);
    static void SetOneWindow(bool on);
    static void SetAxis(int index);  // 0 total, 1 X, 2 Y, 3 Z
    // What the controls show.
    static double StartShown();
    static double EndShown();
    static double StepShown();
    static QString LimitShown();
    static QString PointsShown();
    static QString PeriodShown();
    static int MethodShown();
    static bool OneWindowOffered();
    static bool OneWindowChecked();
    static bool FastLevelChecked();
    static bool DepthEnabled();
    // The probe's reading as the page shows it.
    static QString FieldShown();
    static bool StartEnabled();
    static bool PauseEnabled();
    // "Старт" for a real click.
    static QWidget* StartButton();
    // The evaluated table under the main one.
    static bool ResultShown();
    static bool ResultVisibleOnPage();
    // The point picture's frame (0: none).
    static int AnimationFrame();
    // The table's grid, the chart and the table's menu.
    static zuva::CDataGrid* Grid();
    static zuva::CAutoChartView* Chart();
    static TPopupMenuEh* Menu();
    // The table (0) or the chart (1).
    static void ShowTab(int index);
    // The chart's "zoom out" button.
    static void ResetZoom();
    // The chart's read-out of the point under the mouse.
    static QString ValueXY();
    // "Строк = N" under the grid.
    static QString Footer();
};

// "Настройка датчика поля (F2)".
struct Probe {
    // The width of the readings group with this field reading shown.
    static int ReadingsWidthShowing(const QString& reading);
    // The port's switch; whether it is on; the switch itself (a real click, its signals).
    static void SwitchOn(bool on);
    static bool IsOn();
    static zuva::COnOffSwitch* Switch();
    static bool SerialReadOnly();
    // The command sent, the poll period and "Автоопрос".
    static void SetCommandIndex(int index);
    static QString CommandShown();
    static void SetPeriodIndex(int index);
    static QString PeriodShown();
    static void ClickAutoSend();
    static void SetAutoSend(bool on);
    // The read-outs.
    static QString TotalShown();
    static QString BatteryShown();
    static bool BatteryRed();
    static QString SerialShown();
    static QString PortShown();
    static QString TypeShown();
    static QString EndFrequencyShown();
    static QString MinFieldShown();
};

// "Ручная калибровка (F6)".
struct Manual {
    // Types into "Примечание" at its cursor, key by key.
    static void TypeNote(const QString& text);
    static void NoteBackspace();
    // Moves the note's cursor to this character.
    static void NoteCursorTo(int position);
    static QString Note();
    // The range, the note and the file as shown.
    static void SetRange(double start, double end);
    static void SetEnd(double mhz);
    static double EndShown();
    static double DefaultLevelShown();
    static void SetNote(const QString& text);
    static QString FileShown();
    // The table's grid.
    static zuva::CDataGrid* Grid();
    // "Строк = N" under the grid.
    static QString Footer();
    // The chart's series button k.
    static void ShowSeries(int k);
    // "Шаг в процентах"; the step as shown (with its unit) and its number.
    static void SetStepInPercent(bool on);
    static QString StepText();
    static double StepShown();
};

// "Проведение испытания ... (F8)".
struct Test {
    // The row the grid shows as current (-1: none).
    static int GridRow();
    // The read-out of what is played now.
    static QString NowPlaying();
    // Selects a row as the operator clicks it.
    static void SelectRow(int row);
    // A right click on the row's frequency (the column that stays in
    // sight): the items of the menu that opens (empty: none opened).
    static QStringList RightClickFrequency(int row);
    // "Испытуемое изделие" filled in: name, mode, polarization, face,
    // criterion (codes) and deviations.
    static void StateEut(const QString& name, const QString& mode, const QString& polarization,
                         const QString& face, const QString& criterion, const QString& deviations);
    // A stop mark on a row from the grid's menu ("Установить остановку").
    static void MarkStop(int row);
    // "Выключать": the output goes off on a pause and between rows.
    static void OutputOffBetweenRows(bool on);
    // Forward power: "Уровень по мощности", "Уровень испытания, В/м", and
    // what the page says of the file's forward power.
    static bool LevelOnPowerOffered();
    static void LevelOnPower(bool on);
    static void SetTestField(double vm);
    static double TestFieldShown();
    static QString PowerFileNote();
    // The settings as the operator sets them, and what they show.
    static void SetPeriodIndex(int index);  // "Время": 0 is 200 ms, 3 is 1000 ms
    static void SetModulation(int index);   // 0: none, 1: AM 1 kHz
    static void SetCompensation(bool on, int levels);
    static int ModulationShown();
    static bool CompensationOffered();
    static double DefaultLevelShown();
    static bool DwellByTimer();  // "По таймеру" chosen
    static bool SettingsLocked();
    static bool StartEnabled();
    static QString PauseCaption();
    static bool GridEnabled();
    // The file's note as shown.
    static QString Note();
    // "Отметить реакцию ИО" with this effect typed.
    static void SetReaction(const QString& text);
    // The buttons for a real click.
    static QWidget* OpenButton();
    static QWidget* StartButton();
    static QWidget* PauseButton();
    static QWidget* ReactionButton();
    // The dwell timer: whether it is on, its interval; a row's dwell ended by hand.
    static bool Stepping();
    static int StepMs();
    static void Step();
};

// "Проверка насыщения Усилителя (F7)".
struct Saturation {
    static int GridRow();
    static QString NowPlaying();
    // The wait before each level and the look for the reading: whether
    // each is on; each fired by hand.
    static bool RowStepping();
    static bool Watching();
    static int RowStepMs();
    static void StepRow();
    static void Watch();
    static void SetPeriodIndex(int index);  // 0 is 200 ms
    static bool StartEnabled();
    static QString PauseCaption();
    // The buttons for a real click.
    static QWidget* LoadButton();
    static QWidget* StartButton();
};

// "Отчетность (F9)".
struct Report {
    static void Show();
    // The runs listed: the file column of each row.
    static QStringList Journals();
    static void Select(int row);
    // The preview's picture (a new one gets a new key).
    static qint64 PreviewKey();
    // Types into "Лаборатория" key by key.
    static void TypeLab(const QString& text);
    // "Сформировать PDF" into this file; while it is written, `during` is
    // called from the event loop every few milliseconds.
    static void SavePdf(const QString& path, const std::function<void()>& during);
    static bool SaveButtonsEnabled();
    // The lab's details typed in.
    static void SetLab(const QString& lab, const QString& customer, const QString& approvedBy,
                       const QString& prefix, const QString& uncertaintyDb, int standard);
    // "Заключение по испытанию": whether it can be written for the chosen
    // run; writes one ("none", "conforms", "fails").
    static bool VerdictOffered();
    static void WriteVerdict(const QString& verdict, const QString& effects);
    // The verdict the group shows for the chosen run.
    static QString VerdictShown();
    // The runs listed: how many, a cell's text, whether a row is selected.
    static int RunCount();
    static QString RunCell(int row, int column);
    static bool RunSelected(int row);
    // "Лаборатория" set at once.
    static void SetLabName(const QString& text);
    static bool PreviewShown();
    // The buttons: "PDF", "Файл .zvs…", "HTML".
    static void ClickPdf();
    static void ClickFile();
    static void ClickHtml();
};

// "Усилитель": the amplifier's stop points.
struct Amplifier {
    // Arms the first stop point at this frequency (a halt, not a timed pause).
    static void ArmStopPoint(double mhz);
    // Stop point k (1..4): armed or not, its frequency.
    static void SetStopPoint(int k, bool armed);
    static bool StopPointArmed(int k);
    static double StopPointMhz(int k);
    // The timed pause instead of a halt, and its seconds; the beep.
    static void SetTimedPause(bool on, int seconds);
    static bool TimedPause();
    static int PauseSeconds();
    static bool BeepOn();
};

// "Настройки для Измерителя Мощности (F10)".
struct PowerMeter {
    static void Show();
    // The page's switch, as the operator sets it; whether it is on.
    static void SwitchOn(bool on);
    static bool IsOn();
    // The resource, the channel choice (0 two-channel, 1 one sensor, 2 two
    // sensors) and a correction file (0 forward coupling, 1 forward cable,
    // 2 reflected coupling, 3 reflected cable), typed and left.
    static void SetResource(const QString& resource);
    static void SetChannels(int index);
    static void SetCorrection(int index, const QString& path);
    static bool CorrectionEditable(int index);
    // The readout lines as shown ("Прямая: 12.34 дБм", ...), refreshed now.
    static QString Forward();
    static QString Reflected();
    static QString Vswr();
    static QString Frequency();
    static void Refresh();
    static QString CorrectionsNote();
    static QString Log();
    static void Zero();
};

struct Generator {
    // "Система команд" (0 VKG, 1 "SCPI (общий)") and the resource typed;
    // whether the choice is open to the operator.
    static void ChooseFamily(int index, const QString& resource);
    static bool FamilyOffered();
    // The page's switch, as the operator sets it; whether it is on; the switch for a real click.
    static void SwitchOn(bool on);
    static bool IsOn();
    static QWidget* Switch();
    // "Модуляция" and its compensation.
    static void SetModulation(int index);
    static int ModulationShown();
    static void SetCompensation(bool on, int levels);
    static bool CompensationChecked();
    static bool CompensationOffered();
    static bool CompensationLevelsOffered();
    static int CompensationLevels();
    static double DepthShown();
    // Manual control: power (dBm) or ATT, frequency (MHz), the limit and the serial number.
    static void SetPowerMode(int index);
    static void SetPower(double dbm);
    static double PowerShown();
    static void SetAtt(int att);
    static int AttShown();
    static void SetFrequency(double mhz);
    static double FrequencyShown();
    static void SetMaxPower(double dbm);
    static double MaxPowerShown();
    static void SetSerial(const QString& text);
    static QString SerialShown();
    // The edits for typing into them key by key.
    static zuva::CNumberEdit* FrequencyEdit();
    static QWidget* CompensationEdit();
};

// The main window: its side bar, its page tabs, the tools panel, the status bar.
struct Shell {
    static zuva::CSideBar* SideBar();
    static zuva::CDockTabs* Tabs();
    static bool ToolsPanelShown();
    static bool ToolsToggleChecked();
    static bool ToolsToggleShown();
    static void ClickToolsToggle();
    static void CloseToolsPanel();
    static QString StatusText();
};

// "Справка".
struct Help {
    static QTextBrowser* Browser();
    // "Оглавление".
    static void GotoIndex();
};

}  // namespace pages
