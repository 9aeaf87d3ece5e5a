#pragma once

#include "serialsettings.h"

#include <QDialog>

class QComboBox;
namespace zuva {

// The port set-up dialog: the ports the system knows, or any other name or
// device path typed in, and the line settings.
class CSerialSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSerialSetupDialog(const zuva::SerialSettings& settings, QWidget* parent = nullptr);
    zuva::SerialSettings Settings() const;

    QComboBox* cbPort = nullptr;
    QComboBox* cbBaud = nullptr;
    QComboBox* cbDataBits = nullptr;
    QComboBox* cbParity = nullptr;
    QComboBox* cbStopBits = nullptr;
    QComboBox* cbFlow = nullptr;

    // Shows the dialog; true and the new settings when the operator pressed OK.
    static bool Edit(zuva::SerialSettings& settings, QWidget* parent);
};

}  // namespace zuva
