#include "fpowermeter.h"

TfmPowerMeter* fmPowerMeter = nullptr;

TfmPowerMeter::TfmPowerMeter(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmPowerMeter"),
                  QStringLiteral("Настройки для Измерителя Мощности"), parent) {}

TfmPowerMeter::~TfmPowerMeter() {
    if (fmPowerMeter == this) fmPowerMeter = nullptr;
}
