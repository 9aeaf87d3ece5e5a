#include "freport.h"

#include <QLabel>
#include <QVBoxLayout>

TfmReport* fmReport = nullptr;

QString MakerContact() {
    return QStringLiteral("info@example.org");
}

TfmReport::TfmReport(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmReport"), QStringLiteral("Отчетность (F9)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("lbReport"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(19);
    label->setFont(f);
    label->setText(
        QStringLiteral("Данный модуль вы можете заказать индивидуально!\nПришлите ТЗ на ") +
        MakerContact());
    layout->addWidget(label);
}

TfmReport::~TfmReport() {
    if (fmReport == this) fmReport = nullptr;
}
