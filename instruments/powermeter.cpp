/*
 * Drives a power meter over one or two VISA sessions. A two-channel meter takes both channels on
 * one session with "1"/"2" node suffixes; otherwise the reflected channel has its own session.
 * Connect opens and identifies the sessions and sets units and averaging, after which
 * SetFrequencyHz, Fetch and Zero pick the session and suffix for each channel. Send and Ask record
 * the reason in error_, and on a failed write or missing answer they call Lose. Lose closes both
 * sessions, so Connected stays false until the next Connect. CSimPowerMeter answers the same
 * command lines for the simulated stand.
 */
#include "powermeter.h"

#include <QList>

#include <cmath>

namespace zuva {

namespace {
// Open time-out, as for the generator.
constexpr int kOpenTimeoutMs = 5000;
// The SCPI "not a number" (9.91E37): an overloaded or unzeroed sensor.
constexpr double kScpiNan = 9.9e37;
}  // namespace

CPowerMeter::CPowerMeter() = default;
CPowerMeter::~CPowerMeter() = default;

std::optional<double> CPowerMeter::ParseDbm(const QByteArray& reply) {
    const QByteArray text = reply.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The overload value arrives as 9.91E37 and is caught by the 9.9e37 bound, while "-12.5\n"
    // gives -12.5.
    if (!ok || !std::isfinite(v) || std::abs(v) >= kScpiNan) return std::nullopt;
    // No meter reads beyond these (a reply in watts or garbage that parsed).
    if (v < -200 || v > 100) return std::nullopt;
    return v;
}

void CPowerMeter::SetWriteObserver(std::function<void(const QByteArray&)> observer) {
    observer_ = std::move(observer);
    // Sessions opened later receive the observer inside Connect.
    if (main_) main_->SetWriteObserver(observer_);
    if (second_) second_->SetWriteObserver(observer_);
}

bool CPowerMeter::Connected() const {
    // A lost link closes the sessions but keeps the session objects, so lost_ is checked as well.
    return main_ && main_->IsOpen() && !lost_;
}

bool CPowerMeter::HasReflected() const {
    // A two-channel meter counts as having the reflected channel by its configuration alone.
    return config_.twoChannels || (second_ && second_->IsOpen());
}

void CPowerMeter::Lose(const QString& reason) {
    // Only the first reason is kept.
    if (lost_) return;
    lost_ = true;
    lostReason_ = reason;
    error_ = reason;
    if (main_) main_->Close();
    if (second_) second_->Close();
}

bool CPowerMeter::Send(CVisaSession& s, const QByteArray& command) {
    // A closed session is reported without calling Lose.
    if (!s.IsOpen()) {
        error_ = QStringLiteral("измеритель мощности не подключён");
        return false;
    }
    if (!s.Write(command)) {
        Lose(QStringLiteral("команда \"%1\" не записана")
                 .arg(QString::fromLatin1(command.trimmed())));
        return false;
    }
    return true;
}

std::optional<QByteArray> CPowerMeter::Ask(CVisaSession& s, const QByteArray& query) {
    if (!s.IsOpen()) {
        error_ = QStringLiteral("измеритель мощности не подключён");
        return std::nullopt;
    }
    bool answered = false;
    const QByteArray reply = s.Query(query, &answered);
    if (!answered) {
        Lose(QStringLiteral("нет ответа на \"%1\"").arg(QString::fromLatin1(query.trimmed())));
        return std::nullopt;
    }
    return reply;
}

bool CPowerMeter::Connect(const PowerMeterConfig& config, QString* error) {
    // Any earlier sessions are dropped before the new configuration is stored.
    Disconnect();
    config_ = config;
    lost_ = false;
    lostReason_.clear();
    auto open = [&](std::unique_ptr<CVisaSession>& s, const QString& resource) {
        s = std::make_unique<CVisaSession>();
        if (observer_) s->SetWriteObserver(observer_);
        s->OpenDefaultRM();
        const int status = s->Open(resource, kOpenTimeoutMs);
        if (status != kVisaSuccess) {
            error_ = QStringLiteral("%1: %2").arg(resource, VisaStatusText(status));
            s.reset();
            return false;
        }
        const std::optional<QByteArray> id = Ask(*s, "*IDN?\n");
        if (!id || id->trimmed().isEmpty()) {
            error_ = QStringLiteral("%1 не ответил на *IDN?").arg(resource);
            s.reset();
            return false;
        }
        // With two sessions the identities are joined with " / ".
        identity_ += (identity_.isEmpty() ? QString() : QStringLiteral(" / ")) +
                     QString::fromLatin1(id->trimmed());
        return true;
    };
    identity_.clear();
    bool ok = open(main_, config.resource);
    // A second session is opened only for a single-channel meter that names a reflected resource.
    if (ok && !config.twoChannels && !config.reflectedResource.isEmpty())
        ok = open(second_, config.reflectedResource);
    // The averages count clamps to 1..1024: 0 becomes 1 and switches averaging off, while 16
    // switches it on.
    const int averages = qBound(1, config.averages, 1024);
    for (PowerChannel c : {PowerChannel::Forward, PowerChannel::Reflected}) {
        if (!ok || (c == PowerChannel::Reflected && !HasReflected())) continue;
        CVisaSession* s = SessionFor(c);
        const QByteArray n = Suffix(c);
        // The && chain stops at the first failed write, and once ok is false the remaining channel
        // is skipped.
        ok = Send(*s, "UNIT" + n + ":POW DBM\n") &&
             Send(*s, "SENS" + n + ":AVER:COUN " + QByteArray::number(averages) + "\n") &&
             Send(*s, "SENS" + n + ":AVER:STAT " + (averages > 1 ? "ON" : "OFF") + "\n");
    }
    if (!ok) {
        if (error) *error = error_;
        // A partial connection is not kept; both sessions are dropped.
        Disconnect();
        return false;
    }
    return true;
}

void CPowerMeter::Disconnect() {
    main_.reset();
    second_.reset();
}

CVisaSession* CPowerMeter::SessionFor(PowerChannel channel) {
    // For a single-channel meter the reflected channel is the second session, which is null when
    // none was opened.
    if (channel == PowerChannel::Reflected && !config_.twoChannels) return second_.get();
    return main_.get();
}

QByteArray CPowerMeter::Suffix(PowerChannel channel) const {
    if (!config_.twoChannels) return {};
    return channel == PowerChannel::Forward ? "1" : "2";
}

bool CPowerMeter::SetFrequencyHz(double hz) {
    // The frequency goes out as whole hertz without an exponent: 150e6 is sent as "150000000".
    const QByteArray f = QByteArray::number(hz, 'f', 0);
    for (PowerChannel c : {PowerChannel::Forward, PowerChannel::Reflected}) {
        if (c == PowerChannel::Reflected && !HasReflected()) continue;
        CVisaSession* s = SessionFor(c);
        // Tuning stops at the first channel that fails, so the reflected channel is not tuned
        // after a forward failure.
        if (!s || !Send(*s, "SENS" + Suffix(c) + ":FREQ " + f + "\n")) return false;
    }
    return true;
}

std::optional<double> CPowerMeter::Fetch(PowerChannel channel, bool fresh) {
    CVisaSession* s = SessionFor(channel);
    if (!s) {
        error_ = QStringLiteral("канал отражённой мощности не подключён");
        return std::nullopt;
    }
    const std::optional<QByteArray> reply =
        Ask(*s, (fresh ? "READ" : "FETC") + Suffix(channel) + "?\n");
    if (!reply) return std::nullopt;
    const std::optional<double> dbm = ParseDbm(*reply);
    if (!dbm)
        error_ = QStringLiteral("измеритель мощности ответил не числом: \"%1\"")
                     .arg(QString::fromLatin1(reply->trimmed().left(40)));
    return dbm;
}

bool CPowerMeter::Zero(PowerChannel channel) {
    CVisaSession* s = SessionFor(channel);
    if (!s || !Send(*s, "CAL" + Suffix(channel) + ":ZERO:AUTO ONCE\n")) return false;
    // *OPC? waits for the zeroing to finish, and any reply other than "1" counts as failure.
    const std::optional<QByteArray> done = Ask(*s, "*OPC?\n");
    return done && done->trimmed() == "1";
}

// ------------------------------------------------------------ the simulated meter

QByteArray CSimPowerMeter::Handle(const QByteArray& raw) {
    // Every line is recorded, empty ones included, before it is parsed.
    const QByteArray line = raw.trimmed();
    received << line;
    if (line.isEmpty()) return {};
    const int space = int(line.indexOf(' '));
    // Only the header is upper-cased; the argument keeps its case.
    QByteArray head = (space < 0 ? line : line.left(space)).toUpper();
    const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    if (head == "*IDN?") return identity + '\n';
    if (head == "*OPC?") return "1\n";
    if (head == "*RST" || head == "*CLS") return {};
    if (head == "SYST:ERR?" || head == "SYSTEM:ERROR?") {
        if (errors_.isEmpty()) return "0,\"No error\"\n";
        return errors_.takeFirst() + '\n';
    }
    // The channel: a trailing digit on the first node ("SENS2", "FETC1?").
    int channel = 1;
    const int colon = int(head.indexOf(':'));
    QByteArray first = colon < 0 ? head : head.left(colon);
    const bool query = first.endsWith('?');
    if (query) first.chop(1);
    // "FETC2?" loses its "?" and its digit, giving node "FETC", channel 2 and query true.
    // "SENS1:FREQ 1e9" gives node "SENS:FREQ", channel 1 and argument "1e9".
    if (!first.isEmpty() && (first.back() == '1' || first.back() == '2')) {
        channel = first.back() - '0';
        first.chop(1);
    }
    const QByteArray rest = colon < 0 ? QByteArray() : head.mid(colon);
    const QByteArray node = first + rest;
    auto reading = [&] {
        // Without a power callback every channel reads -100 dBm, sent as "-1.000000E+02".
        const double p = power ? power(channel) : -100.0;
        return QByteArray::number(p, 'E', 6) + '\n';
    };
    if ((node == "FETC" || node == "FETCH" || node == "READ") && query) return reading();
    if (node == "SENS:FREQ" || node == "SENSE:FREQUENCY") {
        bool ok = false;
        const double hz = arg.toDouble(&ok);
        // A frequency that does not parse or is not positive is refused and queued as error -222,
        // which the next SYST:ERR? returns.
        if (ok && hz > 0)
            frequencyHz[channel] = hz;
        else
            errors_ << "-222,\"Data out of range\"";
        return {};
    }
    if (node == "SENS:AVER:COUN") {
        // A count below 1, or one that is not a number, stores 1.
        averages[channel] = qMax(1, arg.toInt());
        return {};
    }
    if (node == "SENS:AVER:STAT" || node == "UNIT:POW") return {};
    if (node == "CAL:ZERO:AUTO") {
        ++zeroed[channel];
        return {};
    }
    // Any other header queues error -113.
    errors_ << "-113,\"Undefined header\"";
    return {};
}

std::unique_ptr<IVisaTransport> MakeSimPowerMeterTransport(std::shared_ptr<CSimPowerMeter> meter) {
    // The lambda holds its own shared pointer, so the meter lives at least as long as the lambda.
    return MakeLineTransport([meter](const QByteArray& line) { return meter->Handle(line); });
}

}  // namespace zuva
