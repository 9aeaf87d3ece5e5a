#pragma once

#include "widgets/page.h"

// Reserved for a power meter; created at start-up, never shown.
class TfmPowerMeter : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmPowerMeter(QWidget* parent = nullptr);
    ~TfmPowerMeter() override;
};

extern TfmPowerMeter* fmPowerMeter;
