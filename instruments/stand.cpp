#include "stand.h"

namespace zuva {

CStand::CStand(StandConfig config)
    : config_(std::move(config)),
      generator_(std::make_unique<CGeneratorLink>(config_.generatorResource)),
      probe_(std::make_unique<CProbeEP600>()),
      meter_(std::make_unique<CPowerMeter>()),
      forward_(std::make_unique<CForwardPower>(*meter_)) {}

CStand::~CStand() = default;

QJsonObject CStand::Instruments(const QString& probeSerial) const {
    QJsonObject o{{QStringLiteral("generator"), generator_->Resource()},
                  {QStringLiteral("probe_serial"),
                   probeSerial.isEmpty() ? probe_->Data().SerialText() : probeSerial}};
    if (meter_->Connected()) o.insert(QStringLiteral("power_meter"), meter_->Identity());
    return o;
}

}  // namespace zuva
