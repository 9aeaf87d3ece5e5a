#pragma once

// Forward and reflected power at the directional coupler, as the runs use
// them: the power meter's readings plus the lab's corrections (the coupler's
// coupling and the cable to each meter input) at the frequency played. The
// stand owns one; the power-meter page sets it up, the runs read it.

#include "instruments/corrections.h"
#include "instruments/powermeter.h"

#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace zuva {

struct PowerReading {
    double forwardDbm = std::numeric_limits<double>::quiet_NaN();
    // NaN without a reflected channel.
    double reflectedDbm = std::numeric_limits<double>::quiet_NaN();
    bool HasReflected() const { return std::isfinite(reflectedDbm); }
    // Reflected over forward power (linear); NaN without a reflected channel.
    double ReflectedRatio() const;
    // The voltage standing-wave ratio from it; NaN without a reflected channel
    // or where reflected power is not below forward power.
    double Vswr() const;
};

// The correction files of one meter input: the coupler's coupling and the
// cable (either may be absent: 0 dB).
enum class CorrectionPart { Coupling = 0, Cable = 1 };

class CForwardPower {
public:
    explicit CForwardPower(CPowerMeter& meter) : meter_(&meter) {}

    CPowerMeter& Meter() { return *meter_; }
    // A meter is connected: the runs record and may level on forward power.
    bool Available() const { return meter_->Connected(); }

    // Loads (empty path: clears) one correction table; false with `error`.
    bool SetCorrection(PowerChannel channel, CorrectionPart part, const QString& path,
                       QString* error);
    QString CorrectionFile(PowerChannel channel, CorrectionPart part) const;
    // Empty when every table in use covers start..end MHz; else why not.
    QString CoverageProblem(double startMHz, double endMHz) const;

    // Tunes the sensors to the frequency and reads both channels (fresh: a
    // new measurement), corrected. None with `error` (the meter's reason, or
    // a table that does not reach the frequency).
    std::optional<PowerReading> Read(double mhz, bool fresh, QString* error);

    // Meter dBm -> power at the coupler at `mhz`; NaN outside a table.
    double Corrected(PowerChannel channel, double meterDbm, double mhz) const;

private:
    const CCorrectionTable* Table(PowerChannel channel, CorrectionPart part) const;
    CPowerMeter* meter_;
    // [channel][part]
    std::array<std::array<CCorrectionTable, 2>, 2> tables_;
    std::array<std::array<QString, 2>, 2> files_;
};

}  // namespace zuva
