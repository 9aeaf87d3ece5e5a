#pragma once

#include "widgets/page.h"
#include "calibration/autocalrun.h"
#include "calibration/autotable.h"
#include "platform/journal.h"
#include "instruments/probeep600.h"
#include "tables/tablesources.h"
#include "tables/dataset.h"

#include <QDateTime>

#include <memory>
#include <random>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class TPopupMenuEh;
namespace zuva {
class CAutoChartView;
class CCalJournalRecorder;
class CDataGrid;
class CDataSetModel;
class CNumberEdit;
class CRadioGroup;
struct CellColors;
}  // namespace zuva
class QLineSeries;
class QValueAxis;
class QChart;

// The automatic field calibration page: settings, the calibration table as
// grids and as a chart, the point picture.
class TfmAutoCal : public zuva::CPage,
                   public zuva::IAutoCalSettings,
                   public zuva::IAutoTableSource {
    Q_OBJECT
public:
    explicit TfmAutoCal(QWidget* parent = nullptr);
    ~TfmAutoCal() override;

    // The table, its models and the chart's series and axes.
    zuva::CDataSet* mdAutoTable = nullptr;
    zuva::CDataSetModel* autoModel = nullptr;
    zuva::CDataSetModel* resultModel = nullptr;
    QAction* calcBest6dB = nullptr;
    QAction* calcBest10dB = nullptr;
    QList<QLineSeries*> series;  // 1..16 the points, 17 "const"
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;
    QValueAxis* axisRight = nullptr;
    // "Поляризация" as its code ("horizontal", "vertical").
    QString Polarization() const;
    // Shows the table (0) or the chart (1).
    void ShowTab(int index);
    QTimer* timerChartUpdate = nullptr;

    // 1.8 with "*1.8" checked, else 1.0.
    float fieldFactor = 1.8f;
    // The run, built at start-up on this page's table and timer; the page
    // shows what it emits and forwards the clicks.
    std::unique_ptr<zuva::CAutoCalRun> run;
    // Takes the run and the probe it reads: the field label shows the
    // probe's readings, the axis chosen here is what its poll asks for.
    void AttachRun(std::unique_ptr<zuva::CAutoCalRun> calibration, zuva::CProbeEP600* probe);
    // The run's journal (set by the wiring).
    zuva::CCalJournalRecorder* journal = nullptr;
    // Offers to restore the newest calibration cut off by a crash.
    // True when the operator took it back (the page then shows it).
    bool OfferRestore();
    // The same among the journals the start-up has listed already.
    bool OfferRestore(const QList<zuva::Journal>& journals);
    // The generator's power limit, dBm.
    void SetMaxPowerDbm(int dbm) { maxPowerDbm_ = dbm; }
    // The table and its range, for the manual calibration page.
    zuva::AutoTableView AutoTable() override;
    bool IsRunning() const { return run && run->Running(); }

    void sbStartClick();
    void sbPauseClick();
    void sbStopClick();
    void sbRecalcClick();
    void edUpdatePeriodChange();

    // What the run reads from the page.
    zuva::RunSettings Settings() override;
    void SetEndFrequency(double mhz) override;
    void ApplySettings(const zuva::RunSettings& settings) override;
    std::unique_ptr<zuva::IProgress> MakeWaiter(Wait what, double mhz) override;
    // What the page shows of the run.
    void ShowRunState(zuva::RunState state);
    void RunUi(bool runningUi);
    void PauseCaption(const QString& caption);
    void Labels(const zuva::RunReadouts& readouts);
    void TableGridEnabled(bool enabled);
    void Clock(bool reset, bool runningClock);

    void cb18Click();
    void cbLimitChange();
    void cbModChange();
    void cbTypeSetupChange();
    void ShowPointColumns();
    void ShowPointPicture(int k);
    void UpdateChartAxes();
    void EvaluateTable(zuva::CalibrationMethod method, int windowDb);
    void calcBest6dBClick();
    void calcBest10dBClick();
    void pmAutoTablePopup();
    void pcVMChange();
    void mdAutoTableAfterPost();
    void timerChartUpdateTimer();
    void RxSpeedButton3Click();
    void btTestClick();
    void PropStorageEh1AfterLoadProps();

    // Number of calibration points chosen (4, 5, 9 or 16).
    int PointCount() const;
    int Limit() const;
    zuva::CalibrationMethod Method() const;
    // Reads the table into the chart series (keeps the axes).
    void RefreshChartData();
    // The cross-hair read-out at a chart position (plot coordinates).
    QString ValueText(const QPointF& value) const;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    // Settings
    QWidget* GroupChart = nullptr;
    QFrame* GroupSettings = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbTypeStep = nullptr;
    zuva::CNumberEdit* edStartFreq = nullptr;
    zuva::CNumberEdit* edEndFreq = nullptr;
    zuva::CNumberEdit* edStep = nullptr;
    QGroupBox* GroupLevel = nullptr;
    QComboBox* cbFieldAxis = nullptr;
    QComboBox* cbLimit = nullptr;
    QCheckBox* cbLog = nullptr;
    QLabel* lbDopusk = nullptr;
    QGroupBox* GroupPointes = nullptr;
    QComboBox* cbTypeSetup = nullptr;
    QCheckBox* cbOneWindow = nullptr;
    QCheckBox* cbMatRound = nullptr;
    QComboBox* cbPolarization = nullptr;
    QGroupBox* GroupTime = nullptr;
    QCheckBox* cb18 = nullptr;
    QCheckBox* cbLastPower = nullptr;
    QCheckBox* cbFastLevel = nullptr;  // "Быстрая регулировка", off by default
    QComboBox* cbMod = nullptr;
    zuva::CNumberEdit* ceDEPT = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    QGroupBox* GroupGenerator = nullptr;
    zuva::CRadioGroup* rgMetod = nullptr;

    // Run controls and read-outs
    QPushButton* sbStart = nullptr;
    QPushButton* sbPause = nullptr;
    QPushButton* sbStop = nullptr;
    QPushButton* sbRecalc = nullptr;
    QLabel* clockCalc = nullptr;
    QLabel* btTest = nullptr;  // the caption-less corner label: double-click fills test data
    QLabel* lbFreq = nullptr;
    QLabel* lbPower = nullptr;
    // The probe's latest reading, written by the probe page, and the one before.
    QLabel* lbFieldProbe = nullptr;
    QLabel* lbFieldProbeOld = nullptr;
    QLabel* AnimatedImageAuto = nullptr;

    // Table and chart
    QTabWidget* pcVM = nullptr;
    zuva::CDataGrid* dfAutoTable = nullptr;
    zuva::CDataGrid* dfAutoTableResult = nullptr;
    TPopupMenuEh* pmAutoTable = nullptr;
    zuva::CAutoChartView* DBChart1 = nullptr;
    QPushButton* RxSpeedButton3 = nullptr;
    QLabel* lbValueXY = nullptr;
    QStatusBar* StatusBar = nullptr;

    QLabel* lbFooter = nullptr;  // "Строк = N" under the main grid
    void BuildControls();
    QWidget* BuildTablePage();
    QWidget* BuildChartPage();
    void BindStoredProperties();
    bool CellColorsMain(int row, int column, zuva::CellColors* out) const;
    std::mt19937 rng_{std::random_device{}()};
    int tickMs_ = 100;
    QTimer* clockTimer_ = nullptr;
    QDateTime clockStart_;
    qint64 clockAccumulatedMs_ = 0;
    bool clockRunning_ = false;
    int maxPowerDbm_ = -2;
    zuva::CProbeEP600* probe_ = nullptr;
    void ShowClock();
};

extern TfmAutoCal* fmAutoCal;
