#pragma once

// A simulated EP-600 field probe: answers the four queries with correctly
// encoded replies, and a port that carries them to the program as a serial
// link would (after a delay, possibly a few bytes per receive event).

#include "serialport.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <array>
#include <functional>
#include <memory>

namespace zuva {

class CSimEP600 {
public:
    // The field at the probe, V/m per axis; a constant unless the stand sets it.
    std::function<std::array<double, 3>()> field;
    std::array<double, 3> constantField{1.2, 1.6, 0.0};
    quint16 batteryRaw = 625;  // 2.93 V
    QByteArray serial = "EP600SIM01";

    // The reply to one query ("#00?T*" ...); empty for anything else.
    QByteArray Handle(const QByteArray& query) const;
    // Every query received, in order.
    mutable QList<QByteArray> received;
    // Called with every query as it arrives (the stand's timed record).
    std::function<void(const QByteArray&)> onQuery;
};

// Encoders of the reply bodies.
QByteArray EncodeTotalReply(float total);
QByteArray EncodeAxesReply(float x, float y, float z);
QByteArray EncodeBatteryReply(quint16 raw);

class SimProbePort : public QObject, public ISerialPort {
public:
    explicit SimProbePort(std::shared_ptr<CSimEP600> probe);

    int replyDelayMs = 5;
    int chunkSize = 0;        // bytes per receive event; 0 = the whole reply at once
    bool refuseOpen = false;  // the port is busy
    bool failWrites = false;  // the link breaks

    void SetSettings(const SerialSettings& s) override { settings_ = s; }
    QString PortName() const override { return settings_.port; }
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    QString ErrorString() const override { return error_; }
    bool Write(const QByteArray& data) override;
    QByteArray Read(int count, int timeoutMs) override;
    int BytesWaiting() override { return int(rx_.size()); }
    // Replies still on their way to the program.
    bool Busy() const { return !inflight_.isEmpty() || !rx_.isEmpty(); }
    void ClearBuffers() override { rx_.clear(); }

    // Puts bytes on the line as if the probe had sent them.
    void Inject(const QByteArray& bytes);

private:
    void Deliver();

    std::shared_ptr<CSimEP600> probe_;
    SerialSettings settings_;
    bool open_ = false;
    QString error_;
    QByteArray pendingQuery_;
    QByteArray rx_;
    QList<QByteArray> inflight_;
};

}  // namespace zuva
