#pragma once

#include "app/page.h"

class TfmAmplifire : public TPage {
    Q_OBJECT
public:
    explicit TfmAmplifire(QWidget* parent = nullptr);
    ~TfmAmplifire() override;
};

extern TfmAmplifire* fmAmplifire;
