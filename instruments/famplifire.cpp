#include "famplifire.h"

#include <QLabel>
#include <QVBoxLayout>

TfmAmplifire* fmAmplifire = nullptr;

TfmAmplifire::TfmAmplifire(QWidget* parent)
    : TPage(QStringLiteral("fmAmplifire"), QStringLiteral("Настройки Усилителя (F4)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmAmplifire::~TfmAmplifire() {
    if (fmAmplifire == this) fmAmplifire = nullptr;
}
