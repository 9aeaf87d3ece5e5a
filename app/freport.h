#pragma once

#include "page.h"

// Reports are ordered separately; the page says how.
class TfmReport : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmReport(QWidget* parent = nullptr);
    ~TfmReport() override;
};

extern TfmReport* fmReport;

// The maker's contact address shown on the splash and report pages.
QString MakerContact();
