#pragma once

#include "app/page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TIntEdit;
class TNumberEdit;

// The immunity test page.
class TfmTest43 : public TPage {
    Q_OBJECT
public:
    explicit TfmTest43(QWidget* parent = nullptr);
    ~TfmTest43() override;

    QWidget* GroupChart = nullptr;
    QWidget* GroupParams = nullptr;
    QGroupBox* GroupFile = nullptr;
    QLineEdit* fileTestTable = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbKompMod = nullptr;
    QComboBox* cbMod = nullptr;
    TNumberEdit* ceDEPT = nullptr;
    TIntEdit* edKompMod = nullptr;
    QComboBox* edUpdatePeriod = nullptr;

    void cbModChange();
    void PropStorageEh1AfterLoadProps();

private:
    void BuildControls();
    void BindStoredProperties();
};

extern TfmTest43* fmTest43;
