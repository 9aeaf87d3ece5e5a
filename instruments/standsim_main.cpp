// zuva-stand-sim: the simulated stand as a separate process. It serves the
// simulated generator on a loopback TCP port (SCPI lines over a raw socket)
// and the simulated field probe on a pseudo-terminal it creates, prints both
// addresses, and runs until it is ended:
//
//   generator: TCPIP::127.0.0.1::PORT::SOCKET
//   probe: /dev/pts/N
//   power meter: TCPIP::127.0.0.1::PORT::SOCKET
//   scpi generator: TCPIP::127.0.0.1::PORT::SOCKET
//
// The second generator speaks generic SCPI ("FREQ", "POW", "OUTP", "AM:...",
// "PULM:...", "SYST:ERR?"); while its output is on it drives the amplifier.
// The power meter is a two-channel SCPI meter on the stand's directional
// coupler (channel 1 forward, 2 reflected; see CSimPowerMeter).
//
// Besides the generator's own commands the socket takes "SIM:PROBE:POS k"
// (place the probe at position k), "SIM:PROBE:POS?", "SIM:PROBE:MUTE 1|0"
// (the probe stops or resumes answering), "SIM:DROP" (the stand closes
// this connection, as a failing LAN link would) and "SIM:DROP:AT n" (the
// stand closes the connection that sends the n-th FREQ command from now).
//
// With --log FILE every generator line and probe query is written there as
// it arrives, after the milliseconds since the stand started:
//
//   1234.567 GEN FREQ 80000 KHz
//   1240.012 PROBE #00?T*

#include "instruments/simstand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace zuva;

namespace {

// The stand's own record of what it received, with arrival times.
class CommandLog {
public:
    bool Open(const QString& path) {
        file_.setFileName(path);
        clock_.start();
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    void Write(const char* source, const QByteArray& line) {
        if (!file_.isOpen()) return;
        const double ms = double(clock_.nsecsElapsed()) / 1e6;
        file_.write(QByteArray::number(ms, 'f', 3) + ' ' + source + ' ' + line.trimmed() + '\n');
    }

private:
    QFile file_;
    QElapsedTimer clock_;
};

CommandLog g_log;

// The probe end: the master side of a pseudo-terminal.
class PtyProbe : public QObject {
public:
    PtyProbe(CSimStand& stand, int delayMs) : stand_(stand), delayMs_(delayMs) {}
    bool muted = false;

    bool Open() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        path_ = QString::fromLatin1(::ptsname(master_));
        // Keep one slave descriptor open so that the master never sees a
        // hang-up between the program's connections; make the line raw.
        keepSlave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios tio{};
        if (keepSlave_ >= 0 && ::tcgetattr(keepSlave_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(keepSlave_, TCSANOW, &tio);
        }
        notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        return true;
    }
    QString Path() const { return path_; }

private:
    void OnReadable() {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(buf, n);
        }
        for (qsizetype end = pending_.indexOf('*'); end >= 0; end = pending_.indexOf('*')) {
            g_log.Write("PROBE", pending_.left(end + 1));
            const QByteArray reply = stand_.Probe()->Handle(pending_.left(end + 1));
            pending_.remove(0, end + 1);
            if (reply.isEmpty() || muted) continue;
            QTimer::singleShot(delayMs_, this, [this, reply] {
                (void)::write(master_, reply.constData(), size_t(reply.size()));
            });
        }
        if (pending_.size() > 256) pending_.clear();
    }

