/*
 * Turns raw power-meter readings into forward and reflected power at the coupler by applying up to
 * two correction tables per channel. The tables sit in a 2×2 array indexed by channel and part,
 * next to the file each came from. SetCorrection fills the tables and CoverageProblem checks them
 * against a sweep range. Read tunes the meter, fetches the forward channel and then the reflected
 * one when the meter has it, and passes each value through Corrected. PowerReading turns the
 * corrected pair into a linear ratio and a VSWR.
 */
#include "forwardpower.h"

namespace zuva {

double PowerReading::ReflectedRatio() const {
    // The dB difference becomes a linear ratio: reflected -20 dBm against forward 0 dBm gives
    // 10^(-20/10) = 0.01.
    if (!HasReflected() || !std::isfinite(forwardDbm)) return std::nan("");
    return std::pow(10.0, (reflectedDbm - forwardDbm) / 10.0);
}

double PowerReading::Vswr() const {
    const double ratio = ReflectedRatio();
    // At a ratio of 1 or more, gamma below would reach 1 and the denominator would be zero or
    // negative. A ratio of 0.01 gives gamma 0.1 and a VSWR of 1.1/0.9 ≈ 1.22.
    if (!std::isfinite(ratio) || ratio >= 1.0) return std::nan("");
    const double gamma = std::sqrt(ratio);
    return (1 + gamma) / (1 - gamma);
}

namespace {
int Index(PowerChannel c) {
    // Any value other than Forward maps to row 1.
    return c == PowerChannel::Forward ? 0 : 1;
}
}  // namespace

bool CForwardPower::SetCorrection(PowerChannel channel, CorrectionPart part, const QString& path,
                                  QString* error) {
    const int c = Index(channel);
    const int p = static_cast<int>(part);
    // A default-constructed table has size 0, which Table reports as absent, so this part then
    // adds nothing.
    if (path.isEmpty()) {
        tables_[c][p] = CCorrectionTable();
        files_[c][p].clear();
        return true;
    }
    CCorrectionTable table;
    // The table is loaded into a local first, so a failed load leaves both the old table and its
    // file name untouched.
    if (!table.Load(path, error)) return false;  // the table in use stays
    tables_[c][p] = table;
    files_[c][p] = path;
    return true;
}

QString CForwardPower::CorrectionFile(PowerChannel channel, CorrectionPart part) const {
    return files_[Index(channel)][static_cast<int>(part)];
}

const CCorrectionTable* CForwardPower::Table(PowerChannel channel, CorrectionPart part) const {
    const CCorrectionTable& t = tables_[Index(channel)][static_cast<int>(part)];
    // An empty table counts as absent, so CoverageProblem and Corrected skip it instead of asking
    // it about a range.
    return t.Size() > 0 ? &t : nullptr;
}

QString CForwardPower::CoverageProblem(double startMHz, double endMHz) const {
    QStringList problems;
    for (PowerChannel ch : {PowerChannel::Forward, PowerChannel::Reflected}) {
        // The reflected tables are not checked when the meter has no reflected channel.
        if (ch == PowerChannel::Reflected && !meter_->HasReflected()) continue;
        for (CorrectionPart part : {CorrectionPart::Coupling, CorrectionPart::Cable})
            if (const CCorrectionTable* t = Table(ch, part)) {
                const QString why = t->CoverageProblem(startMHz, endMHz);
                if (!why.isEmpty()) problems << why;
            }
    }
    return problems.join(QLatin1Char('\n'));
}

double CForwardPower::Corrected(PowerChannel channel, double meterDbm, double mhz) const {
    QList<const CCorrectionTable*> tables;
    for (CorrectionPart part : {CorrectionPart::Coupling, CorrectionPart::Cable})
        if (const CCorrectionTable* t = Table(channel, part)) tables << t;
    return CorrectedDbm(meterDbm, tables, mhz);
}

std::optional<PowerReading> CForwardPower::Read(double mhz, bool fresh, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!meter_->Connected()) return fail(QStringLiteral("измеритель мощности не подключён"));
    // Every time: a reconnected meter has forgotten it.
    if (!meter_->SetFrequencyHz(mhz * 1e6)) return fail(meter_->LastError());
    PowerReading r;
    const std::optional<double> fwd = meter_->Fetch(PowerChannel::Forward, fresh);
    if (!fwd) return fail(meter_->LastError());
    r.forwardDbm = Corrected(PowerChannel::Forward, *fwd, mhz);
    if (meter_->HasReflected()) {
        const std::optional<double> rev = meter_->Fetch(PowerChannel::Reflected, fresh);
        if (!rev) return fail(meter_->LastError());
        r.reflectedDbm = Corrected(PowerChannel::Reflected, *rev, mhz);
    }
    // A table that does not reach mhz yields NaN here rather than a failed fetch, so the range
    // problem is reported together with the frequency.
    if (!std::isfinite(r.forwardDbm) || (meter_->HasReflected() && !std::isfinite(r.reflectedDbm)))
        return fail(QStringLiteral("таблица поправок не охватывает %1 МГц").arg(mhz));
    return r;
}

}  // namespace zuva
