#pragma once

#include "widgets/page.h"
#include "instruments/stoppoints.h"

class QCheckBox;
class QFrame;
namespace zuva {
class CIntEdit;
class CNumberEdit;
}  // namespace zuva

// Up to four frequencies at which an automatic calibration halts or pauses.
class TfmAmplifire : public zuva::CPage, public zuva::IStopPoints {
    Q_OBJECT
public:
    explicit TfmAmplifire(QWidget* parent = nullptr);
    ~TfmAmplifire() override;

    // Items of the hidden stop-point check group (kept for the stored section).
    QStringList cbgPointsPauseItems;

    int CheckStopPoint(int frequencyKHz) override;
    int GetPauseSeconds() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QFrame* sPanel = nullptr;
    zuva::CNumberEdit* edPoint01 = nullptr;
    zuva::CNumberEdit* edPoint02 = nullptr;
    zuva::CNumberEdit* edPoint03 = nullptr;
    zuva::CNumberEdit* edPoint04 = nullptr;
    QCheckBox* cbPoint01 = nullptr;
    QCheckBox* cbPoint02 = nullptr;
    QCheckBox* cbPoint03 = nullptr;
    QCheckBox* cbPoint04 = nullptr;
    QCheckBox* cbTimerPause = nullptr;
    zuva::CIntEdit* edTimesPause = nullptr;
    QCheckBox* cbZumer = nullptr;
    void BindStoredProperties();
};

extern TfmAmplifire* fmAmplifire;
