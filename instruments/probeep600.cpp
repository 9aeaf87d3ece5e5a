#include "probeep600.h"

#include "platform/platform.h"

#include <QTimer>

namespace zuva {

CProbeEP600::CProbeEP600(QObject* parent) : QObject(parent), poll_(new QTimer(this)) {
    poll_->setObjectName(QStringLiteral("timerTotal"));
    // A coarse timer may fire a little early: a query must never come
    // before the probe has measured for its whole period.
    poll_->setTimerType(Qt::PreciseTimer);
    connect(poll_, &QTimer::timeout, this, &CProbeEP600::PollOnce);
}

CProbeEP600::~CProbeEP600() {
    if (port_) {
        port_->SetReceiveHandler(nullptr);
        port_->Close();
    }
}

void CProbeEP600::SetPort(std::unique_ptr<ISerialPort> port) {
    if (port_) {
        port_->SetReceiveHandler(nullptr);
        port_->SetLostHandler(nullptr);
        port_->Close();
    }
    port_ = std::move(port);
    if (port_) {
        port_->SetReceiveHandler([this](int count) { Receive(count); });
        port_->SetLostHandler([this](const QString& why) {
            poll_->stop();
            emit portLost(why);
        });
    }
}

bool CProbeEP600::Send(const QByteArray& query) {
    if (!enabled_ || !PortOpen()) {
        emit notConnected();
        return false;
    }
    // The runs need to know when a reading was asked for: a reply to a query
    // sent before the generator settled must not count.
    // The probe has kWriteWaitMs to itself after a query. Only a write that
    // comes sooner waits out the rest; nothing waits after a write, so a poll
    // as fast as the probe itself never keeps the operator waiting.
    const qint64 since = Clock().now().toMSecsSinceEpoch() - lastWriteMs_;
    if (since >= 0 && since < kWriteWaitMs) Clock().sleep(int(kWriteWaitMs - since));
    const qint64 now = Clock().now().toMSecsSinceEpoch();
    if (query == kQueryTotal || query == kQueryAxes) data_.QuerySent(query[4], now);
    lastWriteMs_ = now;
    if (!port_->Write(query)) {
        emit writeFailed();
        return false;
    }
    return true;
}

void CProbeEP600::PollOnce() {
    // The first query after a restart came a little late on purpose; the
    // following ones keep the period from here.
    if (firstAfterRestart_ && poll_->isActive()) {
        firstAfterRestart_ = false;
        poll_->setInterval(periodMs_);
    }
    Send(axis_ > 0 ? kQueryAxes : kQueryTotal);
}

void CProbeEP600::SetPollPeriod(int periodMs) {
    if (firstAfterRestart_ && poll_->isActive() && periodMs != periodMs_) {
        // The first query after a restart still waits a whole new period
        // from the restart.
        const int elapsed = poll_->interval() - qMax(0, poll_->remainingTime());
        poll_->start(qMax(0, periodMs + kFirstQueryMarginMs - elapsed));
    } else if (!firstAfterRestart_ && poll_->interval() != periodMs) {
        poll_->setInterval(periodMs);
    }
    periodMs_ = periodMs;
}

void CProbeEP600::ConnectProbe(int periodMs) {
    SetPollPeriod(periodMs);
    emit connectRequested();
}

void CProbeEP600::StartTotalPolling(int periodMs) {
    // Switching on a poll that runs leaves it running: restarting it on every
    // call would keep pushing the next query away, and a run that calls this
    // on every step would never get one sent.
    if (!poll_->isActive()) {
        firstAfterRestart_ = false;
        periodMs_ = periodMs;
        poll_->start(periodMs);
    } else {
        SetPollPeriod(periodMs);
    }
}

void CProbeEP600::RestartTotalPolling(int periodMs) {
    periodMs_ = periodMs;
    firstAfterRestart_ = true;
    poll_->start(periodMs + kFirstQueryMarginMs);
}

void CProbeEP600::StopTotalPolling() {
    firstAfterRestart_ = false;
    poll_->stop();
}

void CProbeEP600::Receive(int count) {
    const ProbeReply reply = DispatchProbeReply(data_, *port_, count);
    const QString previous = lastField_;
    QString status;
    switch (reply.type) {
        case 'T':
            lastField_ = data_.TotalText();
            status = QStringLiteral("Общая ") + reply.text + QStringLiteral("(в/м)");
            break;
        case 'A': {
            const float value = axis_ == 1   ? data_.GetX()
                                : axis_ == 2 ? data_.GetY()
                                : axis_ == 3 ? data_.GetZ()
                                             : data_.GetTotal();
            lastField_ = FixedText(value, 4, 2) + QStringLiteral(" в/м.");
            status = QStringLiteral("Общая ") + previous;
            break;
        }
        default:
            break;
    }
    emit replyDecoded(reply, previous);
    if (reply.type == 'T' || reply.type == 'A') {
        emit fieldReading(lastField_, status);
        if (onReading_) onReading_();
    }
}

}  // namespace zuva
