// Our VISA layer: the registry of in-process instruments, the dispatch of a
// resource string to its transport, and the session the generator driver uses.

#include "visa.h"
#include "visatransports.h"

#include <QFile>
#include <QElapsedTimer>
#include <QMap>

#include "platform/ulogclass.h"

#include <cstring>

namespace zuva {

// One environment for the whole process, built on first call; the USB branch below reads
// useSystemVisa from it.
VisaEnvironment& Visa() {
    static VisaEnvironment env;
    return env;
}

namespace {

// Registry of in-process instruments keyed by upper-cased name, so "SIM::gen::INSTR" and
// "SIM::GEN::INSTR" find the same factory.
QMap<QString, VisaTransportFactory>& simulated() {
    static QMap<QString, VisaTransportFactory> map;
    return map;
}

}  // namespace

// Codes not listed come back as the generic text with the number itself, so unknown library
// statuses still reach the log.
QString VisaStatusText(int status) {
    switch (status) {
        case kVisaSuccess:
            return QStringLiteral("успешно");
        case kVisaErrorResourceNotFound:
            return QStringLiteral("прибор не найден");
        case kVisaErrorInvalidResource:
            return QStringLiteral("неверная строка ресурса");
        case kVisaErrorConnection:
            return QStringLiteral("нет соединения");
        case kVisaErrorLocked:
            return QStringLiteral("прибор занят другой программой");
        default:
            return QStringLiteral("ошибка VISA %1").arg(status);
    }
}

// Registering a name again replaces its earlier factory; the factory runs anew at each open, so
// each session gets its own transport.
void RegisterSimulatedResource(const QString& name, VisaTransportFactory factory) {
    simulated().insert(name.toUpper(), std::move(factory));
}

void UnregisterSimulatedResource(const QString& name) {
    simulated().remove(name.toUpper());
}

// Splits on "::" and dispatches by the first field, case-insensitively;
// "TCPIP0::gen::5025::SOCKET" gives four parts and goes to the TCP transport with host "gen".
int OpenVisaTransport(const QString& resource, int timeoutMs,
                      std::unique_ptr<IVisaTransport>* out) {
    out->reset();
    const QStringList parts = resource.split(QStringLiteral("::"));
    const QString kind = parts.value(0).toUpper();

    if (kind == QLatin1String("SIM") && parts.size() == 3 &&
        parts[2].compare(QLatin1String("INSTR"), Qt::CaseInsensitive) == 0) {
        const auto it = simulated().constFind(parts[1].toUpper());
        if (it == simulated().cend()) return kVisaErrorResourceNotFound;
        *out = (*it)();
        // A factory that returns null is reported as a connection failure, not as a missing
        // resource.
        return *out ? kVisaSuccess : kVisaErrorConnection;
    }

    if (kind.startsWith(QLatin1String("TCPIP")) && parts.size() == 4 &&
        parts[3].compare(QLatin1String("SOCKET"), Qt::CaseInsensitive) == 0)
        return OpenTcpTransport(parts[1], parts[2], timeoutMs, out);

    // Five parts is USB::vid::pid::serial::INSTR, and six adds the interface number; only vid, pid
    // and serial are used here.
    if (kind.startsWith(QLatin1String("USB")) && (parts.size() == 5 || parts.size() == 6)) {
        bool okV = false;
        bool okP = false;
        // Base 0 takes "0x1AB1" as hex and "6833" as decimal; anything else makes the whole
        // resource invalid.
        const uint vid = parts[1].toUInt(&okV, 0);
        const uint pid = parts[2].toUInt(&okP, 0);
        if (!okV || !okP) return kVisaErrorInvalidResource;
        // The system library gets the full original resource string and the open time-out; the
        // usbtmc path gets neither.
        if (Visa().useSystemVisa && SystemVisaAvailable())
            return OpenSystemVisaTransport(resource, timeoutMs, out);
#ifdef Q_OS_UNIX
        return OpenUsbTmcTransport(vid, pid, parts[3], out);
#else
        return kVisaErrorResourceNotFound;
#endif
    }
    return kVisaErrorInvalidResource;
}

// Zeroing the buffer makes Reply() empty until the first answered query.
CVisaSession::CVisaSession() {
    std::memset(reply_, 0, sizeof reply_);
}

CVisaSession::~CVisaSession() = default;

int CVisaSession::OpenDefaultRM() {
    ++rmSessions_;
    return kVisaSuccess;
}

// The old transport is dropped first, so a failed Open leaves the session closed.
int CVisaSession::Open(const QString& resource, int timeoutMs) {
    transport_.reset();
    std::unique_ptr<IVisaTransport> t;
    const int status = OpenVisaTransport(resource, timeoutMs, &t);
    if (status == kVisaSuccess) transport_ = std::move(t);
    return status;
}

void CVisaSession::Close() {
    transport_.reset();
}

bool CVisaSession::Write(const QByteArray& command) {
    // The observer sees the command even when no session is open and the write is lost.
    if (onWrite_) onWrite_(command);
    return transport_ && transport_->Write(command);
}

QByteArray CVisaSession::Query(const QByteArray& query, bool* answered) {
    if (answered) *answered = false;
    if (Write(query) && transport_) {
        // Take the whole reply line off the link (so that its tail cannot be
        // taken for the next reply), keep what fits the buffer.
        QByteArray reply = transport_->Read(kMaxReplyLine, kReadTimeoutMs);
        if (reply.size() >= kMaxReplyLine && !reply.endsWith('\n')) {
            // An overlong reply: drop it up to its line end (for at most one
            // read time-out more), so that its tail is never taken for the
            // next reply.
            qint64 dropped = reply.size();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < kReadTimeoutMs) {
                const QByteArray more = transport_->Read(kMaxReplyLine, kReadTimeoutMs);
                dropped += more.size();
                if (more.isEmpty() || more.endsWith('\n')) break;
            }
            if (appLog)
                appLog->Write(QStringLiteral("ERROR"),
                              QStringLiteral("Ответ прибора длиннее %1 байт отброшен (%2 байт)")
                                  .arg(kMaxReplyLine)
                                  .arg(dropped));
            reply = QByteArray("\n");  // answered, with nothing usable
        }
        // An empty read means a time-out or failure: the buffer and its previous reply are left
        // untouched.
        if (!reply.isEmpty()) {
            if (answered) *answered = true;
            // Clearing first drops any longer earlier reply; a 100-byte reply keeps its first 63
            // bytes and a zero terminator.
            std::memset(reply_, 0, sizeof reply_);
            std::memcpy(reply_, reply.constData(),
                        size_t(qMin<qsizetype>(reply.size(), kReplySize - 1)));
        }
    }
    return Reply();
}

