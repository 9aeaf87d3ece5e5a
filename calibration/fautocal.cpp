#include "fautocal.h"

#include <QLabel>
#include <QVBoxLayout>

TfmAutoCal* fmAutoCal = nullptr;

TfmAutoCal::TfmAutoCal(QWidget* parent)
    : TPage(QStringLiteral("fmAutoCal"), QStringLiteral("Автоматическая калибровка поля (F5)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmAutoCal::~TfmAutoCal() {
    if (fmAutoCal == this) fmAutoCal = nullptr;
}
