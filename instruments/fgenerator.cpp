#include "fgenerator.h"

#include <QLabel>
#include <QVBoxLayout>

TfmGenerator* fmGenerator = nullptr;

TfmGenerator::TfmGenerator(QWidget* parent)
    : TPage(QStringLiteral("fmGenerator"), QStringLiteral("Настройки для Генератора (F3)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmGenerator::~TfmGenerator() {
    if (fmGenerator == this) fmGenerator = nullptr;
}
