#pragma once

#include "widgets/page.h"

class QLabel;

// The wiring diagram of the stand.
class TfmSxema : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmSxema(QWidget* parent = nullptr);
    ~TfmSxema() override;

private:
    QLabel* Image1 = nullptr;
};

extern TfmSxema* fmSxema;
