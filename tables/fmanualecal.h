#pragma once

#include "app/page.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QToolButton;
class TNumberEdit;

// The manual calibration table page.
class TfmManualeCal : public TPage {
    Q_OBJECT
public:
    explicit TfmManualeCal(QWidget* parent = nullptr);
    ~TfmManualeCal() override;

    QWidget* GroupChart = nullptr;
    QWidget* GroupParams = nullptr;
    QGroupBox* GroupFile = nullptr;
    QLineEdit* fileManualeTable = nullptr;
    QToolButton* fileManualeTableBrowse = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbTypeStep = nullptr;
    TNumberEdit* edDefLevel = nullptr;
    TNumberEdit* edStartFreq = nullptr;
    TNumberEdit* edEndFreq = nullptr;
    TNumberEdit* edStep = nullptr;

private:
    void BuildControls();
    void BindStoredProperties();
};

extern TfmManualeCal* fmManualeCal;
