#pragma once

#include "widgets/page.h"
#include "instruments/dataep600.h"
#include "instruments/probeep600.h"
#include "instruments/serialport.h"
#include "instruments/serialsettings.h"
#include "instruments/stand.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
namespace zuva {
class CLed;
class COnOffSwitch;
}  // namespace zuva

// The field probe page: the probe's serial port, its readings and the timers
// that query it.
class TfmFieldProbe : public zuva::CPage {
    Q_OBJECT
public:
    // The page drives the stand's probe, on the port the stand says.
    explicit TfmFieldProbe(zuva::CStand& stand, QWidget* parent = nullptr);
    ~TfmFieldProbe() override;

    // The probe's serial port.
    zuva::ISerialPort* ComPort = nullptr;

    // The stand's probe driver: its port, poll, decoding and readings. The
    // runs and the other pages get it from the stand, never through this
    // page.
    zuva::CProbeEP600& Probe;

    QTimer* timerFieldProbe = nullptr;
    QTimer* timerTotal = nullptr;
    QTimer* timerBat = nullptr;
    QTimer* timerSireal = nullptr;

    // Settings of the port, and the port itself (the driver's).
    zuva::SerialSettings ComPort1;
    // The latest readings of the probe (the driver's).
    zuva::CDataEP600& DataEP600 = Probe.Data();
    // The port set-up dialog (tests answer it themselves).
    using SetupDialogFn = std::function<bool(zuva::SerialSettings&)>;
    void SetSetupDialog(SetupDialogFn dialog) { setupDialog_ = std::move(dialog); }

    // Queries the probe: written only while connected, then a 200 ms wait.
    void SendCommand(const QString& query);
    bool PortOpen() const;
    // "timerInfo": the battery and serial-number queries while connected.
    void SetInfoTimersActive(bool active);
    bool InfoTimersActive() const { return infoActive_; }
    // Serial-number queries sent in this program run (at most five).
    static int SerialQueriesSent();
    static void ResetSerialQueryCount();

    void FormCreate();
    void sbSetCOMClick();
    // The probe's port opened or closed as the page's switch does.
    void SwitchOn(bool on);
    void SwitchCOMPortOn();
    void SwitchCOMPortOff();
    void cbAutoSendClick();
    void ComPort1RxChar(const zuva::ProbeReply& reply, const QString& previousField);
    void edUpdatePeriodChange();
    void timerFieldProbeTimer();
    void timerTotalTimer();
    void timerBatTimer();
    void timerSirealTimer();
    void btSendClick();
    void edTypeFDChange();
    void psFieldProbeAfterLoadProps();
    void FormResize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QFrame* sPanel = nullptr;
    QLineEdit* edNameFD = nullptr;
    QComboBox* edTypeFD = nullptr;
    QLabel* lbStartFreq = nullptr;
    QLabel* lbEndFreq = nullptr;
    QLabel* lbMinVM = nullptr;
    QLabel* lbMaxVM = nullptr;
    QLineEdit* edSerial = nullptr;
    // The probe connection switch; turning it off closes the port.
    zuva::COnOffSwitch* SwitchCOMPort = nullptr;
    QPushButton* sbSetCOM = nullptr;
    zuva::CLed* ComLed1 = nullptr;
    zuva::CLed* ComLed2 = nullptr;
    zuva::CLed* ComLed3 = nullptr;
    QComboBox* edUpdatePeriod = nullptr;
    QComboBox* edSendCMD = nullptr;
    QPushButton* btSend = nullptr;
    QCheckBox* cbAutoSend = nullptr;
    QLabel* lbSerial = nullptr;
    QLabel* lbBAT = nullptr;
    QLabel* lbTotalVM = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    void BuildControls();
    void BindStoredProperties();
    void WireHandlers();
    bool infoActive_ = false;
    const zuva::StandConfig& stand_;
    QString storedPort_;  // the port in the settings (not this run's override)
    SetupDialogFn setupDialog_;
};

extern TfmFieldProbe* fmFieldProbe;
