#pragma once

#include "app/page.h"
#include "instruments/generatorvkg.h"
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
class TDBGridEh;
class TDataSetModel;
class TNumberEdit;
class TPopupMenuEh;

// The amplifier saturation check: every frequency of the manual table is
// measured at its calibrated level and 20 levels lower; the ratio in dB is
// judged against the 3 to 5 dB band.
class TfmSaturation : public TPage {
    Q_OBJECT
public:
    explicit TfmSaturation(QWidget* parent = nullptr);
    ~TfmSaturation() override;

    QPushButton* btLoad = nullptr;
    QPushButton* sbStart = nullptr;
    QPushButton* sbPause = nullptr;
    QPushButton* sbStop = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    TNumberEdit* edLevel = nullptr;
    QLabel* clockCalc = nullptr;
    QRadioButton* rbTimer = nullptr;
    QAction* acLoad = nullptr;
    QAction* acStart = nullptr;
    QAction* acPause = nullptr;
    QAction* acStop = nullptr;

    zuva::CDataSet* mdSaturationTable = nullptr;
    TDataSetModel* saturationModel = nullptr;
    TDBGridEh* dfSaturationGrid = nullptr;
    QLabel* lbFooter = nullptr;
    TPopupMenuEh* pmSaturationTable = nullptr;
    QAction* pmClean = nullptr;
    QChartView* DBChart1 = nullptr;
    QLineSeries* saturationSeries = nullptr;
    QLineSeries* tolMaxSeries = nullptr;
    QLineSeries* tolMinSeries = nullptr;
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;
    QPushButton* sbRefresh = nullptr;
    QTimer* timerSaturation = nullptr;
    QTimer* timerFieldProbe = nullptr;

    zuva::CGeneratorVKG generator;
    int pass = 1;  // 1: next reading at the calibrated level; 0: 20 levels lower
    bool notRunning = false;

    // How the last run ended: every row measured, stopped by the operator,
    // or failed (generator link lost, probe silent and the operator stopped).
    enum class RunEnd { None, Running, Complete, Stopped, Failed };
    RunEnd lastRunEnd = RunEnd::None;

    void acLoadExecute();
    void acStartExecute();
    void acPauseExecute();
    void acStopExecute();
    void timerSaturationTimer();
    void timerFieldProbeTimer();
    void edUpdatePeriodChange();
    void pmCleanClick();
    void sbRefreshClick();
    void pmSaturationTablePopup();

    int MeasureMs() const;
    bool SetUpRow();
    void Advance();
    void SetRunning(bool running);

private:
    void BuildControls();
    void RefreshChart();
    void ShowClock();
    void EndRun();
    void FailOnLostLink();
    // The probe has given no usable reading for too long: asks the operator
    // whether to go on.
    void AskProbeSilent();
    qint64 settledAtMs_ = 0;
    qint64 waitingSinceMs_ = 0;
    QTimer* clockTimer_ = nullptr;
    QDateTime clockStart_;
    qint64 clockMs_ = 0;
    bool clockRunning_ = false;
    bool axisScaled_ = true;  // starts from its fixed range and only widens
};

extern TfmSaturation* fmSaturation;
