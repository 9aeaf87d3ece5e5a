#include "visa.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMap>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace zuva {

VisaEnvironment& Visa() {
    static VisaEnvironment env;
    return env;
}

namespace {

QMap<QString, VisaTransportFactory>& simulated() {
    static QMap<QString, VisaTransportFactory> map;
    return map;
}

// ---------------------------------------------------------------- TCP socket

class TcpTransport : public IVisaTransport {
public:
    explicit TcpTransport(std::unique_ptr<QTcpSocket> socket) : socket_(std::move(socket)) {}
    ~TcpTransport() override { socket_->abort(); }

    bool Write(const QByteArray& data) override {
        if (socket_->state() != QAbstractSocket::ConnectedState) return false;
        if (socket_->write(data) != data.size()) return false;
        return socket_->waitForBytesWritten(2000) || socket_->bytesToWrite() == 0;
    }

    QByteArray Read(int maxBytes, int timeoutMs) override {
        QElapsedTimer t;
        t.start();
        while (!buffer_.contains('\n') && buffer_.size() < maxBytes) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0) break;
            if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(int(left))) break;
            buffer_ += socket_->readAll();
        }
        qsizetype n = buffer_.indexOf('\n');
        n = (n < 0) ? qMin<qsizetype>(buffer_.size(), maxBytes) : qMin<qsizetype>(n + 1, maxBytes);
        const QByteArray reply = buffer_.left(n);
        buffer_.remove(0, n);
        return reply;
    }

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
};

int openTcp(const QString& host, const QString& portText, int timeoutMs,
            std::unique_ptr<IVisaTransport>* out) {
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port <= 0 || port > 65535 || host.isEmpty()) return kVisaErrorInvalidResource;
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, static_cast<quint16>(port));
    if (!socket->waitForConnected(timeoutMs)) return kVisaErrorConnection;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    *out = std::make_unique<TcpTransport>(std::move(socket));
    return kVisaSuccess;
}

// ------------------------------------------------- USB test and measurement

#ifdef Q_OS_UNIX

class FdTransport : public IVisaTransport {
public:
    explicit FdTransport(int fd) : fd_(fd) {}
    ~FdTransport() override {
        flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    bool Write(const QByteArray& data) override {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }

    QByteArray Read(int maxBytes, int timeoutMs) override {
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        char buf[256];
        while (reply.size() < maxBytes && !reply.endsWith('\n')) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, int(left));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || !(p.revents & POLLIN)) break;
            const ssize_t n =
                ::read(fd_, buf, size_t(qMin<qsizetype>(sizeof buf, maxBytes - reply.size())));
            if (n <= 0) break;
            reply.append(buf, n);
        }
        return reply;
    }

private:
    int fd_;
};

QString readSysfs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.read(256)).trimmed();
}

