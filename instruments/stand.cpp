/*
 * Builds and owns the stand's instruments from a single configuration: the generator link, the
 * probe driver, the power meter, and a forward-power view constructed on that meter. Because
 * forward_ is declared after meter_, the meter exists when the view is built. Instruments
 * summarises them for a run's journal, and ConnectConfiguredMeter connects the meter and loads the
 * coupler corrections.
 */
#include "stand.h"

namespace zuva {

CStand::CStand(StandConfig config)
    : config_(std::move(config)),
      generator_(
          std::make_unique<CGeneratorLink>(config_.generatorResource, config_.generatorFamily)),
      probe_(std::make_unique<CProbeEP600>()),
      meter_(std::make_unique<CPowerMeter>()),
      forward_(std::make_unique<CForwardPower>(*meter_)) {}

CStand::~CStand() = default;

QJsonObject CStand::Instruments(const QString& probeSerial) const {
    QJsonObject o{{QStringLiteral("generator"), generator_->Resource()},
                  {QStringLiteral("probe_serial"),
                   probeSerial.isEmpty() ? probe_->Data().SerialText() : probeSerial}};
    // The identity and the meter are added only when known, so an unconnected stand records just
    // the resource and the serial.
    if (!generator_->Identity().isEmpty())
        o.insert(QStringLiteral("generator_identity"), generator_->Identity());
    if (meter_->Connected()) o.insert(QStringLiteral("power_meter"), meter_->Identity());
    return o;
}

bool CStand::ConnectConfiguredMeter(QString* why) {
    if (config_.powerMeterResource.isEmpty()) {
        if (why) *why = QStringLiteral("no power meter on the stand");
        return false;
    }
    PowerMeterConfig meter;
    meter.resource = config_.powerMeterResource;
    meter.twoChannels = true;
    // The && chain stops at the first failure: a failed connection sets no correction, and a
    // failed forward table skips the reflected one.
    return meter_->Connect(meter, why) &&
           forward_->SetCorrection(PowerChannel::Forward, CorrectionPart::Coupling,
                                   config_.forwardCouplingFile, why) &&
           forward_->SetCorrection(PowerChannel::Reflected, CorrectionPart::Coupling,
                                   config_.reflectedCouplingFile, why);
}

}  // namespace zuva
