/*
 * A modal replace-all dialog. One number edit holds the level to look for and the other holds its
 * replacement; the two buttons accept or reject. AskReplace preloads the first edit, runs the
 * dialog and returns both values as text in ValueText's rounded form.
 */
#include "fchange.h"

#include "widgets/formutil.h"
#include "widgets/numberedit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

// The destructor resets it only while it still points at the dialog being destroyed; the
// calibration page's replace action checks it for null.
TfmChange* fmChange = nullptr;

TfmChange::TfmChange(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmChange"));
    setWindowTitle(QStringLiteral("Заменить все значения ... на ..."));
    setFixedSize(292, 123);
    auto* grid = new QGridLayout(this);
    edSource =
        zuva::MakeNumber(this, "edSource", -100000, 100000, 3, 0, 3, QStringLiteral("В/м"), 1);
    edDistance = new zuva::CNumberEdit(-100000, 100000, 3, this);
    edDistance->setObjectName(QStringLiteral("edDistance"));
    edDistance->SetDisplay(0, 3, QStringLiteral("В/м"));
    btOk = new QPushButton(QStringLiteral("Выполнить"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    grid->addWidget(new QLabel(QStringLiteral("Исходное значение:"), this), 0, 0);
    grid->addWidget(edSource, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Заменить на:"), this), 0, 1);
    grid->addWidget(edDistance, 1, 1);
    grid->addWidget(btOk, 2, 0);
    grid->addWidget(btCancel, 2, 1);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmChange::~TfmChange() {
    if (fmChange == this) fmChange = nullptr;
}

QString TfmChange::ValueText(const zuva::CNumberEdit* edit) {
    // Rounds to thousandths, then prints up to 15 significant digits, so trailing zeros vanish:
    // 12.34567 gives "12.346" and 20.0 gives "20".
    return QString::number(std::round(edit->value() * 1000.0) / 1000.0, 'g', 15);
}

void TfmChange::showEvent(QShowEvent* event) {
    // AskReplace enables the replacement edit before exec, so the edit is shown highlighted.
    edDistance->setStyleSheet(
        edDistance->isEnabled() ? QStringLiteral("background: rgb(166, 202, 240);") : QString());
    QDialog::showEvent(event);
}

void TfmChange::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 242, 250));
}

bool TfmChange::AskReplace(QString* source, QString* destination) {
    edDistance->setEnabled(true);
    edSource->setValue(source->toDouble());
    setWindowTitle(QStringLiteral("Заменить все найденные на..."));
    // On cancel both strings keep what they held.
    if (exec() != QDialog::Accepted) return false;
    *source = ValueText(edSource);
    *destination = ValueText(edDistance);
    return true;
}
