#pragma once

// The probe's serial link, as the probe page needs it: open, close, write a
// text, read bytes with a short time-out, bytes waiting, clear the buffers,
// the port name, and a receive event with the number of waiting bytes.

#include "serialsettings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zuva {

class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    virtual void SetSettings(const SerialSettings& settings) = 0;
    virtual QString PortName() const = 0;
    // False when the port could not be opened (busy, missing); ErrorString says why.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString ErrorString() const = 0;
    // False when the write failed.
    virtual bool Write(const QByteArray& data) = 0;
    // Up to count bytes, waiting at most timeoutMs for them to arrive.
    virtual QByteArray Read(int count, int timeoutMs) = 0;
    virtual int BytesWaiting() = 0;
    // Discards everything in the input and output buffers.
    virtual void ClearBuffers() = 0;

    // The receive event: bytes are waiting (their count). One handler; an
    // empty one stops the events.
    void SetReceiveHandler(std::function<void(int)> handler) { onRxChar = std::move(handler); }
    // The port went away under the program (the device unplugged, the far
    // end of a pseudo-terminal closed): it has been closed, and this says why.
    void SetLostHandler(std::function<void(const QString&)> handler) {
        onLost = std::move(handler);
    }

protected:
    std::function<void(int)> onRxChar;
    std::function<void(const QString&)> onLost;
};

// The real port (QSerialPort).
std::unique_ptr<ISerialPort> MakeQtSerialPort();

// Makes the probe's port (the simulated stand and tests give their own).
using SerialPortFactory = std::function<std::unique_ptr<ISerialPort>()>;

}  // namespace zuva
