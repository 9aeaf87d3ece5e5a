#pragma once

// The stand the program works with, chosen once at start-up (command line,
// simulated stand, tests) and handed to the pages that open instruments: no
// process-wide switch decides it behind their back.

#include "instruments/serialport.h"

#include <QString>

#include <memory>

namespace zuva {

// The generator's command set: the VKG family's own, or the SCPI subset
// most makers' RF generators share.
enum class GeneratorFamily { Vkg, Scpi };

struct StandConfig {
    // The generator's resource; empty: the USB resource of its serial number.
    QString generatorResource;
    GeneratorFamily generatorFamily = GeneratorFamily::Vkg;
    // The probe's port name for this run; empty: the stored one.
    QString probePort;
    // Makes the probe's port; empty: the real serial port.
    SerialPortFactory probePortFactory;
    // The power meter's resource (a two-channel meter: forward, reflected);
    // empty: no meter on the stand.
    QString powerMeterResource;
    // The stand's own coupler tables for this run (a simulated stand knows
    // its coupling); empty: the power-meter page's files.
    QString forwardCouplingFile;
    QString reflectedCouplingFile;
    // Nothing here is a real instrument.
    bool simulated = false;

    std::unique_ptr<ISerialPort> MakeProbePort() const {
        return probePortFactory ? probePortFactory() : MakeQtSerialPort();
    }
};

}  // namespace zuva