// Finds the usbtmc device node of the instrument with these identifiers.
QString findUsbTmcNode(uint vid, uint pid, const QString& serial) {
    const VisaEnvironment& env = Visa();
    const QDir classDir(env.sysfsRoot + QStringLiteral("/class/usbmisc"));
    const QStringList nodes = classDir.entryList(
        {QStringLiteral("usbtmc*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& node : nodes) {
        // <node>/device is the USB interface; its parent holds the device's identifiers.
        const QString iface =
            QFileInfo(classDir.filePath(node + QStringLiteral("/device"))).canonicalFilePath();
        if (iface.isEmpty()) continue;
        const QString dev = QFileInfo(iface).path();
        bool okV = false;
        bool okP = false;
        const uint v = readSysfs(dev + QStringLiteral("/idVendor")).toUInt(&okV, 16);
        const uint p = readSysfs(dev + QStringLiteral("/idProduct")).toUInt(&okP, 16);
        if (!okV || !okP || v != vid || p != pid) continue;
        if (!serial.isEmpty() && readSysfs(dev + QStringLiteral("/serial")) != serial) continue;
        return env.devRoot + QLatin1Char('/') + node;
    }
    return {};
}

int openUsbTmc(uint vid, uint pid, const QString& serial, std::unique_ptr<IVisaTransport>* out) {
    const QString node = findUsbTmcNode(vid, pid, serial);
    if (node.isEmpty()) return kVisaErrorResourceNotFound;
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kVisaErrorResourceNotFound;
    // Exclusive access: a second session on the same instrument is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kVisaErrorLocked;
    }
    if (isatty(fd)) {  // a terminal stand-in (tests): no echo, no line editing
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    *out = std::make_unique<FdTransport>(fd);
    return kVisaSuccess;
}

#endif

// ------------------------------------------------- a system VISA library

// The few entry points we use, resolved at run time so that the program
// builds and runs without any VISA installed.
class SystemVisa {
public:
    using ViStatus = int32_t;
    using ViSession = uint32_t;
    using OpenDefaultRM = ViStatus (*)(ViSession*);
    using Open = ViStatus (*)(ViSession, const char*, uint32_t, uint32_t, ViSession*);
    using Close = ViStatus (*)(ViSession);
    using Write = ViStatus (*)(ViSession, const unsigned char*, uint32_t, uint32_t*);
    using Read = ViStatus (*)(ViSession, unsigned char*, uint32_t, uint32_t*);
    using SetAttribute = ViStatus (*)(ViSession, uint32_t, uint64_t);

    static SystemVisa* Get() {
        static SystemVisa instance;
        return instance.ok_ ? &instance : nullptr;
    }

    OpenDefaultRM openDefaultRM = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    Write write = nullptr;
    Read read = nullptr;
    SetAttribute setAttribute = nullptr;

private:
    SystemVisa() {
#ifdef Q_OS_WIN
        const QStringList names{QStringLiteral("visa64"), QStringLiteral("visa32")};
#else
        const QStringList names{QStringLiteral("visa"), QStringLiteral("iovisa")};
#endif
        for (const QString& name : names) {
            lib_.setFileName(name);
            if (lib_.load()) break;
        }
        if (!lib_.isLoaded()) return;
        openDefaultRM = reinterpret_cast<OpenDefaultRM>(lib_.resolve("viOpenDefaultRM"));
        open = reinterpret_cast<Open>(lib_.resolve("viOpen"));
        close = reinterpret_cast<Close>(lib_.resolve("viClose"));
        write = reinterpret_cast<Write>(lib_.resolve("viWrite"));
        read = reinterpret_cast<Read>(lib_.resolve("viRead"));
        setAttribute = reinterpret_cast<SetAttribute>(lib_.resolve("viSetAttribute"));
        ok_ = openDefaultRM && open && close && write && read;
    }
    QLibrary lib_;
    bool ok_ = false;
};

class SystemVisaTransport : public IVisaTransport {
public:
    SystemVisaTransport(SystemVisa* visa, SystemVisa::ViSession rm, SystemVisa::ViSession vi)
        : visa_(visa), rm_(rm), vi_(vi) {}
    ~SystemVisaTransport() override {
        visa_->close(vi_);
        visa_->close(rm_);
    }
    bool Write(const QByteArray& data) override {
        uint32_t done = 0;
        return visa_->write(vi_, reinterpret_cast<const unsigned char*>(data.constData()),
                            uint32_t(data.size()), &done) >= 0 &&
               done == uint32_t(data.size());
    }
    QByteArray Read(int maxBytes, int timeoutMs) override {
        constexpr uint32_t kTmoValue = 0x3FFF001A;  // VI_ATTR_TMO_VALUE
        if (visa_->setAttribute) visa_->setAttribute(vi_, kTmoValue, uint64_t(timeoutMs));
        QByteArray buf(maxBytes, '\0');
        uint32_t got = 0;
        const int status = visa_->read(vi_, reinterpret_cast<unsigned char*>(buf.data()),
                                       uint32_t(maxBytes), &got);
        if (status < 0) return {};
        buf.truncate(qMin<qsizetype>(got, maxBytes));
        return buf;
    }

private:
    SystemVisa* visa_;
    SystemVisa::ViSession rm_;
    SystemVisa::ViSession vi_;
};

int openSystemVisa(const QString& resource, int timeoutMs, std::unique_ptr<IVisaTransport>* out) {
    SystemVisa* visa = SystemVisa::Get();
    if (!visa) return kVisaErrorResourceNotFound;
    SystemVisa::ViSession rm = 0;
    if (visa->openDefaultRM(&rm) < 0) return kVisaErrorResourceNotFound;
    SystemVisa::ViSession vi = 0;
    const QByteArray name = resource.toLatin1();
    const int status =
        visa->open(rm, name.constData(), 1 /* exclusive lock */, uint32_t(timeoutMs), &vi);
    if (status < 0) {
        visa->close(rm);
        return status;
    }
    *out = std::make_unique<SystemVisaTransport>(visa, rm, vi);
    return kVisaSuccess;
}

}  // namespace

void RegisterSimulatedResource(const QString& name, VisaTransportFactory factory) {
    simulated().insert(name.toUpper(), std::move(factory));
}

void UnregisterSimulatedResource(const QString& name) {
    simulated().remove(name.toUpper());
}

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
        return *out ? kVisaSuccess : kVisaErrorConnection;
    }

    if (kind.startsWith(QLatin1String("TCPIP")) && parts.size() == 4 &&
        parts[3].compare(QLatin1String("SOCKET"), Qt::CaseInsensitive) == 0)
        return openTcp(parts[1], parts[2], timeoutMs, out);

    if (kind.startsWith(QLatin1String("USB")) && (parts.size() == 5 || parts.size() == 6)) {
        bool okV = false;
        bool okP = false;
        const uint vid = parts[1].toUInt(&okV, 0);
        const uint pid = parts[2].toUInt(&okP, 0);
        if (!okV || !okP) return kVisaErrorInvalidResource;
        if (Visa().useSystemVisa && SystemVisa::Get())
            return openSystemVisa(resource, timeoutMs, out);
#ifdef Q_OS_UNIX
        return openUsbTmc(vid, pid, parts[3], out);
#else
        return kVisaErrorResourceNotFound;
#endif
    }
    return kVisaErrorInvalidResource;
}

CVisaSession::CVisaSession() {
    std::memset(reply_, 0, sizeof reply_);
}

CVisaSession::~CVisaSession() = default;

int CVisaSession::OpenDefaultRM() {
    ++rmSessions_;
    return kVisaSuccess;
}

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
    if (onWrite_) onWrite_(command);
    return transport_ && transport_->Write(command);
}

QByteArray CVisaSession::Query(const QByteArray& query, bool* answered) {
    if (answered) *answered = false;
    if (Write(query) && transport_) {
        // Take the whole reply line off the link (so that its tail cannot be
        // taken for the next reply), keep what fits the buffer.
        const QByteArray reply = transport_->Read(kMaxReplyLine, kReadTimeoutMs);
        if (!reply.isEmpty()) {
            if (answered) *answered = true;
            std::memset(reply_, 0, sizeof reply_);
            std::memcpy(reply_, reply.constData(),
                        size_t(qMin<qsizetype>(reply.size(), kReplySize - 1)));
        }
    }
    return Reply();
}

QByteArray CVisaSession::Reply() const {
    return QByteArray(reply_, qsizetype(strnlen(reply_, kReplySize)));
}

}  // namespace zuva
