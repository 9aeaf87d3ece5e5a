#pragma once

#include "app/page.h"
#include "app/onoffswitch.h"

class TfmFieldProbe : public TPage {
    Q_OBJECT
public:
    explicit TfmFieldProbe(QWidget* parent = nullptr);
    ~TfmFieldProbe() override;

    // The probe connection switch; turning it off closes the port.
    TOnOffSwitch* SwitchCOMPort = nullptr;
};

extern TfmFieldProbe* fmFieldProbe;
