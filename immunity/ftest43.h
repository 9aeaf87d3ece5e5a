#pragma once

#include "widgets/page.h"
#include "widgets/runcontrols.h"
#include "immunity/immunityrun.h"
#include "immunity/runjournals.h"
#include "platform/runoperator.h"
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
namespace zuva {
class CRunRecorder;
class CDataGrid;
class CDataSetModel;
class CIntEdit;
class CNowPlaying;
class CNumberEdit;
}  // namespace zuva
class TPopupMenuEh;

// The immunity test: a calibration file played back on the generator, row by
// row, with the chosen modulation and dwell time, and operator stops.
class TfmTest43 : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmTest43(QWidget* parent = nullptr);
    ~TfmTest43() override;

    zuva::EutDetails Eut() const;

    zuva::CDataSet* mdTestTable = nullptr;
    zuva::CDataSetModel* testModel = nullptr;
    QAction* mnStopOn = nullptr;
    QAction* mnStopOff = nullptr;
    QAction* mnClearAllStops = nullptr;
    QLineSeries* levelSeries = nullptr;
    QScatterSeries* stopSeries = nullptr;
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;

    // The run, built at start-up on this page's table and dwell timer; the
    // page shows what it does and forwards the clicks.
    zuva::CImmunityRun* run = nullptr;
    void AttachRun(zuva::CImmunityRun* test);
    // The run's journal (set by the wiring): asked before a start.
    zuva::CRunRecorder* journal = nullptr;

    void btOpenClick();
    void sbStartClick();
    void sbPauseClick();
    void sbStopClick();
    void sbRefreshClick();
    void mnStopOnClick();
    void mnStopOffClick();
    void mnClearAllStopsClick();
    void cbModChange();
    void pmTable43Popup();
    void PropStorageEh1AfterLoadProps();

    int DwellMs() const;
    // The grid's current row, as the operator selects it.
    void SelectRow(int row);
    // "Модуляция" by its index (0: none).
    void SetModulation(int index);
    // The run's settings as the controls give them.
    zuva::ImmunitySettings CurrentSettings() const;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QWidget* GroupChart = nullptr;
    QWidget* GroupParams = nullptr;
    QGroupBox* GroupFile = nullptr;
    QLineEdit* fileTestTable = nullptr;
    QPushButton* btOpen = nullptr;
    zuva::CNumberEdit* edStartFreqMT = nullptr;
    zuva::CNumberEdit* edEndFreqMT = nullptr;
    zuva::CNumberEdit* edDefLevelMT = nullptr;
    zuva::CNumberEdit* edStepMT = nullptr;
    QComboBox* cbTypeStepMT = nullptr;
    QPlainTextEdit* meContinue = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbKompMod = nullptr;
    QComboBox* cbMod = nullptr;
    zuva::CNumberEdit* ceDEPT = nullptr;
    zuva::CIntEdit* edKompMod = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    QCheckBox* rbPower = nullptr;
    // Forward power: leveling on it, the test field, and what the file holds.
    QCheckBox* cbLevelOnPower = nullptr;
    zuva::CNumberEdit* ceTestField = nullptr;
    QLabel* lbPowerFile = nullptr;
    double calFieldVm_ = 0;  // from the file's forward power (0: none)
    QRadioButton* rbTimer = nullptr;
    QPushButton* sbStart = nullptr;
    QPushButton* sbPause = nullptr;
    QPushButton* sbStop = nullptr;
    // An effect the operator saw on the equipment under test at the current
    // frequency, noted into the run's journal.
    QLineEdit* edReaction = nullptr;
    QPushButton* sbReaction = nullptr;  // "Отметить реакцию ИО"
    // The equipment under test and how it is exposed: stated in the run's
    // journal when it starts.
    QGroupBox* GroupEut = nullptr;
    QLineEdit* edEut = nullptr;
    QLineEdit* edEutMode = nullptr;
    QComboBox* cbPolarization = nullptr;
    QComboBox* cbEutFace = nullptr;
    QComboBox* cbCriterion = nullptr;
    QLineEdit* edDeviations = nullptr;
    // The row being played: frequency, level and time left.
    zuva::CNowPlaying* lbNowPlaying = nullptr;
    zuva::CDataGrid* dfTestGrid = nullptr;
    QLabel* lbFooter = nullptr;
    TPopupMenuEh* pmTable43 = nullptr;
    QChartView* DBChart1 = nullptr;
    QPushButton* sbRefresh = nullptr;
    zuva::CRunControls controls_;
    void BuildControls();
    void BindStoredProperties();
    void RefreshChart();
    void ShowState(zuva::RunState state);
    void ShowEnded();
    bool axisScaled_ = false;
signals:
    // "Отметить реакцию ИО": the text the operator wrote.
    void reactionNoted(const QString& text);
};

extern TfmTest43* fmTest43;
