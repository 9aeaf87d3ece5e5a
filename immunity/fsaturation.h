#pragma once

#include "widgets/page.h"
#include "widgets/runcontrols.h"
#include "immunity/saturationrun.h"
#include "tables/tablesources.h"
#include "platform/runoperator.h"
#include "tables/dataset.h"

#include <QDateTime>

class QAction;
class QGroupBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QRadioButton;
class QTimer;
class QValueAxis;
namespace zuva {
class CRunRecorder;
class CDataGrid;
class CDataSetModel;
class CNowPlaying;
class CNumberEdit;
}  // namespace zuva
class TPopupMenuEh;

// The amplifier saturation check: every frequency of the manual table is
// measured at its calibrated level and 20 levels lower; the ratio in dB is
// judged against the 3 to 5 dB band.
class TfmSaturation : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmSaturation(QWidget* parent = nullptr);
    ~TfmSaturation() override;

    // "Поляризация" as its code ("horizontal", "vertical").
    QString Polarization() const;
    QAction* acLoad = nullptr;
    QAction* acStart = nullptr;
    QAction* acPause = nullptr;
    QAction* acStop = nullptr;

    zuva::CDataSet* mdSaturationTable = nullptr;
    zuva::CDataSetModel* saturationModel = nullptr;
    QAction* pmClean = nullptr;
    QLineSeries* saturationSeries = nullptr;
    QLineSeries* tolMaxSeries = nullptr;
    QLineSeries* tolMinSeries = nullptr;
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;

    // The run, built at start-up on this page's table and timers; the page
    // shows what it does and forwards the clicks.
    zuva::CSaturationRun* run = nullptr;
    void AttachRun(zuva::CSaturationRun* check);
    // The run's journal (set by the wiring): asked before a start.
    zuva::CRunRecorder* journal = nullptr;
    // Where "Загрузить" takes its rows from.
    void SetManualTableSource(zuva::IManualTableSource* source) { manualSource_ = source; }

    void acLoadExecute();
    void acStartExecute();
    void acPauseExecute();
    void acStopExecute();
    void edUpdatePeriodChange();
    void pmCleanClick();
    void sbRefreshClick();
    void pmSaturationTablePopup();

    int MeasureMs() const;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QPushButton* btLoad = nullptr;
    QPushButton* sbStart = nullptr;
    QPushButton* sbPause = nullptr;
    QPushButton* sbStop = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    // The antenna's polarization, stated in the run's journal.
    QComboBox* cbPolarization = nullptr;
    zuva::CNumberEdit* edLevel = nullptr;
    QLabel* clockCalc = nullptr;
    QRadioButton* rbTimer = nullptr;
    // The row being measured and its level now.
    zuva::CNowPlaying* lbNowPlaying = nullptr;
    // The step the check takes and the band a row's drop is judged in.
    QLabel* lbStep = nullptr;
    zuva::CDataGrid* dfSaturationGrid = nullptr;
    QLabel* lbFooter = nullptr;
    TPopupMenuEh* pmSaturationTable = nullptr;
    QChartView* DBChart1 = nullptr;
    QPushButton* sbRefresh = nullptr;
    zuva::CRunControls controls_;
    void BuildControls();
    void RefreshChart();
    void ShowClock();
    void ShowState(zuva::RunState state);
    void ShowEnded();
    zuva::IManualTableSource* manualSource_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    QDateTime clockStart_;
    qint64 clockMs_ = 0;
    bool clockRunning_ = false;
    bool axisScaled_ = true;  // starts from its fixed range and only widens
};

extern TfmSaturation* fmSaturation;
