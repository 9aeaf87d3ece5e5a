#include "serialport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

namespace zuva {

namespace {

class QtSerialPort : public ISerialPort {
public:
    QtSerialPort() {
        // QSerialPort announces arriving bytes from inside its own blocking
        // waits too (waitForBytesWritten while a query goes out). The receive
        // event must not run inside the write that sends a query: it would
        // decode and flush the buffers halfway through it. Such an event is
        // raised once the write has returned, from the event loop.
        QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
            if (inWrite_) {
                rxDeferred_ = true;
                return;
            }
            RaiseRx();
        });
        // A port that is gone keeps reporting itself readable: it is closed
        // at once (no reading loop spins on it) and the owner told.
        QObject::connect(
            &port_, &QSerialPort::errorOccurred, &port_,
            [this](QSerialPort::SerialPortError error) {
                if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) ||
                    !port_.isOpen())
                    return;
                const QString why = ErrorString();
                port_.close();
                if (onLost) onLost(why);
            });
        deferredRx_.setSingleShot(true);
        deferredRx_.setInterval(0);
        QObject::connect(&deferredRx_, &QTimer::timeout, &port_, [this] { RaiseRx(); });
        SetSettings(SerialSettings{});
    }

    void SetSettings(const SerialSettings& s) override {
        settings_ = s;
        port_.setPortName(s.port);
        port_.setBaudRate(s.baudRate);
        port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
        if (s.parity == QLatin1String("even"))
            port_.setParity(QSerialPort::EvenParity);
        else if (s.parity == QLatin1String("odd"))
            port_.setParity(QSerialPort::OddParity);
        else if (s.parity == QLatin1String("mark"))
            port_.setParity(QSerialPort::MarkParity);
        else if (s.parity == QLatin1String("space"))
            port_.setParity(QSerialPort::SpaceParity);
        else
            port_.setParity(QSerialPort::NoParity);
        port_.setStopBits(s.stopBits == 2     ? QSerialPort::TwoStop
                          : s.stopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                              : QSerialPort::OneStop);
        // CTS output flow with RTS as handshake line; no XON/XOFF.
        port_.setFlowControl(
            s.flowControl == QLatin1String("hardware")   ? QSerialPort::HardwareControl
            : s.flowControl == QLatin1String("software") ? QSerialPort::SoftwareControl
                                                         : QSerialPort::NoFlowControl);
    }

    QString PortName() const override { return settings_.port; }

    bool Open() override {
        if (port_.isOpen()) return true;
        if (!port_.open(QIODevice::ReadWrite)) return false;
        port_.setDataTerminalReady(false);  // DTR disabled
        return true;
    }

    void Close() override {
        if (port_.isOpen()) port_.close();
    }
    bool IsOpen() const override { return port_.isOpen(); }
    QString ErrorString() const override {
        switch (port_.error()) {
            case QSerialPort::DeviceNotFoundError:
                return QStringLiteral("порт не найден");
            case QSerialPort::PermissionError:
                return QStringLiteral("порт занят другой программой или нет прав доступа");
            case QSerialPort::OpenError:
                return QStringLiteral("порт уже открыт");
            case QSerialPort::ResourceError:
                return QStringLiteral("порт пропал (устройство отключено)");
            case QSerialPort::WriteError:
                return QStringLiteral("ошибка записи в порт");
            case QSerialPort::ReadError:
                return QStringLiteral("ошибка чтения из порта");
            case QSerialPort::TimeoutError:
                return QStringLiteral("время ожидания порта истекло");
            case QSerialPort::UnsupportedOperationError:
                return QStringLiteral("порт не поддерживает эти настройки");
            case QSerialPort::NotOpenError:
                return QStringLiteral("порт не открыт");
            case QSerialPort::NoError:
            case QSerialPort::UnknownError:
                break;
        }
        return QStringLiteral("неизвестная ошибка порта (%1)").arg(port_.errorString());
    }

    bool Write(const QByteArray& data) override {
        if (!port_.isOpen()) return false;
        if (port_.write(data) != data.size()) return false;
        inWrite_ = true;
        bool ok = true;
        while (ok && port_.bytesToWrite() > 0) ok = port_.waitForBytesWritten(1000);
        inWrite_ = false;
        if (rxDeferred_) {
            rxDeferred_ = false;
            deferredRx_.start();
        }
        return ok;
    }

    QByteArray Read(int count, int timeoutMs) override {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < count && port_.isOpen()) {
            if (port_.bytesAvailable() == 0) {
                const qint64 left = timeoutMs - t.elapsed();
                if (left <= 0 || !port_.waitForReadyRead(int(left))) break;
            }
            out += port_.read(count - out.size());
        }
        return out;
    }

    int BytesWaiting() override { return int(port_.bytesAvailable()); }

    void ClearBuffers() override {
        if (!port_.isOpen()) return;
        port_.readAll();
        // Only what came in is discarded. A query still on its way out (its
        // write has returned, the driver may hold its last bytes) belongs to
        // the program and must reach the probe.
        port_.clear(QSerialPort::Input);
    }

private:
    void RaiseRx() {
        if (onRxChar && port_.isOpen() && port_.bytesAvailable() > 0)
            onRxChar(int(port_.bytesAvailable()));
    }

    QSerialPort port_;
    SerialSettings settings_;
    QTimer deferredRx_;
    bool inWrite_ = false;
    bool rxDeferred_ = false;
};

SerialPortFactory& factory() {
    static SerialPortFactory f;
    return f;
}

}  // namespace

std::unique_ptr<ISerialPort> MakeQtSerialPort() {
    return std::make_unique<QtSerialPort>();
}

}  // namespace zuva
