/*
 * Decodes the field probe's replies from the serial port into CDataEP600 and formats them.
 * DispatchProbeReply reads one type byte and hands the body to the matching reader. Total and axis
 * replies are matched against the queue of sent queries that QuerySent keeps, which sets queryMs
 * to the time of the query answered, or -1 when unknown. `fresh` is set by a positive field
 * reading.
 */
#include "dataep600.h"

#include "serialport.h"

#include <QLocale>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace zuva {

namespace {

// Little-endian on any host; the bits are copied, not converted.
float littleFloat(const char* p) {
    const quint32 bits = qFromLittleEndian<quint32>(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

QString FixedText(double value, int precision, int digits) {
    double rounded = value;
    if (value != 0 && std::isfinite(value)) {
        // Rounded to `precision` significant digits, then printed with `digits` decimals: 123.456
        // at 4 and 2 has magnitude 3, scale 10, and prints 123.50 with the locale's decimal sign.
        const int magnitude = int(std::floor(std::log10(std::fabs(value)))) + 1;
        const double scale = std::pow(10.0, precision - magnitude);
        rounded = std::round(value * scale) / scale;
    }
    return QLocale().toString(rounded, 'f', digits).remove(QLocale().groupSeparator());
}

void CDataEP600::Reset() {
    x = y = z = 0;
    serial.clear();
    battery = 3.0f;
    total = 0.1f;
    fresh = false;
    queryMs = -1;
}

void CDataEP600::QuerySent(char type, qint64 atMs) {
    // An earlier query of this type that should long have been answered lost
    // its reply: left in place, every later reply would be matched to the
    // query before its own, for good.
    bool lost = false;
    // When one is dropped, the new query is flagged, so its reply gives no query time.
    for (qsizetype i = pending_.size() - 1; i >= 0; --i)
        if (pending_[i].type == type && pending_[i].atMs < atMs - kReplyWithinMs) {
            pending_.remove(i);
            lost = true;
        }
    // Forget queries that were never answered, and never keep many.
    while (!pending_.isEmpty() &&
           (pending_.first().atMs < atMs - kQueryExpiryMs || pending_.size() >= 16))
        pending_.removeFirst();
    // The loop leaves at most 15, so the queue never exceeds 16.
    pending_.append({type, atMs, lost});
}

void CDataEP600::MatchReply(char type) {
    // With no pending query of this type, queryMs stays -1 and the queue is unchanged.
    queryMs = -1;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        if (pending_[i].type != type) continue;
        queryMs = pending_[i].ambiguous ? -1 : pending_[i].atMs;
        // Earlier queries of any type can no longer be answered in order.
        pending_.remove(0, i + 1);
        return;
    }
}

QString CDataEP600::DecodeTotal(const QByteArray& body) {
    if (body.size() < 4) return {};
    // The body is the square of the total field.
    const float squared = littleFloat(body.constData());
    // NaN or infinity is no reading at all: nothing changes, nothing is fresh.
    if (!std::isfinite(squared)) return {};
    // Matched only for a finite value, so a garbage body leaves its query pending.
    MatchReply('T');
    // A negative value leaves the total as it was.
    if (squared >= 0) total = std::sqrt(squared);
    // A total of zero leaves fresh as it was.
    if (total > 0) fresh = true;
    return FixedText(total, 4, 2);
}

QString CDataEP600::DecodeAxes(const QByteArray& body) {
    if (body.size() < 12) return {};
    const float ax = littleFloat(body.constData());
    const float ay = littleFloat(body.constData() + 4);
    const float az = littleFloat(body.constData() + 8);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az)) return {};
    MatchReply('A');
    x = ax;
    y = ay;
    z = az;
    total = std::sqrt(x * x + y * y + z * z);
    if (total > 0) fresh = true;
    return QStringLiteral("X= %1   Y= %2   Z= %3")
        .arg(FixedText(x, 5, 2), FixedText(y, 5, 2), FixedText(z, 5, 2));
}

bool CDataEP600::DecodeBattery(const QByteArray& body) {
    if (body.size() < 2) return false;
    // High byte first; volts = raw / 1024 × 1.6 × 3, so raw 512 gives 2.4 V. Stored either way;
    // true only for 2.20 to 3.10 V.
    const int raw = static_cast<unsigned char>(body[0]) * 256 + static_cast<unsigned char>(body[1]);
    battery = static_cast<float>(raw * (1.0 / 1024) * 1.6 * 3);
    const float t = battery * 100;
    return t >= 220 && t <= 310;
}

QString CDataEP600::ReadTotal(ISerialPort& port) {
    const QByteArray body = port.Read(4, kBodyTimeoutMs);
    return body.size() == 4 ? DecodeTotal(body) : QString();
}

QString CDataEP600::ReadAxes(ISerialPort& port) {
    const QByteArray body = port.Read(12, kBodyTimeoutMs);
    return body.size() == 12 ? DecodeAxes(body) : QString();
}

bool CDataEP600::ReadBattery(ISerialPort& port) {
    const QByteArray body = port.Read(2, kBodyTimeoutMs);
    return body.size() == 2 && DecodeBattery(body);
}

QString CDataEP600::ReadSerial(ISerialPort& port, int count) {
    // What has arrived, and what follows within a short gap; never more than
    // kMaxSerial characters.
    QByteArray text = port.Read(qBound(0, count, kMaxSerial), 0);
    while (text.size() < kMaxSerial) {
        const QByteArray more =
            port.Read(kMaxSerial - int(text.size()), text.isEmpty() ? kBodyTimeoutMs : 30);
        if (more.isEmpty()) break;
        text += more;
    }
    QString s;
    // Only printable ASCII is kept; serial changes whenever bytes came, even if none was
    // printable.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f)
            s += QLatin1Char(c);
    if (!text.isEmpty()) serial = s;
    return text.isEmpty() ? QString() : s;
}

QString CDataEP600::TotalText() const {
    return FixedText(total, 4, 2) + QStringLiteral(" в/м.");
}

QString CDataEP600::BatteryText() const {
    const int t = static_cast<int>(battery * 100);
    // 2.20 V is 0% and 3.10 V 100%: 2.5 V gives 33%; outside that range the figure leaves 0..100.
    const int percent = 100 * (t - 220) / 90;
    return FixedText(battery, 4, 2) + QStringLiteral("v. (") + QString::number(percent) +
           QStringLiteral("%)");
}

ProbeReply DispatchProbeReply(CDataEP600& data, ISerialPort& port, int waiting) {
    ProbeReply r;
    // Taken without waiting; nothing there gives an empty, incomplete reply.
    const QByteArray type = port.Read(1, 0);
    if (type.isEmpty()) return r;
    switch (type[0]) {
        case 'T':
            r.text = data.ReadTotal(port);
            r.complete = !r.text.isEmpty();
            break;
        case 'A':
            r.text = data.ReadAxes(port);
            r.complete = !r.text.isEmpty();
            break;
        case 'b': {
            // Read here so that a whole body counts as complete even with the voltage out of
            // range.
            const QByteArray body = port.Read(2, CDataEP600::kBodyTimeoutMs);
            r.complete = body.size() == 2;
            if (r.complete) r.batteryOk = data.DecodeBattery(body);
            break;
        }
        case 's':
            // The type byte was already read from the `waiting` count.
            r.text = data.ReadSerial(port, waiting - 1);
            r.complete = !r.text.isEmpty();
            break;
        default:
            break;
    }
    // An unknown type byte leaves the reply incomplete and untyped; the buffers are then cleared
    // either way.
    if (r.complete) r.type = type[0];
    port.ClearBuffers();
    return r;
}

}  // namespace zuva
