#pragma once

// Our own small VISA layer: what the generator driver needs of a VISA
// library (open the default resource manager, open a resource with an
// exclusive lock and an open time-out, close, write a command, write a query
// and read its reply into a bounded buffer), over one transport per kind of
// resource string:
//
//   USB::0xVVVV::0xPPPP::SERIAL::0::INSTR   the kernel's USB test-and-measurement
//                                           driver (/dev/usbtmc*), or a system
//                                           VISA library when one is installed
//   TCPIP::host::port::SOCKET               SCPI over a raw TCP socket
//   SIM::name::INSTR                        an in-process instrument registered
//                                           by the program (simulated generator)
//
// Commands are written as data: nothing is ever interpreted as a format.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zuva {

// One open connection to an instrument.
class IVisaTransport {
public:
    virtual ~IVisaTransport() = default;
    // Writes all bytes; false on failure.
    virtual bool Write(const QByteArray& data) = 0;
    // Reads one reply: up to maxBytes, ending at a line feed (kept) or when
    // nothing more arrives within timeoutMs. Empty on time-out or failure.
    virtual QByteArray Read(int maxBytes, int timeoutMs) = 0;
};

// Status codes, as a VISA library reports them.
constexpr int kVisaSuccess = 0;
constexpr int kVisaErrorResourceNotFound = -1073807343;  // 0xBFFF0011
constexpr int kVisaErrorInvalidResource = -1073807342;   // 0xBFFF0012
constexpr int kVisaErrorConnection = -1073807194;        // 0xBFFF00A6
constexpr int kVisaErrorLocked = -1073807345;            // 0xBFFF000F

// Where resources of each kind are found. Tests point the USB search at a
// fake sysfs and /dev tree, and register in-process instruments.
struct VisaEnvironment {
    QString sysfsRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    bool useSystemVisa = true;  // use a system VISA library for USB when present
};
VisaEnvironment& Visa();

// In-process instruments: "SIM::<name>::INSTR" opens what the factory makes.
using VisaTransportFactory = std::function<std::unique_ptr<IVisaTransport>()>;
void RegisterSimulatedResource(const QString& name, VisaTransportFactory factory);
void UnregisterSimulatedResource(const QString& name);
// An in-process instrument that answers line by line: every line written
// (without its line feed) goes to `handle`, and what it returns is read back.
std::unique_ptr<IVisaTransport> MakeLineTransport(
    std::function<QByteArray(const QByteArray& line)> handle);

// A VISA status in words, for the log.
QString VisaStatusText(int status);

// Opens a transport for a resource string; returns a VISA status.
int OpenVisaTransport(const QString& resource, int timeoutMs, std::unique_ptr<IVisaTransport>* out);

// A VISA session to one instrument (the generator's, a power meter's).
class CVisaSession {
public:
    static constexpr int kReplySize = 64;
    static constexpr int kReadTimeoutMs = 2000;
    // The longest reply line taken; a longer one is discarded up to its line
    // end (logged as an error), so that the next reply stays in step.
    static constexpr int kMaxReplyLine = 64 * 1024;

    CVisaSession();
    ~CVisaSession();

    // viOpenDefaultRM: a fresh resource-manager session; always succeeds.
    int OpenDefaultRM();
    // viOpen: opens the resource (exclusive; at most timeoutMs to open).
    // 0 on success, a negative VISA status otherwise.
    int Open(const QString& resource, int timeoutMs);
    // viClose of the instrument session and of the resource manager.
    void Close();
    bool IsOpen() const { return transport_ != nullptr; }

    // Writes one command. False when no session is open or the transport
    // reports that the write failed (the command is lost).
    bool Write(const QByteArray& command);
    // Writes a query and reads the reply into the reply buffer (at most 63
    // characters; a longer reply is cut). Without a session, or when nothing
    // comes back, the buffer keeps what it held and `answered` (when given)
    // is false. A reply line over kMaxReplyLine is discarded whole: the
    // buffer is emptied. Returns the buffer's text.
    QByteArray Query(const QByteArray& query, bool* answered = nullptr);

    // What the shared reply buffer holds now.
    QByteArray Reply() const;

    // Called with every line written, for tests and the transcript.
    void SetWriteObserver(std::function<void(const QByteArray&)> observer) {
        onWrite_ = std::move(observer);
    }

private:
    std::function<void(const QByteArray&)> onWrite_;
    std::unique_ptr<IVisaTransport> transport_;
    char reply_[kReplySize];
    int rmSessions_ = 0;
};

}  // namespace zuva
