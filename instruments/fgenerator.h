#pragma once

#include "app/page.h"

class TfmGenerator : public TPage {
    Q_OBJECT
public:
    explicit TfmGenerator(QWidget* parent = nullptr);
    ~TfmGenerator() override;
};

extern TfmGenerator* fmGenerator;
