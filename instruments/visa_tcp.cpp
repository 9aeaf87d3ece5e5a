// The TCPIP::host::port::SOCKET transport: SCPI over a raw TCP socket.

#include "visatransports.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace zuva {

namespace {

// Bytes after the first line feed stay in buffer_ and begin the next Read, so two replies arriving
// together are returned one at a time.
class TcpTransport : public IVisaTransport {
public:
    explicit TcpTransport(std::unique_ptr<QTcpSocket> socket) : socket_(std::move(socket)) {}
    // abort drops the connection at once, discarding anything not yet sent.
    ~TcpTransport() override { socket_->abort(); }

    bool Write(const QByteArray& data) override {
        if (socket_->state() != QAbstractSocket::ConnectedState) return false;
        if (socket_->write(data) != data.size()) return false;
        // Also true when the data left before the wait, which then finds nothing to write.
        return socket_->waitForBytesWritten(2000) || socket_->bytesToWrite() == 0;
    }

    QByteArray Read(int maxBytes, int timeoutMs) override {
        QElapsedTimer t;
        t.start();
        // The remaining time shrinks each pass, so the whole Read takes at most timeoutMs.
        while (!buffer_.contains('\n') && buffer_.size() < maxBytes) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0) break;
            if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(int(left))) break;
            // Never more than one reply's worth in memory, however much the
            // peer sends.
            buffer_ += socket_->read(maxBytes - buffer_.size());
        }
        qsizetype n = buffer_.indexOf('\n');
        // Up to and including the first line feed, else whatever arrived, both capped at maxBytes.
        n = (n < 0) ? qMin<qsizetype>(buffer_.size(), maxBytes) : qMin<qsizetype>(n + 1, maxBytes);
        const QByteArray reply = buffer_.left(n);
        buffer_.remove(0, n);
        return reply;
    }

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
};

}  // namespace

int OpenTcpTransport(const QString& host, const QString& portText, int timeoutMs,
                     std::unique_ptr<IVisaTransport>* out) {
    bool ok = false;
    const int port = portText.toInt(&ok);
    // Port must be 1 to 65535; "5025" passes, while "0" or "abc" is an invalid resource.
    if (!ok || port <= 0 || port > 65535 || host.isEmpty()) return kVisaErrorInvalidResource;
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, static_cast<quint16>(port));
    if (!socket->waitForConnected(timeoutMs)) return kVisaErrorConnection;
    // Turns off Nagle's algorithm so short commands are sent at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A peer that floods the link is held back by TCP instead of filling
    // memory.
    socket->setReadBufferSize(CVisaSession::kMaxReplyLine);
    *out = std::make_unique<TcpTransport>(std::move(socket));
    return kVisaSuccess;
}

}  // namespace zuva
