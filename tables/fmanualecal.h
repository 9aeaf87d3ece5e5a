#pragma once

#include "app/page.h"

class TfmManualeCal : public TPage {
    Q_OBJECT
public:
    explicit TfmManualeCal(QWidget* parent = nullptr);
    ~TfmManualeCal() override;
};

extern TfmManualeCal* fmManualeCal;
