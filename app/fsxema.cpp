/*
 * Builds the wiring-diagram page: one centred label showing the stand's diagram on a white
 * background, plus the global fmSxema pointer to the page.
 */
#include "fsxema.h"

#include "widgets/artwork.h"

#include <QLabel>
#include <QVBoxLayout>

TfmSxema* fmSxema = nullptr;

TfmSxema::TfmSxema(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmSxema"), QStringLiteral("Схема подключения приборов"), parent) {
    auto* layout = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(artwork::WiringDiagram());
    layout->addWidget(Image1);
    setStyleSheet(QStringLiteral("TfmSxema { background: white; }"));
    // Without this attribute the stylesheet's white background is not painted behind the label.
    setAttribute(Qt::WA_StyledBackground);
}

TfmSxema::~TfmSxema() {
    // The global is cleared only while it still names this page.
    if (fmSxema == this) fmSxema = nullptr;
}
