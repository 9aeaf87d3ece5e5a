#pragma once

#include <functional>

// A simulated VKG signal generator: answers the SCPI set the program uses and
// records every line it receives. The simulated stand reads its output.

#include "visa.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace zuva {

class CSimVkg {
public:
    explicit CSimVkg(QString serial = QStringLiteral("SIM0001"));

    // One received line (without its line feed); returns the reply for a
    // query (with its line feed), empty for a command.
    QByteArray Handle(const QByteArray& line);
    // Called with every line as it arrives (the stand's timed record).
    std::function<void(const QByteArray&)> onLine;

    // Every line received, in order, without line feeds.
    QStringList received;

    // State
    qint64 frequencyHz = 30'000'000;
    double powerDbm = -40;
    int attCode = 255;
    bool attMode = false;  // the last level command was ATT (else POW)
    bool outputOn = false;
    bool amOn = false;
    int amDepth = 80;
    double amFrequencyHz = 1000;
    bool pulmOn = false;
    qint64 pulmPeriodUs = 1000;
    qint64 pulmWidthUs = 500;
    QString serial;
    QList<QByteArray> errors;

    // The output in dBm: from the attenuator code (level 0 = -40 dBm, 255 =
    // +30 dBm) after ATT, from POW otherwise; -inf when the output is off.
    double OutputDbm() const;
    int Level() const;

    void Reset();
};

// A transport onto a simulated generator (shared with whoever observes it).
std::unique_ptr<IVisaTransport> MakeSimVkgTransport(std::shared_ptr<CSimVkg> gen);

}  // namespace zuva
