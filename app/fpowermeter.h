#pragma once

#include "widgets/page.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
namespace zuva {
class CIntEdit;
class COnOffSwitch;
class CStand;
enum class PowerChannel;
enum class CorrectionPart;
}  // namespace zuva

// The power meter page: the meter on the directional coupler (its resource,
// its channels, the averaging), the lab's correction files, a connection
// switch like the generator's, a live readout of forward and reflected power
// and VSWR at the generator's frequency, and zeroing.
class TfmPowerMeter : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmPowerMeter(zuva::CStand& stand, QWidget* parent = nullptr);
    ~TfmPowerMeter() override;

    // The meter switched on or off as the page's switch does.
    void SwitchOn(bool on);
    bool Connected() const;

    void PmSwitchOn();
    void PmSwitchOff();
    void btZeroClick();
    void timerReadoutTimer();
    void cbChannelsChange();
    // A correction file field left or chosen: the table is loaded (or the
    // reason shown, and the previous table stays).
    void CorrectionChanged(int index);
    void BrowseCorrection(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void FormShow() override;
    void FormClose() override;

private:
    void BuildControls();
    void BindStoredProperties();
    void WireHandlers();
    void Log(const QString& line);
    void ShowReading();
    void ShowDisconnected();
    void UpdateTimer();
    void LoadCorrections();
    QString CorrectionPath(int index) const;

    zuva::CStand& stand_;
    QFrame* sPanel = nullptr;
    // "Измеритель мощности"
    QGroupBox* GroupMeter = nullptr;
    QLineEdit* edResource = nullptr;
    QComboBox* cbChannels = nullptr;
    QLineEdit* edReflectedResource = nullptr;
    zuva::CIntEdit* edAverages = nullptr;
    zuva::COnOffSwitch* PmSwitch = nullptr;
    QLabel* lbStandResource = nullptr;
    // "Поправки"
    QGroupBox* GroupCorrections = nullptr;
    QLineEdit* edCorrection[4] = {};
    QPushButton* btCorrection[4] = {};
    QLabel* lbCorrections = nullptr;
    // "Показания"
    QGroupBox* GroupReadout = nullptr;
    QLabel* lbFrequency = nullptr;
    QLabel* lbForward = nullptr;
    QLabel* lbReflected = nullptr;
    QLabel* lbVswr = nullptr;
    QPushButton* btZero = nullptr;
    QPlainTextEdit* meStatus = nullptr;
    QTimer* timerReadout = nullptr;
    QString correctionError_[4];
};

extern TfmPowerMeter* fmPowerMeter;
