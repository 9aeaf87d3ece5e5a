#pragma once

#include <QString>

namespace zuva {

// Settings of the probe's serial port. Flow control "hardware" is the probe's:
// output flow by CTS, RTS as handshake line, DTR off, no XON/XOFF.
struct SerialSettings {
    QString port = QStringLiteral("COM5");
    int baudRate = 9600;
    int dataBits = 8;
    QString parity = QStringLiteral("none");           // none, even, odd, mark, space
    double stopBits = 1;                               // 1, 1.5, 2
    QString flowControl = QStringLiteral("hardware");  // hardware, software, none

    static bool ValidBaudRate(int v) { return v >= 50 && v <= 4000000; }
    static bool ValidDataBits(int v) { return v >= 5 && v <= 8; }
    static bool ValidParity(const QString& v);
    static bool ValidStopBits(double v) { return v == 1 || v == 1.5 || v == 2; }
    static bool ValidFlowControl(const QString& v);
    // A port name: a device name or path without control characters.
    static bool ValidPort(const QString& v);
};

}  // namespace zuva
