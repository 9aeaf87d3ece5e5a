/*
 * A simulated probe answers four fixed query strings with a tag byte and a binary body.
 * SimProbePort stands in for the serial line: Write splits outgoing text into queries at each '*'
 * and queues each reply in chunks. Deliver moves one chunk per timer tick into the receive buffer
 * and raises the receive event. Read can also pull chunks still in flight at once.
 */
#include "simep600.h"

#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace zuva {

namespace {
// Copies the float's bit pattern into an integer, then stores it low byte first.
QByteArray littleFloat(float f) {
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    QByteArray out(4, '\0');
    qToLittleEndian(bits, out.data());
    return out;
}
}  // namespace

QByteArray EncodeTotalReply(float total) {
    // The total goes out squared: a total of 2.0 is sent as the float 4.0.
    return QByteArray("T") + littleFloat(total * total);
}

QByteArray EncodeAxesReply(float x, float y, float z) {
    return QByteArray("A") + littleFloat(x) + littleFloat(y) + littleFloat(z);
}

QByteArray EncodeBatteryReply(quint16 raw) {
    QByteArray out("b");
    // The battery word goes high byte first, the opposite order to the floats.
    out.append(char(raw >> 8));
    out.append(char(raw & 0xFF));
    return out;
}

QByteArray CSimEP600::Handle(const QByteArray& query) const {
    received.append(query);
    if (onQuery) onQuery(query);
    // The field is sampled once for every query, known or not, so a noisy field function advances
    // even when no reply follows.
    const std::array<double, 3> f = field ? field() : constantField;
    if (query == "#00?T*")
        return EncodeTotalReply(float(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2])));
    if (query == "#00?A*") return EncodeAxesReply(float(f[0]), float(f[1]), float(f[2]));
    if (query == "#00?b*") return EncodeBatteryReply(batteryRaw);
    if (query == "#00?s*") return QByteArray("s") + serial;
    return {};
}

SimProbePort::SimProbePort(std::shared_ptr<CSimEP600> probe) : probe_(std::move(probe)) {}

bool SimProbePort::Open() {
    if (refuseOpen) {
        error_ = QStringLiteral("Permission denied");
        return false;
    }
    open_ = true;
    return true;
}

void SimProbePort::Close() {
    open_ = false;
    rx_.clear();
    inflight_.clear();
    pendingQuery_.clear();
}

bool SimProbePort::Write(const QByteArray& data) {
    if (!open_ || failWrites) return false;
    pendingQuery_ += data;
    // Queries end with '*'.
    for (qsizetype end = pendingQuery_.indexOf('*'); end >= 0; end = pendingQuery_.indexOf('*')) {
        const QByteArray query = pendingQuery_.left(end + 1);
        pendingQuery_.remove(0, end + 1);
        const QByteArray reply = probe_->Handle(query);
        if (!reply.isEmpty()) Inject(reply);
    }
    // Unterminated text beyond 64 bytes is dropped, so a stream that never sends '*' cannot grow
    // the buffer without bound.
    if (pendingQuery_.size() > 64) pendingQuery_.clear();
    return true;
}

void SimProbePort::Inject(const QByteArray& bytes) {
    // With chunkSize 0 the reply goes whole. With 3, a 13-byte axes reply becomes chunks of 3, 3,
    // 3, 3 and 1.
    const int step = chunkSize > 0 ? chunkSize : int(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); i += step) inflight_.append(bytes.mid(i, step));
    QTimer::singleShot(replyDelayMs, this, &SimProbePort::Deliver);
}

void SimProbePort::Deliver() {
    // Close empties the queue, so timers that fire after closing deliver nothing.
    if (!open_ || inflight_.isEmpty()) return;
    rx_ += inflight_.takeFirst();
    // Later chunks follow 1 ms apart, and the handler gets the total count waiting, not the chunk
    // size.
    if (!inflight_.isEmpty()) QTimer::singleShot(1, this, &SimProbePort::Deliver);
    if (onRxChar && !rx_.isEmpty()) onRxChar(int(rx_.size()));
}

QByteArray SimProbePort::Read(int count, int timeoutMs) {
    // Bytes still on the line arrive while the reader waits.
    while (rx_.size() < count && timeoutMs > 0 && !inflight_.isEmpty())
        rx_ += inflight_.takeFirst();
    const QByteArray out = rx_.left(count);
    rx_.remove(0, out.size());
    return out;
}

}  // namespace zuva
