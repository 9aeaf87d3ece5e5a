#include "ffieldprobe.h"

#include <QLabel>
#include <QVBoxLayout>

TfmFieldProbe* fmFieldProbe = nullptr;

TfmFieldProbe::TfmFieldProbe(QWidget* parent)
    : TPage(QStringLiteral("fmFieldProbe"), QStringLiteral("Настройка датчика поля (F2)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(windowTitle(), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    SwitchCOMPort = new TOnOffSwitch(this);
    SwitchCOMPort->setObjectName(QStringLiteral("SwitchCOMPort"));
    SwitchCOMPort->move(20, 20);

}

TfmFieldProbe::~TfmFieldProbe() {
    if (fmFieldProbe == this) fmFieldProbe = nullptr;
}
