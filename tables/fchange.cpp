#include "fchange.h"

TfmChange* fmChange = nullptr;

TfmChange::TfmChange(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmChange"));
    setWindowTitle(QStringLiteral("Замена значений"));
}

TfmChange::~TfmChange() {
    if (fmChange == this) fmChange = nullptr;
}
