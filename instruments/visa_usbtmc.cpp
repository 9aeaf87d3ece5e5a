// The USB::... transport through the kernel's usbtmc driver (/dev/usbtmc*),
// found by the instrument's identifiers in sysfs.

#include "visatransports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace zuva {

namespace {

// Owns the descriptor and its exclusive lock; the destructor releases the lock and closes the
// descriptor.
class FdTransport : public IVisaTransport {
public:
    explicit FdTransport(int fd) : fd_(fd) {}
    ~FdTransport() override {
        flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    // Loops over partial writes and retries on EINTR; an error or a zero-byte write fails the
    // whole command.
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

    // Polls with the time left and reads chunks of at most 256 bytes, never past maxBytes, until
    // the data read ends with a line feed.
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
            // A poll time-out, or readiness without readable data such as a hang-up, ends the
            // reply with what was read.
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

// Reads at most 256 bytes and trims the trailing newline sysfs adds; an unreadable file gives an
// empty string, which then fails the number parse.
QString readSysfs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.read(256)).trimmed();
}

// Finds the usbtmc device node of the instrument with these identifiers.
QString findUsbTmcNode(uint vid, uint pid, const QString& serial) {
    const VisaEnvironment& env = Visa();
    const QDir classDir(env.sysfsRoot + QStringLiteral("/class/usbmisc"));
    // Sorted by name, so when several instruments match, the first usbtmc entry in name order
    // wins.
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
        // sysfs holds identifiers as bare hex, e.g. "1ab1", which base 16 reads as 0x1AB1.
        const uint v = readSysfs(dev + QStringLiteral("/idVendor")).toUInt(&okV, 16);
        const uint p = readSysfs(dev + QStringLiteral("/idProduct")).toUInt(&okP, 16);
        if (!okV || !okP || v != vid || p != pid) continue;
        // An empty serial accepts the first instrument with matching identifiers.
        if (!serial.isEmpty() && readSysfs(dev + QStringLiteral("/serial")) != serial) continue;
        // The device node carries the same name as the class entry, e.g. usbtmc0 under devRoot.
        return env.devRoot + QLatin1Char('/') + node;
    }
    return {};
}

}  // namespace

int OpenUsbTmcTransport(uint vid, uint pid, const QString& serial,
                        std::unique_ptr<IVisaTransport>* out) {
    const QString node = findUsbTmcNode(vid, pid, serial);
    if (node.isEmpty()) return kVisaErrorResourceNotFound;
    // O_NOCTTY keeps a terminal node from becoming the controlling terminal; O_CLOEXEC keeps the
    // descriptor out of child processes.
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

}  // namespace zuva

#endif