// strnlen stops at the first zero byte or at 64, so a reply with an embedded zero byte is read
// back only up to it.
QByteArray CVisaSession::Reply() const {
    return QByteArray(reply_, qsizetype(strnlen(reply_, kReplySize)));
}

namespace {

// Buffers written bytes until a line feed and hands each complete line to the handler; a partial
// line waits in pending_.
class LineTransport : public IVisaTransport {
public:
    explicit LineTransport(std::function<QByteArray(const QByteArray&)> handle)
        : handle_(std::move(handle)) {}
    bool Write(const QByteArray& data) override {
        pending_ += data;
        for (qsizetype nl = pending_.indexOf('\n'); nl >= 0; nl = pending_.indexOf('\n')) {
            replies_ += handle_(pending_.left(nl));
            pending_.remove(0, nl + 1);
        }
        return true;
    }
    // Ignores the time-out and returns at once: one queued line with its line feed, or everything
    // queued when none has one, cut to maxBytes.
    QByteArray Read(int maxBytes, int) override {
        qsizetype n = replies_.indexOf('\n');
        n = n < 0 ? replies_.size() : n + 1;
        n = qMin<qsizetype>(n, maxBytes);
        const QByteArray out = replies_.left(n);
        replies_.remove(0, n);
        return out;
    }

private:
    std::function<QByteArray(const QByteArray&)> handle_;
    QByteArray pending_;
    QByteArray replies_;
};

}  // namespace

std::unique_ptr<IVisaTransport> MakeLineTransport(
    std::function<QByteArray(const QByteArray& line)> handle) {
    return std::make_unique<LineTransport>(std::move(handle));
}

}  // namespace zuva
