#pragma once

#include "app/page.h"
#include "instruments/serialsettings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TLed;
class TOnOffSwitch;

// The field probe page: the probe's serial port, its readings and the timers
// that query it.
class TfmFieldProbe : public TPage {
    Q_OBJECT
public:
    explicit TfmFieldProbe(QWidget* parent = nullptr);
    ~TfmFieldProbe() override;

    QFrame* sPanel = nullptr;
    QLineEdit* edNameFD = nullptr;
    QComboBox* edTypeFD = nullptr;
    QLabel* lbStartFreq = nullptr;
    QLabel* lbEndFreq = nullptr;
    QLabel* lbMinVM = nullptr;
    QLabel* lbMaxVM = nullptr;
    QLineEdit* edSerial = nullptr;
    // The probe connection switch; turning it off closes the port.
    TOnOffSwitch* SwitchCOMPort = nullptr;
    QPushButton* sbSetCOM = nullptr;
    TLed* ComLed1 = nullptr;
    TLed* ComLed2 = nullptr;
    TLed* ComLed3 = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    QComboBox* edSendCMD = nullptr;
    QPushButton* btSend = nullptr;
    QCheckBox* cbAutoSend = nullptr;
    QLabel* lbSerial = nullptr;
    QLabel* lbBAT = nullptr;
    QLabel* lbTotalVM = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    QTimer* timerFieldProbe = nullptr;
    QTimer* timerTotal = nullptr;
    QTimer* timerBat = nullptr;
    QTimer* timerSireal = nullptr;

    // Settings of the port.
    zuva::SerialSettings ComPort1;

    void edTypeFDChange();
    void psFieldProbeAfterLoadProps();
    void FormResize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BindStoredProperties();
};

extern TfmFieldProbe* fmFieldProbe;