    CSimStand& stand_;
    int delayMs_;
    int master_ = -1;
    int keepSlave_ = -1;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};

// One generator connection.
struct Connection {
    QByteArray pending;
};

// How many FREQ commands, on any connection, remain until the connection
// that sends the last of them is dropped (0: no drop armed).
int g_dropAtFreq = 0;

QByteArray handleLine(CSimStand& stand, PtyProbe& probe, const QByteArray& line, bool* drop) {
    g_log.Write("GEN", line);
    const QByteArray upper = line.trimmed().toUpper();
    if (upper == "SIM:DROP") {
        *drop = true;
        return {};
    }
    if (upper.startsWith("SIM:DROP:AT ")) {
        g_dropAtFreq = qMax(0, upper.mid(12).trimmed().toInt());
        return {};
    }
    if (upper.startsWith("FREQ ") && g_dropAtFreq > 0 && --g_dropAtFreq == 0) {
        *drop = true;
        return {};
    }
    if (upper.startsWith("SIM:PROBE:MUTE ")) {
        probe.muted = upper.mid(15).trimmed() == "1";
        return {};
    }
    if (upper.startsWith("SIM:PROBE:POS?")) return QByteArray::number(stand.ProbePosition()) + '\n';
    if (upper.startsWith("SIM:PROBE:POS ")) {
        stand.SetProbePosition(upper.mid(14).trimmed().toInt());
        return {};
    }
    return stand.Generator()->Handle(line);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuva-stand-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated radiated immunity stand for ZUVA"));
    parser.addHelpOption();
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Model seed."),
                                  QStringLiteral("n"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("probe-delay"),
                                   QStringLiteral("Probe reply delay, ms."), QStringLiteral("ms"));
    const QCommandLineOption drift(QStringLiteral("drift-db"),
                                   QStringLiteral("The amplifier's gain drifts by up to this "
                                                  "many dB (hundredths), once round in "
                                                  "--drift-period seconds."),
                                   QStringLiteral("cdB"));
    const QCommandLineOption driftPeriod(QStringLiteral("drift-period"),
                                         QStringLiteral("The drift's period, s (300)."),
                                         QStringLiteral("s"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write every command received, with its arrival "
                                                "time, to this file."),
                                 QStringLiteral("file"));
    parser.addOptions({seed, port, delay, drift, driftPeriod, log});
    parser.addVersionOption();
    QCoreApplication::setApplicationVersion(QStringLiteral(ZUVA_VERSION));
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zuva-stand-sim: unexpected argument %s\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    // A whole number within its range, or the run is refused.
    auto whole = [&](const QCommandLineOption& o, qulonglong max, qulonglong* out) {
        bool ok = false;
        const QString text = parser.value(o);
        const qulonglong v = text.toULongLong(&ok, 10);
        if (!ok || v > max || text.startsWith(QLatin1Char('+'))) {
            std::fprintf(stderr, "zuva-stand-sim: --%s must be a whole number from 0 to %llu\n",
                         qPrintable(o.names().first()), max);
            return false;
        }
        *out = v;
        return true;
    };
    qulonglong portNumber = 0;
    qulonglong seedValue = StandParameters{}.seed;
    qulonglong delayMs = StandParameters{}.probeDelayMs;
    if (!whole(port, 65535, &portNumber)) return 2;
    if (parser.isSet(seed) && !whole(seed, 4294967295ULL, &seedValue)) return 2;
    if (parser.isSet(delay) && !whole(delay, 10000, &delayMs)) return 2;
    qulonglong driftCdb = 0;
    if (parser.isSet(drift) && !whole(drift, 300, &driftCdb)) return 2;
    qulonglong driftPeriodS = qulonglong(StandParameters{}.gainDriftPeriodS);
    if (parser.isSet(driftPeriod) && (!whole(driftPeriod, 86400, &driftPeriodS) || !driftPeriodS))
        return 2;
    if (parser.isSet(log) && !g_log.Open(parser.value(log))) {
        std::fprintf(stderr, "cannot write the log %s\n", qPrintable(parser.value(log)));
        return 2;
    }

    StandParameters params;
    params.seed = unsigned(seedValue);
    params.probeDelayMs = int(delayMs);
    params.gainDriftDb = double(driftCdb) / 100.0;
    params.gainDriftPeriodS = double(driftPeriodS);
    CSimStand stand(params);

    PtyProbe probe(stand, params.probeDelayMs);
    if (!probe.Open()) {
        std::fprintf(stderr, "cannot create a pseudo-terminal\n");
        return 1;
    }

    // Each server takes SCPI lines on its connections and answers them.
    using LineHandler = std::function<QByteArray(const QByteArray& line, bool* drop)>;
    auto serve = [](QTcpServer& server, quint16 port, LineHandler handle) {
        if (!server.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
            return false;
        }
        QObject::connect(&server, &QTcpServer::newConnection, [&server, handle] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto c = std::make_shared<Connection>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [handle, socket, c] {
                    QByteArray& pending = c->pending;
                    pending += socket->readAll();
                    for (qsizetype nl = pending.indexOf('\n'); nl >= 0;
                         nl = pending.indexOf('\n')) {
                        bool drop = false;
                        const QByteArray reply = handle(pending.left(nl), &drop);
                        pending.remove(0, nl + 1);
                        if (drop) {
                            g_log.Write("SIM", "DROPPED");
                            socket->abort();
                            return;
                        }
                        if (!reply.isEmpty()) socket->write(reply);
                    }
                    if (pending.size() > 4096) pending.clear();
                });
            }
        });
        return true;
    };
    QTcpServer server;
    if (!serve(server, quint16(portNumber), [&stand, &probe](const QByteArray& line, bool* drop) {
            return handleLine(stand, probe, line, drop);
        }))
        return 1;
    // The power meter on the coupler: its own resource on any free port.
    QTcpServer meterServer;
    if (!serve(meterServer, 0, [&stand](const QByteArray& line, bool*) {
            g_log.Write("METER", line);
            return stand.Meter()->Handle(line);
        }))
        return 1;

    // The generic SCPI generator on the same amplifier input.
    QTcpServer scpiServer;
    if (!serve(scpiServer, 0, [&stand](const QByteArray& line, bool*) {
            g_log.Write("SCPI", line);
            return stand.ScpiGenerator()->Handle(line);
        }))
        return 1;

    std::printf("generator: TCPIP::127.0.0.1::%u::SOCKET\n", unsigned(server.serverPort()));
    std::printf("probe: %s\n", qPrintable(probe.Path()));
    std::printf("power meter: TCPIP::127.0.0.1::%u::SOCKET\n", unsigned(meterServer.serverPort()));
    std::printf("scpi generator: TCPIP::127.0.0.1::%u::SOCKET\n",
                unsigned(scpiServer.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
