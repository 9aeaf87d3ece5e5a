#include "fsaturation.h"

#include <QLabel>
#include <QVBoxLayout>

TfmSaturation* fmSaturation = nullptr;

TfmSaturation::TfmSaturation(QWidget* parent)
    : TPage(QStringLiteral("fmSaturation"), QStringLiteral("Проверка насыщения Усилителя (F7)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmSaturation::~TfmSaturation() {
    if (fmSaturation == this) fmSaturation = nullptr;
}
