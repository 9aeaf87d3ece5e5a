#pragma once

// zuva-stand-sim as its own process, for the tests that reach it over TCP
// and a pseudo-terminal.
#include <QProcess>
#include <QString>
#include <QStringList>

struct StandSimAddress {
    QString generator;      // TCPIP::127.0.0.1::PORT::SOCKET
    QString probePort;      // /dev/pts/N
    QString powerMeter;     // TCPIP::127.0.0.1::PORT::SOCKET
    QString scpiGenerator;  // TCPIP::127.0.0.1::PORT::SOCKET, generic SCPI
};

// Starts `program` with `args` and reads the two lines where it says where
// it listens. False when it did not start or did not say.
bool StartStandSim(QProcess& sim, const QString& program, const QStringList& args,
                   StandSimAddress* out);
