#include "fpowermeter.h"

TfmPowerMeter* fmPowerMeter = nullptr;

TfmPowerMeter::TfmPowerMeter(QWidget* parent)
    : TPage(QStringLiteral("fmPowerMeter"), QStringLiteral("Настройки для Измерителя Мощности"),
            parent) {}

TfmPowerMeter::~TfmPowerMeter() {
    if (fmPowerMeter == this) fmPowerMeter = nullptr;
}
