#pragma once

#include "app/page.h"
#include "instruments/stoppoints.h"

class QCheckBox;
class QFrame;
class TIntEdit;
class TNumberEdit;

// Up to four frequencies at which an automatic calibration halts or pauses.
class TfmAmplifire : public TPage, public zuva::IStopPoints {
    Q_OBJECT
public:
    explicit TfmAmplifire(QWidget* parent = nullptr);
    ~TfmAmplifire() override;

    QFrame* sPanel = nullptr;
    TNumberEdit* edPoint01 = nullptr;
    TNumberEdit* edPoint02 = nullptr;
    TNumberEdit* edPoint03 = nullptr;
    TNumberEdit* edPoint04 = nullptr;
    QCheckBox* cbPoint01 = nullptr;
    QCheckBox* cbPoint02 = nullptr;
    QCheckBox* cbPoint03 = nullptr;
    QCheckBox* cbPoint04 = nullptr;
    QCheckBox* cbTimerPause = nullptr;
    TIntEdit* edTimesPause = nullptr;
    QCheckBox* cbZumer = nullptr;
    // Items of the hidden stop-point check group (kept for the stored section).
    QStringList cbgPointsPauseItems;

    int CheckStopPoint(int frequencyKHz) override;
    int GetPauseSeconds() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BindStoredProperties();
};

extern TfmAmplifire* fmAmplifire;
