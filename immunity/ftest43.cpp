#include "ftest43.h"

#include <QLabel>
#include <QVBoxLayout>

TfmTest43* fmTest43 = nullptr;

TfmTest43::TfmTest43(QWidget* parent)
    : TPage(QStringLiteral("fmTest43"), QStringLiteral("Проведение испытания на устойчивость к электромагнитному полу (F8)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

TfmTest43::~TfmTest43() {
    if (fmTest43 == this) fmTest43 = nullptr;
}
