#pragma once

#include "widgets/page.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
namespace zuva {
class CGeneratorLink;
class CIntEdit;
class CNumberEdit;
class COnOffSwitch;
class CRadioGroup;
}  // namespace zuva

// The signal generator page: connection, manual control, modulation and the
// generator status log that every generator operation of the program writes.
class TfmGenerator : public zuva::CPage {
    Q_OBJECT
public:
    // The page drives the stand's generator link.
    explicit TfmGenerator(zuva::CGeneratorLink& link, QWidget* parent = nullptr);
    ~TfmGenerator() override;

    // 0 while the VISA session is open, -1 otherwise.
    int connectStatus() const;
    zuva::CGeneratorLink& Link() const { return link_; }

    // Modulation for every page: index 0 switches it off as "Выключить
    // модуляцию" does; 1..11 send the entry's commands.
    void SetModulation(int index, int depthPercent);
    // What the calibration asks for: as SetModulation, but "off" switches
    // only the modulation off. The run sends its own frequency and level
    // next; the page's manual setting never goes out in the middle of it.
    void SetRunModulation(int index, int depthPercent);
    // The amplifier's input must not get more than this ("Макс. мощность").
    int MaxPowerDbm() const;
    // The instruments switched on or off as the page's switch does.
    void SwitchOn(bool on);

signals:
    void maxPowerChanged(int dBm);

public:
    void GenSwitchOn();
    void GenSwitchOff();
    void btFreqSettClick();
    void sbPowerdBmClick();
    void btAttClick();
    void btOutOnClick();
    void btOutOffClick();
    void btStatClick();
    void btINFOClick();
    void btResetClick();
    void btModulationClick();
    void btOFFModulationClick();
    void cbModChange();
    void psGeneratorAfterLoadProps();
    void FormResize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    zuva::CGeneratorLink& link_;
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QFrame* sPanel = nullptr;
    // "Сведенья о генераторе"
    QGroupBox* GroupSN = nullptr;
    QLineEdit* edInstrumentName = nullptr;
    QComboBox* ElComboBox1 = nullptr;
    // The command set: the VKG family, or "SCPI (общий)" at its resource.
    QComboBox* cbFamily = nullptr;
    QLineEdit* edResource = nullptr;
    QLineEdit* edSerial = nullptr;
    zuva::CNumberEdit* ceMaxPower = nullptr;
    zuva::COnOffSwitch* GenSwitch = nullptr;
    // "Лог"
    QGroupBox* GroupLog = nullptr;
    QPushButton* btStat = nullptr;
    QPushButton* btINFO = nullptr;
    QPushButton* btReset = nullptr;
    QPlainTextEdit* meStatus = nullptr;
    // "Ручное управление генератором"
    QGroupBox* GroupSettings = nullptr;
    QPushButton* btOutOn = nullptr;
    QPushButton* btOutOff = nullptr;
    zuva::CNumberEdit* ceFreq = nullptr;
    QPushButton* btFreqSett = nullptr;
    zuva::CNumberEdit* cePower = nullptr;
    QPushButton* sbPowerdBm = nullptr;
    zuva::CIntEdit* edATT = nullptr;
    QPushButton* btAtt = nullptr;
    // "Модуляция"
    QGroupBox* GroupModulation = nullptr;
    QComboBox* cbMod = nullptr;
    zuva::CNumberEdit* ceDEPT = nullptr;
    QCheckBox* cbKompMod = nullptr;
    zuva::CIntEdit* edKompMod = nullptr;
    zuva::CRadioGroup* rgPowerAtt = nullptr;
    QPushButton* btModulation = nullptr;
    QPushButton* btOFFModulation = nullptr;
    void BuildControls();
    void BindStoredProperties();
    void WireHandlers();
    // "Компенсация" checked and a modulation chosen.
    bool Compensated() const;
    int FrequencyKHz() const;
    int ChosenMode() const;
};

extern TfmGenerator* fmGenerator;
