#pragma once

// The Narda EP-600 field probe driver: it is handed its serial port and owns
// the probe's protocol: the queries and their pacing, the total poll on its
// own timer, framing and decoding of the replies, and the matching of a
// reading to the query that asked for it. It emits what it read; the probe
// page, the calibration page's field label and the status bar subscribe.

#include "instruments/dataep600.h"
#include "instruments/probecontrol.h"
#include "instruments/serialport.h"

#include <QObject>

#include <limits>
#include <memory>

class QTimer;

namespace zuva {

class CProbeEP600 : public QObject, public IProbeControl {
    Q_OBJECT
public:
    // After a query nothing else is written to the probe for this long.
    static constexpr int kWriteWaitMs = 200;

    explicit CProbeEP600(QObject* parent = nullptr);
    ~CProbeEP600() override;

    // The port the probe is on (replaces and closes the previous one).
    void SetPort(std::unique_ptr<ISerialPort> port);
    ISerialPort* Port() const { return port_.get(); }

    // Queries go out only while enabled (the operator's connection switch)
    // and with the port open.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    // What the total poll asks: 0 the total field, 1..3 the X, Y or Z axis
    // (all axes are asked and that one is shown).
    void SetAxis(int axis) { axis_ = axis; }
    int Axis() const { return axis_; }

    // Writes a query, once kWriteWaitMs have passed since the last one; a
    // total or axes query is stamped so that its reply can be matched. False
    // when nothing was written.
    bool Send(const QByteArray& query);
    // The total poll's query (what its timer sends).
    void PollOnce();
    QTimer* PollTimer() const { return poll_; }
    // The poll's period from now on (a running poll keeps running).
    void SetPollPeriod(int periodMs);
    int PollPeriod() const { return periodMs_; }

    // IProbeControl
    CDataEP600& Data() override { return data_; }
    bool PortOpen() override { return port_ && port_->IsOpen(); }
    void ConnectProbe(int periodMs) override;
    void StartTotalPolling(int periodMs) override;
    void RestartTotalPolling(int periodMs) override;
    void StopTotalPolling() override;
    void SetReadingHandler(std::function<void()> handler) override {
        onReading_ = std::move(handler);
    }
    void StopManualPolling() override { emit manualPollingStopRequested(); }

signals:
    // A run wants the probe connected: the operator's switch goes on.
    void connectRequested();
    // A run wants the operator's repeated query stopped.
    void manualPollingStopRequested();
    // A query found the probe switched off or its port closed.
    void notConnected();
    // A write failed: the port is gone.
    void writeFailed();
    // The port went away under the program (closed already): why.
    void portLost(const QString& why);
    // A reply was decoded (`previousField`: the field text before it).
    void replyDecoded(const zuva::ProbeReply& reply, const QString& previousField);
    // A field reading: the value shown for the chosen axis ("12.34 в/м.")
    // and the status line ("Общая ...").
    void fieldReading(const QString& field, const QString& status);

private:
    void Receive(int count);
    std::unique_ptr<ISerialPort> port_;
    CDataEP600 data_;
    QTimer* poll_;
    bool enabled_ = false;
    int axis_ = 0;
    qint64 lastWriteMs_ = std::numeric_limits<qint64>::min() / 2;
    QString lastField_ = QStringLiteral("... в/м.");
    std::function<void()> onReading_;
    // The poll period; the timer runs one longer interval after a restart.
    int periodMs_ = 1000;
    bool firstAfterRestart_ = false;
};

}  // namespace zuva
