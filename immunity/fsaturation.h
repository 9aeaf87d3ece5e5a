#pragma once

#include "app/page.h"

class TfmSaturation : public TPage {
    Q_OBJECT
public:
    explicit TfmSaturation(QWidget* parent = nullptr);
    ~TfmSaturation() override;
};

extern TfmSaturation* fmSaturation;
