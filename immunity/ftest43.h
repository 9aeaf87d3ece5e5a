#pragma once

#include "app/page.h"

class TfmTest43 : public TPage {
    Q_OBJECT
public:
    explicit TfmTest43(QWidget* parent = nullptr);
    ~TfmTest43() override;
};

extern TfmTest43* fmTest43;
