#pragma once

// The simulated stand: a signal generator, a power amplifier, the chamber and
// the field probe coupled by a physical model, so that a whole calibration,
// saturation check and test can run with no hardware.
//
//   generator output (dBm) -> amplifier (gain and soft compression, Rapp
//   model) -> forward power -> field at each probe position:
//   E = sqrt(30 * P * G) / d, times a position factor that varies smoothly
//   with frequency -> probe reading with a little noise.

#include "powermeter.h"
#include "scpigenerator.h"
#include "simep600.h"
#include "simvkg.h"
#include "instruments/probecontrol.h"
#include "instruments/standconfig.h"

#include "platform/platform.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <array>

class QTimer;
#include <memory>
#include <random>

namespace zuva {

// Every parameter of the model in one place; the defaults make a stand on
// which most frequencies give a uniform field, some fail the 6 dB window but
// pass 10 dB, a few fail both, and the amplifier compresses in two bands.
struct StandParameters {
    unsigned seed = 12345;
    // The program drives the stand's generic SCPI generator, not the VKG one.
    bool scpiGenerator = false;
    // Amplifier: small-signal gain and saturated output, dB / dBm.
    double gainDb = 41.0;
    double gainRippleDb = 2.0;  // slow variation over frequency
    double saturationDbm = 46.0;
    double compressionBandsDbm = 13.0;  // how far the saturated power dips in the bands below
    double compressionBand1[2] = {150.0, 175.0};  // MHz
    double compressionBand2[2] = {900.0, 980.0};  // MHz
    double rappSmoothness = 2.0;
    // Chamber: antenna gain (linear), distance (m).
    double antennaGain = 5.0;
    double distanceM = 3.0;
    // Spread of the field over the probe positions, dB (half the range).
    double spreadDb = 1.2;
    double wideSpreadDb = 8.0;  // fails 6 dB, passes 10 dB
    double wideBand[2] = {320.0, 380.0};
    double veryWideSpreadDb = 20.0;  // fails both windows
    double veryWideBand[2] = {700.0, 760.0};
    // Probe
    double noiseFraction = 0.01;                        // standard deviation, relative
    double floorVm = 0.02;                              // what the probe reads with no field
    std::array<double, 3> direction{0.35, 0.88, 0.32};  // share of each axis
    int probeDelayMs = 20;
    // Directional coupler between the amplifier and the antenna, with a
    // two-channel power meter on its forward and reflected ports: coupling,
    // dB, and the antenna's return loss (dB), which varies slowly with
    // frequency around its mean.
    double forwardCouplingDb = 40.0;
    double reflectedCouplingDb = 40.0;
    double returnLossDb = 14.0;
    double returnLossRippleDb = 4.0;
    double meterFloorDbm = -70.0;  // what a sensor reads with no RF
    // The amplifier's gain drifts slowly with time (a warming amplifier):
    // at most this many dB either way, over this period, from a phase the
    // seed chooses. 0: no drift.
    double gainDriftDb = 0.0;
    double gainDriftPeriodS = 300.0;
};

class CSimStand {
public:
    explicit CSimStand(const StandParameters& p = StandParameters{});

    const StandParameters& Parameters() const { return params_; }
    std::shared_ptr<CSimVkg> Generator() const { return generator_; }
    std::shared_ptr<CSimEP600> Probe() const { return probe_; }
    std::shared_ptr<CSimPowerMeter> Meter() const { return meter_; }
    // The stand's second generator, a generic SCPI one on the same amplifier
    // input: while its output is on it drives the amplifier.
    std::shared_ptr<CSimScpiGenerator> ScpiGenerator() const { return scpi_; }
    // What drives the amplifier now: its input in dBm (-inf: nothing) and
    // the frequency in MHz.
    double DriveDbm() const;
    double DriveMHz() const;

    // Where the probe stands: 1 to 16.
    void SetProbePosition(int k);
    int ProbePosition() const { return position_; }

    // The model, for tests and the probe.
    double AmplifierOutputDbm(double inputDbm, double frequencyMHz) const;
    double FieldAt(int position, double frequencyMHz, double forwardDbm) const;
    double PositionFactorDb(int position, double frequencyMHz) const;
    double SaturationDbm(double frequencyMHz) const;
    // The gain's drift now, dB (on the program's clock, from the stand's start).
    double GainDriftDb() const;
    // The field at the probe now (no noise), V/m.
    double CurrentField() const;
    // The amplifier's forward power now, and what the antenna reflects, dBm
    // (-infinity with the output off).
    double ForwardDbm() const;
    double ReflectedDbm() const;
    double ReturnLossDb(double frequencyMHz) const;
    // What the probe reads now (with noise), per axis.
    std::array<double, 3> ProbeReading();

    // Registers this stand's generator as "SIM::VKG::INSTR" and its power
    // meter as "SIM::PM::INSTR", and gives the stand configuration that
    // makes them and its probe the program's instruments.
    // Which of its generators the program is to drive: the VKG one, or the
    // generic SCPI one ("SIM::SG::INSTR").
    GeneratorFamily generatorFamily = GeneratorFamily::Vkg;
    StandConfig Install();
    // Writes the coupler's forward and reflected coupling as the lab's
    // correction files ("MHz;dB", over the whole band) into `dir`; the two
    // paths, or empty ones when they could not be written.
    std::pair<QString, QString> WriteCouplerTables(const QString& dir) const;
    static void Uninstall();

private:
    StandParameters params_;
    std::shared_ptr<CSimVkg> generator_;
    std::shared_ptr<CSimEP600> probe_;
    std::shared_ptr<CSimPowerMeter> meter_;
    std::shared_ptr<CSimScpiGenerator> scpi_ = std::make_shared<CSimScpiGenerator>();
    std::shared_ptr<QTemporaryDir> couplerDir_;
    int position_ = 1;
    std::array<std::array<double, 3>, 16> phases_{};
    double driftPhase_ = 0;
    QDateTime startedAt_;
    std::mt19937 rng_;
};

// The simulated stand's probe as a run drives it, with no serial line: each
// poll reads the model at once.
class CSimProbeControl : public IProbeControl {
public:
    CSimProbeControl(CSimStand& stand, int axis = 0);
    ~CSimProbeControl() override;
    CDataEP600& Data() override { return data_; }
    bool PortOpen() override { return true; }
    void ConnectProbe(int periodMs) override;
    void StartTotalPolling(int periodMs) override;
    void RestartTotalPolling(int periodMs) override;
    void StopTotalPolling() override;
    void StopManualPolling() override {}
    void SetReadingHandler(std::function<void()> handler) override {
        onReading_ = std::move(handler);
    }
    // The poll: what its timer's timeout reaches.
    void Poll();
    QTimer* PollTimer() const { return poll_; }
    int Readings() const { return readings_; }

private:
    CSimStand& stand_;
    int axis_;
    CDataEP600 data_;
    QTimer* poll_;
    int periodMs_ = 1000;
    int readings_ = 0;
    std::function<void()> onReading_;
};

}  // namespace zuva
