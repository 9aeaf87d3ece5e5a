#include "fmanualecal.h"

#include <QLabel>
#include <QVBoxLayout>

TfmManualeCal* fmManualeCal = nullptr;

TfmManualeCal::TfmManualeCal(QWidget* parent)
    : TPage(QStringLiteral("fmManualeCal"), QStringLiteral("Ручная калибровка поля (F6)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmManualeCal::~TfmManualeCal() {
    if (fmManualeCal == this) fmManualeCal = nullptr;
}
