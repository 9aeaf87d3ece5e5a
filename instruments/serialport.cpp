#include "serialport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>

namespace zuva {

namespace {

class QtSerialPort : public ISerialPort {
public:
    QtSerialPort() {
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            if (onRxChar && port_.bytesAvailable() > 0) onRxChar(int(port_.bytesAvailable()));
        });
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
    QString ErrorString() const override { return port_.errorString(); }

    bool Write(const QByteArray& data) override {
        if (!port_.isOpen()) return false;
        if (port_.write(data) != data.size()) return false;
        return port_.waitForBytesWritten(1000) || port_.bytesToWrite() == 0;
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
        port_.clear(QSerialPort::AllDirections);
    }

private:
    QSerialPort port_;
    SerialSettings settings_;
};

SerialPortFactory& factory() {
    static SerialPortFactory f;
    return f;
}

}  // namespace

std::unique_ptr<ISerialPort> MakeQtSerialPort() {
    return std::make_unique<QtSerialPort>();
}

namespace {
QString& portOverride() {
    static QString port;
    return port;
}
}  // namespace

void SetProbePortOverride(const QString& port) {
    portOverride() = port;
}
QString ProbePortOverride() {
    return portOverride();
}

void SetSerialPortFactory(SerialPortFactory f) {
    factory() = std::move(f);
}

std::unique_ptr<ISerialPort> MakeSerialPort() {
    return factory() ? factory()() : MakeQtSerialPort();
}

}  // namespace zuva
