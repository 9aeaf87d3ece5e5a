/*
 * A simulated test stand ties the simulated generators, power meter and probe to one physical
 * model. Drive level and frequency come from the SCPI generator while its output is on, and from
 * the VKG otherwise. The drive passes through an amplifier with gain ripple, drift and Rapp
 * saturation, then feeds a coupler for the meter and a field with a per-position pattern and noise
 * for the probe. Install registers the simulated resources and returns a configuration pointing at
 * them; Uninstall removes them.
 */
#include "simstand.h"

#include "generatorvkg.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <cmath>

namespace zuva {

namespace {
bool inBand(double f, const double (&band)[2]) {
    return f >= band[0] && f <= band[1];
}

// A smooth bump: 1 in the middle of the band, falling off over a tenth of its width outside.
double bandWeight(double f, const double (&band)[2]) {
    const double edge = (band[1] - band[0]) * 0.1;
    if (inBand(f, band)) return 1.0;
    // Example: for a band of 100..200 the edge is 10, so f=195 gives 1, f=205 gives 0.5 and f=215
    // gives 0.
    const double dist = f < band[0] ? band[0] - f : f - band[1];
    return dist > edge ? 0.0 : 1.0 - dist / edge;
}
}  // namespace

CSimStand::CSimStand(const StandParameters& p)
    : params_(p),
      generator_(std::make_shared<CSimVkg>()),
      probe_(std::make_shared<CSimEP600>()),
      meter_(std::make_shared<CSimPowerMeter>()),
      rng_(p.seed) {
    // Pattern phases are drawn from the seeded generator before any noise, so the same seed gives
    // the same pattern at every position.
    std::uniform_real_distribution<double> phase(0.0, 2 * M_PI);
    for (auto& ph : phases_)
        for (double& x : ph) x = phase(rng_);
    // Its own generator: the probe's noise keeps the sequence it always had.
    std::mt19937 drift(p.seed + 1);
    driftPhase_ = phase(drift);
    startedAt_ = Clock().now();
    // The probe reads the stand's live field, noise included, computed again at each query.
    probe_->field = [this] { return ProbeReading(); };
    // The meter sees the coupler's ports; a sensor with no RF reads its floor.
    meter_->power = [this](int channel) {
        // Channel 2 reads reflected power and any other channel reads forward power, each minus
        // its coupling. For example, forward 40 dBm with 30 dB coupling reads 10 dBm.
        const double p = channel == 2 ? ReflectedDbm() - params_.reflectedCouplingDb
                                      : ForwardDbm() - params_.forwardCouplingDb;
        return std::isfinite(p) ? std::max(p, params_.meterFloorDbm) : params_.meterFloorDbm;
    };
}

double CSimStand::DriveDbm() const {
    if (scpi_->outputOn) return scpi_->powerDbm;
    return generator_->OutputDbm();
}

double CSimStand::DriveMHz() const {
    return scpi_->outputOn ? scpi_->frequencyHz / 1e6 : generator_->frequencyHz / 1e6;
}

double CSimStand::ForwardDbm() const {
    return AmplifierOutputDbm(DriveDbm(), DriveMHz());
}

double CSimStand::ReturnLossDb(double f) const {
    return params_.returnLossDb + params_.returnLossRippleDb * std::sin(std::log10(f) * 11.0);
}

double CSimStand::ReflectedDbm() const {
    return ForwardDbm() - ReturnLossDb(DriveMHz());
}

void CSimStand::SetProbePosition(int k) {
    position_ = qBound(1, k, 16);
}

double CSimStand::SaturationDbm(double f) const {
    // Saturation drops by the full compression amount inside either band and tapers off outside
    // it, taking the deeper dip of the two.
    const double dip =
        std::max(bandWeight(f, params_.compressionBand1), bandWeight(f, params_.compressionBand2));
    return params_.saturationDbm - params_.compressionBandsDbm * dip;
}

double CSimStand::GainDriftDb() const {
    // There is no drift when the amplitude is zero or the period is not positive, which also
    // avoids a division by zero.
    if (params_.gainDriftDb == 0 || params_.gainDriftPeriodS <= 0) return 0;
    const double s = double(startedAt_.msecsTo(Clock().now())) / 1000.0;
    return params_.gainDriftDb * std::sin(driftPhase_ + 2 * M_PI * s / params_.gainDriftPeriodS);
}

double CSimStand::AmplifierOutputDbm(double inputDbm, double f) const {
    if (!std::isfinite(inputDbm)) return inputDbm;
    const double gain =
        params_.gainDb + params_.gainRippleDb * std::sin(std::log10(f) * 7.0) + GainDriftDb();
    // Rapp model on the voltage amplitude.
    const double linear = std::pow(10.0, (inputDbm + gain) / 20.0);
    const double sat = std::pow(10.0, SaturationDbm(f) / 20.0);
    const double p2 = 2 * params_.rappSmoothness;
    const double out = linear / std::pow(1.0 + std::pow(linear / sat, p2), 1.0 / p2);
    return 20.0 * std::log10(out);
}

double CSimStand::PositionFactorDb(int position, double f) const {
    const auto& ph = phases_[size_t(qBound(1, position, 16) - 1)];
    const double x = std::log10(f);
    // A smooth pattern in [-1, 1] per position.
    const double u = (std::sin(x * 9.0 + ph[0]) + 0.6 * std::sin(x * 23.0 + ph[1]) +
                      0.4 * std::sin(x * 41.0 + ph[2])) /
                     2.0;
    // Inside the wide bands the spread blends toward their larger values. Since u stays within
    // [-1, 1] (amplitudes 1+0.6+0.4, divided by 2), the factor stays within plus or minus the
    // spread in dB.
    const double spread =
        params_.spreadDb +
        (params_.wideSpreadDb - params_.spreadDb) * bandWeight(f, params_.wideBand) +
        (params_.veryWideSpreadDb - params_.spreadDb) * bandWeight(f, params_.veryWideBand);
    return spread * u;
}

double CSimStand::FieldAt(int position, double f, double forwardDbm) const {
    if (!std::isfinite(forwardDbm)) return 0.0;
    const double watts = std::pow(10.0, (forwardDbm - 30.0) / 10.0);
    // Field of a radiator, E = sqrt(30·P·G)/d: for example, 10 W with gain 1 at 3 m gives about
    // 5.8 V/m.
    const double e = std::sqrt(30.0 * watts * params_.antennaGain) / params_.distanceM;
    return e * std::pow(10.0, PositionFactorDb(position, f) / 20.0);
}

double CSimStand::CurrentField() const {
    const double f = DriveMHz();
    return FieldAt(position_, f, AmplifierOutputDbm(DriveDbm(), f));
}

std::array<double, 3> CSimStand::ProbeReading() {
    std::normal_distribution<double> noise(0.0, params_.noiseFraction);
    // The noise is a relative Gaussian factor, and the reading never falls below the floor, even
    // with no drive.
    const double e = std::max(params_.floorVm, CurrentField() * (1.0 + noise(rng_)));
    const auto& d = params_.direction;
    // The magnitude is split along the normalised direction, so the root sum of squares of the
    // axes equals e.
    const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {e * d[0] / norm, e * d[1] / norm, e * d[2] / norm};
}

StandConfig CSimStand::Install() {
    std::shared_ptr<CSimVkg> gen = generator_;
    RegisterSimulatedResource(QStringLiteral("VKG"), [gen] { return MakeSimVkgTransport(gen); });
    std::shared_ptr<CSimPowerMeter> meter = meter_;
    RegisterSimulatedResource(QStringLiteral("PM"),
                              [meter] { return MakeSimPowerMeterTransport(meter); });
    std::shared_ptr<CSimScpiGenerator> scpi = scpi_;
    RegisterSimulatedResource(QStringLiteral("SG"),
                              [scpi] { return MakeSimScpiGeneratorTransport(scpi); });
    StandConfig config;
    config.simulated = true;
    config.generatorResource = QStringLiteral("SIM::VKG::INSTR");
    config.powerMeterResource = QStringLiteral("SIM::PM::INSTR");
    // The SCPI generator is used when either the chosen family or the parameters ask for it.
    if (generatorFamily == GeneratorFamily::Scpi || params_.scpiGenerator) {
        config.generatorResource = QStringLiteral("SIM::SG::INSTR");
        config.generatorFamily = GeneratorFamily::Scpi;
    }
    config.probePort = QStringLiteral("SIM");
    // The directory lives as long as the stand, so the coupler files stay available. If it could
    // not be created, no files are written.
    if (!couplerDir_) couplerDir_ = std::make_shared<QTemporaryDir>();
    if (couplerDir_->isValid())
        std::tie(config.forwardCouplingFile, config.reflectedCouplingFile) =
            WriteCouplerTables(couplerDir_->path());
    std::shared_ptr<CSimEP600> probe = probe_;
    const int delay = params_.probeDelayMs;
    // Each call makes a fresh port on the same shared probe, using the stand's reply delay.
    config.probePortFactory = [probe, delay] {
        auto port = std::make_unique<SimProbePort>(probe);
        port->replyDelayMs = delay;
        return std::unique_ptr<ISerialPort>(std::move(port));
    };
    return config;
}

std::pair<QString, QString> CSimStand::WriteCouplerTables(const QString& dir) const {
    auto write = [&dir](const QString& name, double db) {
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
        const QByteArray value = QByteArray::number(db, 'f', 2).replace('.', ',');
        // The table has the same value at both ends, which makes the coupling flat.
        const QByteArray text = "МГц;дБ\r\n10;" + value + "\r\n18000;" + value + "\r\n";
        // A file that failed to open, was written short or failed to flush gives an empty path.
        return f.write(text) == text.size() && f.flush() ? path : QString();
    };
    return {write(QStringLiteral("coupler-forward.csv"), params_.forwardCouplingDb),
            write(QStringLiteral("coupler-reflected.csv"), params_.reflectedCouplingDb)};
}

void CSimStand::Uninstall() {
    UnregisterSimulatedResource(QStringLiteral("VKG"));
    UnregisterSimulatedResource(QStringLiteral("PM"));
    UnregisterSimulatedResource(QStringLiteral("SG"));
}

CSimProbeControl::CSimProbeControl(CSimStand& stand, int axis)
    : stand_(stand), axis_(axis), poll_(new QTimer) {
    poll_->setTimerType(Qt::PreciseTimer);
    QObject::connect(poll_, &QTimer::timeout, [this] {
        // After a restart's longer first interval the poll keeps its period.
        if (poll_->interval() != periodMs_) poll_->setInterval(periodMs_);
        Poll();
    });
}

CSimProbeControl::~CSimProbeControl() {
    delete poll_;
}

void CSimProbeControl::ConnectProbe(int periodMs) {
    periodMs_ = periodMs;
    poll_->setInterval(periodMs);
}

void CSimProbeControl::StartTotalPolling(int periodMs) {
    periodMs_ = periodMs;
    // A running timer keeps its phase, and the new period takes effect after its next tick through
    // the timeout handler.
    if (!poll_->isActive()) poll_->start(periodMs);
}

void CSimProbeControl::RestartTotalPolling(int periodMs) {
    periodMs_ = periodMs;
    // This always resets the phase. The first tick comes kFirstQueryMarginMs later, then the
    // handler restores the period.
    poll_->start(periodMs + kFirstQueryMarginMs);
}

void CSimProbeControl::StopTotalPolling() {
    poll_->stop();
}

void CSimProbeControl::Poll() {
    const QByteArray query = axis_ == 0 ? kQueryTotal : kQueryAxes;
    // The query's fifth byte is recorded with the send time before the reply is decoded.
    data_.QuerySent(query[4], Clock().now().toMSecsSinceEpoch());
    const QByteArray reply = stand_.Probe()->Handle(query);
    // The reply's first byte chooses the decoder. An empty reply decodes nothing but still counts
    // as a reading.
    if (reply.startsWith('T'))
        data_.DecodeTotal(reply.mid(1));
    else if (reply.startsWith('A'))
        data_.DecodeAxes(reply.mid(1));
    ++readings_;
    if (onReading_) onReading_();
}

}  // namespace zuva
