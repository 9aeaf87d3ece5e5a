#pragma once

#include "app/page.h"

class TfmAutoCal : public TPage {
    Q_OBJECT
public:
    explicit TfmAutoCal(QWidget* parent = nullptr);
    ~TfmAutoCal() override;
};

extern TfmAutoCal* fmAutoCal;
