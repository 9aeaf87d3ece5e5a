/*
 * Starts the simulator and reads its first four output lines by position: generator, probe, power
 * meter, then SCPI generator. Each line's label prefix is cut off to leave the address.
 */
#include "standsim.h"

bool StartStandSim(QProcess& sim, const QString& program, const QStringList& args,
                   StandSimAddress* out) {
    sim.start(program, args);
    if (!sim.waitForStarted(5000)) return false;
    QStringList lines;
    // Waits at most 100 rounds of 100 ms (about 10 s) for four lines. canReadLine leaves a partial
    // line until it is complete.
    for (int i = 0; i < 100 && lines.size() < 4; ++i) {
        sim.waitForReadyRead(100);
        while (sim.canReadLine()) lines << QString::fromLatin1(sim.readLine()).trimmed();
    }
    if (lines.size() < 4) return false;
    out->generator = lines[0].mid(int(qstrlen("generator: ")));
    out->probePort = lines[1].mid(int(qstrlen("probe: ")));
    out->powerMeter = lines[2].mid(int(qstrlen("power meter: ")));
    out->scpiGenerator = lines[3].mid(int(qstrlen("scpi generator: ")));
    return true;
}
