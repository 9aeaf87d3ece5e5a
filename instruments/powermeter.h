#pragma once

// An RF power meter on the stand, read over the same VISA layer and resource
// strings as the generator (USBTMC, a raw TCP socket, a simulated
// instrument). It measures forward power through a directional coupler and,
// where it has a second channel, reflected power. Two shapes are driven:
//   - a two-channel meter on one resource: channel suffixes 1 (forward) and
//     2 (reflected) on every command ("SENS1:FREQ", "FETC2?");
//   - one or two single-channel USB sensors, each its own resource, with no
//     suffix ("SENS:FREQ", "FETC?").
// The command set is the one today's USB sensors and two-channel meters
// share: "*IDN?", "UNIT[n]:POW DBM", "SENS[n]:AVER:COUN n" and
// "SENS[n]:AVER:STAT ON", "SENS[n]:FREQ <Hz>" (the sensor's calibration
// factor follows it), "FETC[n]?" (the last result) and "READ[n]?" (a fresh
// one), "CAL[n]:ZERO:AUTO ONCE" with "*OPC?" to wait for the zeroing.
// Replies are numbers in dBm; anything else (a garbled reply, the SCPI
// "not a number" 9.91E37 of an overload, nothing at all) is no reading, and
// no reply on an open session means the link is lost, as with the generator.

#include "instruments/visa.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zuva {

enum class PowerChannel { Forward, Reflected };

struct PowerMeterConfig {
    QString resource;           // the meter, or the forward sensor
    QString reflectedResource;  // a second single-channel sensor (empty: none)
    bool twoChannels = false;   // one two-channel meter on `resource`
    int averages = 16;          // readings the meter averages (1: none)
};

class CPowerMeter {
public:
    CPowerMeter();
    ~CPowerMeter();

    // Opens the meter (and the second sensor), reads its identity, sets dBm
    // and the averaging. False with `error` when it cannot be used.
    bool Connect(const PowerMeterConfig& config, QString* error);
    void Disconnect();
    bool Connected() const;
    // Whether reflected power is measured.
    bool HasReflected() const;
    // "*IDN?" of the meter (and of the second sensor after " / ").
    QString Identity() const { return identity_; }

    // The frequency for the sensors' calibration factors.
    bool SetFrequencyHz(double hz);
    // The last result (fresh: a new measurement), dBm; none with
    // LastError() telling why.
    std::optional<double> Fetch(PowerChannel channel, bool fresh = false);
    // Zeroes the channel's sensor (no RF on it); waits for the meter.
    bool Zero(PowerChannel channel);

    QString LastError() const { return error_; }
    bool LinkLost() const { return lost_; }
    QString LostReason() const { return lostReason_; }

    // Called with every line written, for tests and the transcript.
    void SetWriteObserver(std::function<void(const QByteArray&)> observer);

    // A reply as a power in dBm; none for anything that is not a finite
    // number or is the SCPI "not a number" (9.91E37).
    static std::optional<double> ParseDbm(const QByteArray& reply);

private:
    CVisaSession* SessionFor(PowerChannel channel);
    QByteArray Suffix(PowerChannel channel) const;
    bool Send(CVisaSession& s, const QByteArray& command);
    std::optional<QByteArray> Ask(CVisaSession& s, const QByteArray& query);
    void Lose(const QString& reason);
    PowerMeterConfig config_;
    std::unique_ptr<CVisaSession> main_;
    std::unique_ptr<CVisaSession> second_;
    QString identity_;
    QString error_;
    bool lost_ = false;
    QString lostReason_;
    std::function<void(const QByteArray&)> observer_;
};

// A simulated two-channel power meter: answers the command set above (with
// and without channel suffixes: no suffix is channel 1) from the powers the
// stand gives it; an unknown command puts -113 "Undefined header" in the
// error queue, as instruments do.
class CSimPowerMeter {
public:
    // dBm at the meter's inputs, channel 1 and 2.
    std::function<double(int channel)> power;
    QByteArray identity = "ZUVA,SIM-PM2,SIM0002,1.0";
    double frequencyHz[3] = {0, 50e6, 50e6};
    int averages[3] = {0, 1, 1};
    int zeroed[3] = {0, 0, 0};
    QList<QByteArray> received;
    // The reply to one line (with its line feed), empty for a command.
    QByteArray Handle(const QByteArray& line);

private:
    QList<QByteArray> errors_;
};

std::unique_ptr<IVisaTransport> MakeSimPowerMeterTransport(std::shared_ptr<CSimPowerMeter> meter);

}  // namespace zuva
