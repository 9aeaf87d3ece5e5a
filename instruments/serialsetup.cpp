/*
 * A modal form of six combo boxes edits a SerialSettings. The constructor fills each box from the
 * given settings, Settings() reads the boxes back as text, and Edit runs the dialog. Edit writes
 * into the caller's settings only when OK was pressed and the port name is valid. Only the port
 * box takes typed text.
 */
#include "serialsetup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSerialPortInfo>

using zuva::SerialSettings;

namespace {
// A current value that is not in the list (indexOf gives -1) falls back to the first item, so a
// baud rate of 300 shows as 1200.
QComboBox* list(QWidget* parent, const QStringList& items, const QString& current) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setCurrentIndex(qMax(0, items.indexOf(current)));
    return c;
}
}  // namespace

zuva::CSerialSetupDialog::CSerialSetupDialog(const SerialSettings& s, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройка COM порта"));
    auto* form = new QFormLayout(this);
    cbPort = new QComboBox(this);
    cbPort->setEditable(true);
    // Each known port shows its system location as text. Its short name is kept as item data,
    // which Settings() does not read.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        cbPort->addItem(info.systemLocation(), info.portName());
    // This is set after filling the list, so a saved name the system does not list still appears
    // as typed text.
    cbPort->setEditText(s.port);
    cbPort->setToolTip(QStringLiteral("Имя порта (COM5) или путь к устройству (/dev/ttyUSB0)"));
    cbBaud = list(this, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                  QString::number(s.baudRate));
    cbDataBits = list(this, {"5", "6", "7", "8"}, QString::number(s.dataBits));
    cbParity = list(this, {"none", "even", "odd", "mark", "space"}, s.parity);
    cbStopBits = list(this, {"1", "1.5", "2"}, QString::number(s.stopBits));
    cbFlow = list(this, {"hardware", "software", "none"}, s.flowControl);
    form->addRow(QStringLiteral("Порт"), cbPort);
    form->addRow(QStringLiteral("Скорость"), cbBaud);
    form->addRow(QStringLiteral("Биты данных"), cbDataBits);
    form->addRow(QStringLiteral("Чётность"), cbParity);
    form->addRow(QStringLiteral("Стоп-биты"), cbStopBits);
    form->addRow(QStringLiteral("Управление потоком"), cbFlow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

SerialSettings zuva::CSerialSetupDialog::Settings() const {
    SerialSettings s;
    s.port = cbPort->currentText().trimmed();
    s.baudRate = cbBaud->currentText().toInt();
    s.dataBits = cbDataBits->currentText().toInt();
    s.parity = cbParity->currentText();
    s.stopBits = cbStopBits->currentText().toDouble();
    s.flowControl = cbFlow->currentText();
    return s;
}

bool zuva::CSerialSetupDialog::Edit(SerialSettings& settings, QWidget* parent) {
    zuva::CSerialSetupDialog dialog(settings, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const SerialSettings chosen = dialog.Settings();
    // An invalid port name (empty after trimming, or containing control characters) is treated
    // like Cancel and leaves settings untouched.
    if (!SerialSettings::ValidPort(chosen.port)) return false;
    settings = chosen;
    return true;
}
