#pragma once

#include "app/page.h"
#include "instruments/generatorvkg.h"
#include "tables/dataset.h"

class QAction;
class QCheckBox;
class QChartView;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScatterSeries;
class QTimer;
class QValueAxis;
class TDBGridEh;
class TDataSetModel;
class TIntEdit;
class TNumberEdit;
class TPopupMenuEh;

// The immunity test: a calibration file played back on the generator, row by
// row, with the chosen modulation and dwell time, and operator stops.
class TfmTest43 : public TPage {
    Q_OBJECT
public:
    explicit TfmTest43(QWidget* parent = nullptr);
    ~TfmTest43() override;

    QWidget* GroupChart = nullptr;
    QWidget* GroupParams = nullptr;
    QGroupBox* GroupFile = nullptr;
    QLineEdit* fileTestTable = nullptr;
    QPushButton* btOpen = nullptr;
    TNumberEdit* edStartFreqMT = nullptr;
    TNumberEdit* edEndFreqMT = nullptr;
    TNumberEdit* edDefLevelMT = nullptr;
    TNumberEdit* edStepMT = nullptr;
    QComboBox* cbTypeStepMT = nullptr;
    QPlainTextEdit* meContinue = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbKompMod = nullptr;
    QComboBox* cbMod = nullptr;
    TNumberEdit* ceDEPT = nullptr;
    TIntEdit* edKompMod = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    QCheckBox* rbPower = nullptr;
    QRadioButton* rbTimer = nullptr;
    QPushButton* sbStart = nullptr;
    QPushButton* sbPause = nullptr;
    QPushButton* sbStop = nullptr;

    zuva::CDataSet* mdTestTable = nullptr;
    TDataSetModel* testModel = nullptr;
    TDBGridEh* dfTestGrid = nullptr;
    QLabel* lbFooter = nullptr;
    TPopupMenuEh* pmTable43 = nullptr;
    QAction* mnStopOn = nullptr;
    QAction* mnStopOff = nullptr;
    QAction* mnClearAllStops = nullptr;
    QChartView* DBChart1 = nullptr;
    QLineSeries* levelSeries = nullptr;
    QScatterSeries* stopSeries = nullptr;
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;
    QPushButton* sbRefresh = nullptr;
    QTimer* timerTest = nullptr;

    zuva::CGeneratorVKG generator;
    bool paused = false;

    // How the last run ended. A failed run did not expose the equipment
    // under test on every row and must never be taken for a complete one.
    enum class RunEnd { None, Running, Complete, Stopped, Failed };
    RunEnd lastRunEnd = RunEnd::None;
    // The row where the last run failed (-1: none).
    int failedRow = -1;

    void btOpenClick();
    void sbStartClick();
    void sbPauseClick();
    void sbStopClick();
    void timerTestTimer();
    void sbRefreshClick();
    void mnStopOnClick();
    void mnStopOffClick();
    void mnClearAllStopsClick();
    void cbModChange();
    void pmTable43Popup();
    void PropStorageEh1AfterLoadProps();

    int DwellMs() const;
    void ApplyRow();
    bool StopMarkCheck();
    void SetRunning(bool running);

private:
    void BuildControls();
    void BindStoredProperties();
    void RefreshChart();
    // Leaves the run: output off, idle controls.
    void EndRun();
    // True when the generator link was lost: the run ends as failed at the
    // current row and the operator is told.
    bool FailedOnLostLink();
    bool axisScaled_ = false;
};

extern TfmTest43* fmTest43;
