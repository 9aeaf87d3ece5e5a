#pragma once

#include "app/page.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QTimer;
class TNumberEdit;
class TRadioGroup;

// The automatic field calibration page.
class TfmAutoCal : public TPage {
    Q_OBJECT
public:
    explicit TfmAutoCal(QWidget* parent = nullptr);
    ~TfmAutoCal() override;

    QWidget* GroupChart = nullptr;
    QFrame* GroupSettings = nullptr;
    // Frequency grid
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbTypeStep = nullptr;
    TNumberEdit* edStartFreq = nullptr;
    TNumberEdit* edEndFreq = nullptr;
    TNumberEdit* edStep = nullptr;
    // Field level
    QGroupBox* GroupLevel = nullptr;
    QComboBox* cbFieldAxis = nullptr;
    QComboBox* cbLimit = nullptr;
    QCheckBox* cbLog = nullptr;
    QLabel* lbDopusk = nullptr;
    // The probe's latest reading, written by the probe page.
    QLabel* lbFieldProbe = nullptr;
    // Points
    QGroupBox* GroupPointes = nullptr;
    QComboBox* cbTypeSetup = nullptr;
    QCheckBox* cbOneWindow = nullptr;
    QCheckBox* cbMatRound = nullptr;
    // Timing and modulation
    QGroupBox* GroupTime = nullptr;
    QCheckBox* cb18 = nullptr;
    QCheckBox* cbLastPower = nullptr;
    QComboBox* cbMod = nullptr;
    TNumberEdit* ceDEPT = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    // Method
    QGroupBox* GroupGenerator = nullptr;
    TRadioGroup* rgMetod = nullptr;

    QTimer* timerAutoCal = nullptr;
    QTimer* timerChartUpdate = nullptr;

    // 1.8 with "*1.8" checked, else 1.0.
    float fieldFactor = 1.8f;

    void cb18Click();
    void cbLimitChange();
    void cbModChange();
    void ShowPointColumns();
    void PropStorageEh1AfterLoadProps();
    // Number of calibration points chosen (4, 5, 9 or 16).
    int PointCount() const;

private:
    void BuildControls();
    void BindStoredProperties();
};

extern TfmAutoCal* fmAutoCal;
