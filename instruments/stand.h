#pragma once

// The stand: the one owner of the instruments the program drives (the
// generator link, the field probe's driver, the power meter), built once from
// the stand's configuration at start-up (or for one headless run) and handed
// to the pages, the run engines and the headless runs. Nothing reaches an
// instrument except through the stand that owns it.

#include "instruments/generatorvkg.h"
#include "instruments/forwardpower.h"
#include "instruments/powermeter.h"
#include "instruments/probeep600.h"
#include "instruments/standconfig.h"

#include <QJsonObject>

#include <memory>

namespace zuva {

class CStand {
public:
    explicit CStand(StandConfig config = {});
    ~CStand();
    CStand(const CStand&) = delete;
    CStand& operator=(const CStand&) = delete;

    const StandConfig& Config() const { return config_; }
    CGeneratorLink& Generator() { return *generator_; }
    CProbeEP600& Probe() { return *probe_; }
    CPowerMeter& PowerMeter() { return *meter_; }
    // The meter with the lab's corrections: power at the coupler.
    CForwardPower& ForwardPower() { return *forward_; }

    // What a run's journal says of the instruments it used: the generator's
    // resource (a later start switches off what a killed run left on), the
    // probe's serial number (`probeSerial` where the run used another probe
    // than the stand's driver) and, when connected, the power meter.
    QJsonObject Instruments(const QString& probeSerial = {}) const;

    // Connects the two-channel meter the configuration names, with the
    // configuration's coupler tables (a simulated stand's); false with `why`.
    bool ConnectConfiguredMeter(QString* why);

private:
    StandConfig config_;
    std::unique_ptr<CGeneratorLink> generator_;
    std::unique_ptr<CProbeEP600> probe_;
    std::unique_ptr<CPowerMeter> meter_;
    std::unique_ptr<CForwardPower> forward_;
};

}  // namespace zuva
