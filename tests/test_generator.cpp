/*
 * Unit, driver and page tests for the VKG signal generator. They run against CSimVkg instances, a
 * loopback TCP peer, and a pseudo-terminal placed under a temporary sysfs tree. The free functions
 * that map levels, attenuator codes and dBm are checked first. Next come CGeneratorVKG's clamping
 * and step table on an unconnected CGeneratorLink, then the exact command lines the driver sends
 * over a connected link. CVisaSession is exercised on each transport on its own. The GeneratorPage
 * fixture registers the simulated resource before the application starts, so every button on the
 * generator page talks to the same recorder that each test inspects.
 */
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/radiogroup.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"
#include "instruments/simvkg.h"
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "support/appfixture.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace zuva;

namespace {

// Records every line the program writes to the generator.
struct WriteRecorder {
    // Filled by the observer installed in the constructor; the tests here only check that it stays
    // empty.
    QStringList lines;
    CGeneratorLink& link;
    explicit WriteRecorder(CGeneratorLink& l) : link(l) {
        link.SetWriteObserver([this](const QByteArray& c) { lines << QString::fromLatin1(c); });
    }
    // Removing the observer keeps the link from calling into a recorder that no longer exists,
    // since the lambda captures this.
    ~WriteRecorder() { link.SetWriteObserver(nullptr); }
};

// A simulated generator reachable as "SIM::VKG::INSTR", and a link to it as
// a stand with that resource has.
struct SimGenerator {
    // Held in a shared_ptr because the factory lambda keeps its own copy, so each transport it
    // makes reaches the same generator state the test reads.
    std::shared_ptr<CSimVkg> gen = std::make_shared<CSimVkg>();
    CGeneratorLink link{QStringLiteral("SIM::VKG::INSTR")};
    SimGenerator() {
        // The tests call Connect only after this registration, so the "VKG" name can be found.
        RegisterSimulatedResource(QStringLiteral("VKG"),
                                  [g = gen] { return MakeSimVkgTransport(g); });
    }
    // The session is closed before the name is unregistered, the reverse of the setup order.
    ~SimGenerator() {
        link.CloseSession();
        UnregisterSimulatedResource(QStringLiteral("VKG"));
    }
};

// Builds the expected list in the form the recorders hold: Latin-1 QStrings without line ends.
QStringList linesOf(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l) out << QString::fromLatin1(s);
    return out;
}

}  // namespace

// Checks the level/attenuator-code mapping against its closed form, and the dBm mapping at both
// ends and at one inner point.
TEST(LevelMapping, CodesLevelsAndDbm) {
    EXPECT_EQ(LevelToAttCode(0), 255);
    EXPECT_EQ(LevelToAttCode(127), 1);
    EXPECT_EQ(LevelToAttCode(128), 254);
    EXPECT_EQ(LevelToAttCode(255), 0);
    // Worked: 200 is 0b11001000; rotated left it becomes 0x91 (145), whose 8-bit complement is
    // 110.
    EXPECT_EQ(LevelToAttCode(200), 110);
    EXPECT_EQ(LevelToAttCode(-1), 255);
    EXPECT_EQ(LevelToAttCode(256), 0);
    // The round trip over all 256 levels shows that the two mappings invert each other on 0..255.
    for (int level = 0; level <= 255; ++level) {
        EXPECT_EQ(AttCodeToLevel(LevelToAttCode(level)), level);
        // The complement of the level rotated left by one bit.
        const int rotated = ((level << 1) | (level >> 7)) & 0xFF;
        EXPECT_EQ(LevelToAttCode(level), (~rotated) & 0xFF);
    }
    // Out-of-range codes clamp to the nearest end: below 0 reads as level 255 and above 255 as
    // level 0, matching LevelToAttCode(-1) and (256).
    EXPECT_EQ(AttCodeToLevel(-3), 255);
    EXPECT_EQ(AttCodeToLevel(300), 0);
    // -40..30 dBm spans the 255 levels, 70/255 dB per level, so -2 dBm is (−2+40)·255/70 ≈ 138.4,
    // which gives level 138.
    EXPECT_EQ(DbmToLevel(-40), 0);
    EXPECT_EQ(DbmToLevel(30), 255);
    EXPECT_EQ(DbmToLevel(-2), 138);
}

// No session is opened; only the values CGeneratorVKG stores are read back.
TEST(GeneratorSetting, BoundsAndClamps) {
    CGeneratorLink link;
    CGeneratorVKG g(link);
    // An out-of-range level returns false but is still clamped: 300 becomes 255 (code 0) and -5
    // becomes 0 (code 255).
    EXPECT_FALSE(g.SetLevel(300));
    EXPECT_EQ(g.GetAttCode(), 0);
    EXPECT_FALSE(g.SetLevel(-5));
    EXPECT_EQ(g.GetAttCode(), 255);
    EXPECT_TRUE(g.SetLevel(17));
    EXPECT_EQ(g.GetLevel(), 17);
    // Power is clamped to at most 10 dBm; -60 is kept as given.
    g.SetPower(25);
    EXPECT_EQ(g.GetPower(), 10);
    g.SetPower(-60);
    EXPECT_EQ(g.GetPower(), -60);
    // Frequencies are in kHz. 25000 is refused and the stored frequency reads 30000.
    EXPECT_FALSE(g.SetFrequency(25000));
    EXPECT_EQ(g.GetFrequency(), 30000);
    EXPECT_TRUE(g.SetFrequency(80000));
    // A minimum above the maximum and a maximum below the minimum both leave the range at
    // 30000..6000000.
    g.SetMinFrequency(6000000);
    g.SetMaxFrequency(30000);
    EXPECT_EQ(g.GetMinFrequency(), 30000);
    EXPECT_EQ(g.GetMaxFrequency(), 6000000);
    // Once narrowed to 80000..200000, a value one kHz outside either end is refused.
    g.SetMinFrequency(80000);
    g.SetMaxFrequency(200000);
    EXPECT_FALSE(g.SetFrequency(79999));
    EXPECT_FALSE(g.SetFrequency(200001));
    // The power ceiling limits the level range: -2 dBm maps to level 138, as in DbmToLevel.
    g.SetMaxPower(-2);
    EXPECT_EQ(g.GetMaxLevel(), 138);
    EXPECT_EQ(g.GetMinLevel(), 0);
}

// NextLevel turns a deviation d in dB into a level step by bands: over 10 gives +40, over 5 gives
// +10, over 3 gives +2, and over 0.25 gives +1. Within ±0.25 it gives 0; below -0.25 it gives -1,
// below -3 gives -2, and below -5 gives -10. Each boundary value takes the smaller step, as the
// pairs 10.0/10.01 and -5.0/-5.01 show.
TEST(GeneratorSetting, RegulationSteps) {
    struct Case {
        float d;
        int step;
    };
    const Case cases[] = {{10.01f, 40}, {10.0f, 10}, {5.01f, 10},  {5.0f, 2},   {3.01f, 2},
                          {3.0f, 1},    {0.26f, 1},  {0.25f, 0},   {0.0f, 0},   {-0.25f, 0},
                          {-0.26f, -1}, {-3.0f, -1}, {-3.01f, -2}, {-5.0f, -2}, {-5.01f, -10}};
    CGeneratorLink link;
    CGeneratorVKG g(link);
    g.SetLevel(100);
    // The streamed d names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(g.NextLevel(c.d), 100 + c.step) << c.d;
    // The result is not limited to 255, so a caller must clamp it itself.
    g.SetLevel(250);
    EXPECT_EQ(g.NextLevel(20), 290);  // not clamped
}

// The exact sequence in attenuator mode: frequency, a fixed -40 dBm base power, output on with a
// read-back, then the attenuator code.
TEST(GeneratorDriver, ApplyInAttenuatorMode) {
    SimGenerator sim;
    ASSERT_EQ(sim.link.Connect(QStringLiteral("123")), 0);
    // Connect's own traffic and recorded sleeps are cleared, so only Apply's lines and pauses are
    // compared.
    sim.gen->received.clear();
    testenv::Clock().sleeps.clear();
    CGeneratorVKG g(sim.link);
    g.SetFrequency(80000);
    g.SetLevel(200);
    g.Apply(GEN_ATT);
    EXPECT_EQ(sim.gen->received, linesOf({"FREQ 80000 KHz", "POW -40", "OUTPut:STATe ON",
                                          "OUTPut:STATe?", "ATT 110"}));
    // Apply pauses once, for 100 ms, as the test clock records.
    EXPECT_EQ(testenv::Clock().sleeps, QList<int>{100});
    EXPECT_TRUE(sim.gen->outputOn);
    EXPECT_EQ(sim.gen->Level(), 200);
    // "FREQ 80000 KHz" is held by the instrument as 80 MHz in Hz.
    EXPECT_EQ(sim.gen->frequencyHz, 80'000'000);

    sim.gen->received.clear();
    g.SetPower(-7);
    // Power mode sends the stored power and no ATT line.
    g.Apply(GEN_POWER);
    EXPECT_EQ(sim.gen->received,
              linesOf({"FREQ 80000 KHz", "POW -7", "OUTPut:STATe ON", "OUTPut:STATe?"}));
    sim.gen->received.clear();
    // Switching off confirms the output state and then lowers the power back to -40 dBm.
    g.OutputOff();
    EXPECT_EQ(sim.gen->received, linesOf({"OUTPut:STATe OFF", "OUTPut:STATe?", "POW -40"}));
    EXPECT_FALSE(sim.gen->outputOn);
}

// ModulationCommands maps a modulation index and an AM depth to newline-ended lines. Index 1 gives
// 1 kHz sine AM at the given depth, with pulse modulation off. Index 10 gives pulse modulation
// whose width is half its period, with AM off.
TEST(GeneratorDriver, ModulationCommandTable) {
    EXPECT_EQ(ModulationCommands(1, 80),
              (QList<QByteArray>{"AM:INT:FUNC:FREQ 1000 HZ\n", "PULM:STAT OFF\n",
                                 "AM:INT:FUNC:SHAP SIN\n", "AM 80\n", "AM:STAT ON\n",
                                 "OUTPut:STATe ON\n"}));
    EXPECT_EQ(ModulationCommands(10, 80),
              (QList<QByteArray>{"PULM:INT:PER 4608\n", "PULM:INT:PWIDth 2304\n", "AM:STAT OFF\n",
                                 "PULM:STAT ON\n"}));
    // Index 7 puts a width of 416 in its second line.
    EXPECT_EQ(ModulationCommands(7, 80).value(1), QByteArray("PULM:INT:PWIDth 416\n"));
    // Indexes 0, 12 and -1 give no lines, so a caller sends nothing for them.
    EXPECT_TRUE(ModulationCommands(0, 80).isEmpty());
    EXPECT_TRUE(ModulationCommands(12, 80).isEmpty());
    EXPECT_TRUE(ModulationCommands(-1, 80).isEmpty());
}

// With no system VISA and a sysfs root that does not exist, a USB serial cannot be found. The link
// must then report -1 without writing anything.
TEST(GeneratorDriver, FailedConnectionSendsNothing) {
    CGeneratorLink link;
    WriteRecorder rec(link);
    QStringList log;
    auto c = QObject::connect(&link, &CGeneratorLink::logLine, [&](const QString& l) { log << l; });
    Visa().useSystemVisa = false;
    Visa().sysfsRoot = QStringLiteral("/nonexistent");
    EXPECT_EQ(link.Connect(QStringLiteral("12345")), -1);
    EXPECT_EQ(link.ConnectStatus(), -1);
    EXPECT_TRUE(rec.lines.isEmpty());
    // Exactly one log line is written: the connection error.
    EXPECT_EQ(log, QStringList{QStringLiteral("Ошибка соединения!")});
    // Commands without a session are lost; a query leaves the buffer as it was.
    CGeneratorVKG(link).OutputOn();
    EXPECT_EQ(link.LastReply(), QByteArray());
    QObject::disconnect(c);
    // Restores the default environment so later tests see the usual VISA settings.
    Visa() = VisaEnvironment{};
}

// Each failure path writes one [ERROR] line naming the resource and a reason. The three resources
// cover a TCP port with no listener, an unregistered SIM name and an unsupported interface.
TEST(GeneratorDriver, AFailedConnectionIsLoggedWithTheResourceAndTheReason) {
    LogClass log;
    QTemporaryDir dir;
    log.SetFileName(dir.filePath(QStringLiteral("log2.txt")));
    // appLog is a global; it points at this local logger only for the loop and is cleared before
    // the logger goes out of scope.
    appLog = &log;
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("TCPIP::127.0.0.1::1::SOCKET"), QStringLiteral("нет соединения")},
        {QStringLiteral("SIM::NOTHERE::INSTR"), QStringLiteral("прибор не найден")},
        {QStringLiteral("GPIB::12::INSTR"), QStringLiteral("неверная строка ресурса")},
    };
    for (const auto& [resource, reason] : cases) {
        CGeneratorLink link(resource);
        // An empty serial is passed because the resource was already given to the constructor.
        EXPECT_EQ(link.Connect(QString()), -1);
    }
    appLog = nullptr;
    QFile f(log.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log file is written in CP1251, so it is decoded before searching.
    const QString text = FromCp1251(f.readAll());
    for (const auto& [resource, reason] : cases)
        EXPECT_TRUE(text.contains(
            QStringLiteral("[ERROR]Генератор не подключен: %1: %2").arg(resource, reason)))
            << text.toStdString();
}

// SerialProblem returns a non-empty reason for serials that cannot go into a USB resource string:
// 20 characters, one containing "::", and one with a newline.
TEST(GeneratorDriver, UnfitSerialNumbersAreRefused) {
    CGeneratorLink link;
    WriteRecorder rec(link);
    const QString bad[] = {QStringLiteral("12345678901234567890"), QStringLiteral("12::INSTR"),
                           QStringLiteral("12\n34"), QStringLiteral("ab%s")};
    for (const QString& serial : bad) {
        QStringList log;
        auto c =
            QObject::connect(&link, &CGeneratorLink::logLine, [&](const QString& l) { log << l; });
        const bool refused = !CGeneratorLink::SerialProblem(serial).isEmpty();
        // Only the refused serials are passed to Connect; "ab%s" passes the check.
        if (serial == QLatin1String("ab%s")) {
            EXPECT_FALSE(refused);  // a percent sign is only data
        } else {
            EXPECT_TRUE(refused) << serial.toStdString();
            EXPECT_EQ(link.Connect(serial), -1);
            // A refusal logs two lines; the second is the generic connection error.
            ASSERT_EQ(log.size(), 2);
            EXPECT_EQ(log[1], QStringLiteral("Ошибка соединения!"));
        }
        QObject::disconnect(c);
    }
    EXPECT_TRUE(rec.lines.isEmpty());
    // 19 digits are accepted, and UsbResource places them between the fixed vendor and product
    // fields and the "::0::INSTR" tail.
    EXPECT_EQ(CGeneratorLink::UsbResource(QStringLiteral("1234567890123456789")),
              QStringLiteral("USB::0x2E88::0x0006::1234567890123456789::0::INSTR"));
}

// A 200-character serial makes the identification reply longer than the link keeps. The reply is
// cut to 63 bytes, and the rest is not handed to the next query.
TEST(GeneratorDriver, RepliesAreBoundedAndDoNotSpillIntoTheNext) {
    SimGenerator sim;
    sim.gen->serial = QString(200, QLatin1Char('S'));
    ASSERT_EQ(sim.link.Connect(QString()), 0);
    const QByteArray idn = sim.link.Query("*IDN?\n");
    EXPECT_EQ(idn.size(), 63);
    EXPECT_TRUE(idn.startsWith("KELVORA,VKG06-SIM,SSS"));
    // "0\n" shows that the next query gets its own answer.
    EXPECT_EQ(sim.link.Query("OUTPut:STATe?\n"), QByteArray("0\n"));
}

namespace {

// A LAN generator on the loopback: a thread that serves one connection with a
// simulated generator.
class LoopbackGenerator {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname reads back into port.
    LoopbackGenerator() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::listen(listen_, 1);
        // The thread starts after listen, so a client may connect as soon as the constructor
        // returns.
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set first so that Serve's 50 ms polls see it and return. The join must finish
    // before the listening socket is closed.
    ~LoopbackGenerator() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    int port = 0;
    QStringList received;  // read after the client has closed
    // Set only after received is copied, so a reader that sees true also sees the final list.
    std::atomic<bool> closed{false};

private:
    // Waits for one client, then splits the incoming bytes into newline-ended lines. Each line
    // goes to a CSimVkg without its newline, and any non-empty reply is written back.
    void Serve() {
        pollfd p{listen_, POLLIN, 0};
        // Polling with a timeout instead of blocking in accept lets the destructor stop a server
        // that never got a client.
        while (!stop_ && ::poll(&p, 1, 50) == 0) {
        }
        if (stop_) return;
        const int fd = ::accept(listen_, nullptr, nullptr);
        CSimVkg gen;
        QByteArray pending;
        char buf[512];
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            // A timeout or a poll error just rechecks stop_.
            if (::poll(&q, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // A read of 0 means the client closed, which ends the service.
            if (n <= 0) break;
            pending.append(buf, n);
            // A read may end mid-line; the remainder stays in pending until its newline arrives.
            for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
                const QByteArray reply = gen.Handle(pending.left(nl));
                pending.remove(0, nl + 1);
                if (!reply.isEmpty()) (void)::write(fd, reply.constData(), size_t(reply.size()));
            }
        }
        ::close(fd);
        received = gen.received;
        closed = true;
    }
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// One TCP session against the loopback server writes and queries. After close, it checks that the
// server received exactly those four lines in order.
TEST(VisaTransports, TcpSocketResource) {
    LoopbackGenerator lan;
    CVisaSession s;
    ASSERT_EQ(s.Open(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(lan.port), 5000), 0);
    s.Write("FREQ 80000 KHz\n");
    EXPECT_EQ(s.Query("FREQ?\n"), QByteArray("80000000\n"));
    s.Write("OUTPut:STATe ON\n");
    EXPECT_EQ(s.Query("OUTPut:STATe?\n"), QByteArray("1\n"));
    s.Close();
    // The server thread sees the close on its own schedule; the wait is bounded at about one
    // second.
    for (int i = 0; i < 100 && !lan.closed; ++i) QTest::qWait(10);
    ASSERT_TRUE(lan.closed);
    EXPECT_EQ(lan.received,
              linesOf({"FREQ 80000 KHz", "FREQ?", "OUTPut:STATe ON", "OUTPut:STATe?"}));

    // Nobody listening: a connection error, not a crash.
    CVisaSession none;
    // Port 1 has no listener, "notaport" is not a number, and GPIB is not a supported transport.
    // Each returns a non-zero error and leaves the session closed.
    EXPECT_NE(none.Open(QStringLiteral("TCPIP::127.0.0.1::1::SOCKET"), 1000), 0);
    EXPECT_NE(none.Open(QStringLiteral("TCPIP::127.0.0.1::notaport::SOCKET"), 1000), 0);
    EXPECT_NE(none.Open(QStringLiteral("GPIB::12::INSTR"), 1000), 0);
    EXPECT_FALSE(none.IsOpen());
}

TEST(VisaTransports, AFloodOfReplyIsDroppedAndTheNextReplyStaysInStep) {
    // A peer that answers its first query with 8 MB and no line end until
    // the very last byte, and its second with "1".
    const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(listenFd, 1);
    // awaitLine reads until one chunk contains a newline, so each call consumes one query.
    std::thread peer([listenFd] {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        char buf[256];
        auto awaitLine = [&] {
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                if (memchr(buf, '\n', size_t(n))) return;
        };
        awaitLine();
        // The 8 MiB is written in a loop because write may accept only part of the buffer at a
        // time.
        const QByteArray flood(8 * 1024 * 1024, 'x');
        for (qsizetype sent = 0; sent < flood.size();) {
            const ssize_t n = ::write(fd, flood.constData() + sent, size_t(flood.size() - sent));
            if (n <= 0) break;
            sent += n;
        }
        (void)::write(fd, "\n", 1);
        awaitLine();
        (void)::write(fd, "1\n", 2);
        // Returns when read gives 0, that is, when the client closes.
        awaitLine();  // until the client closes
        ::close(fd);
    });
    CVisaSession s;
    ASSERT_EQ(
        s.Open(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(ntohs(addr.sin_port)), 5000), 0);
    bool answered = false;
    // The oversized line is dropped and only its terminating newline is returned. answered is
    // still true because data did arrive.
    EXPECT_EQ(s.Query("*IDN?\n", &answered), QByteArray("\n"));
    EXPECT_TRUE(answered) << "a flood is an answer, not a lost link";
    // The second reply is "1\n", so none of the flood is left to be read as the next answer.
    EXPECT_EQ(s.Query("OUTPut:STATe?\n", &answered), QByteArray("1\n"));
    s.Close();
    peer.join();
    ::close(listenFd);
}

TEST(VisaTransports, UsbTmcDeviceFoundThroughSysfs) {
    // A fake sysfs and /dev: two usbtmc nodes, only the second is ours; its
    // device node is a pseudo-terminal played by the test.
    QTemporaryDir root;
    const QString sys = root.filePath(QStringLiteral("sys"));
    const QString dev = root.filePath(QStringLiteral("dev"));
    QDir().mkpath(dev);
    // Lays out devices/<usbPath> with idVendor, idProduct and serial files, plus an interface
    // directory 1-1:1.0 under it. It also makes class/usbmisc/<node>/device a symlink to that
    // interface, following the sysfs layout.
    auto makeDevice = [&](const char* node, const char* usbPath, const char* vid, const char* pid,
                          const char* serial) {
        const QString usbDev = sys + QStringLiteral("/devices/") + QString::fromLatin1(usbPath);
        const QString iface = usbDev + QStringLiteral("/1-1:1.0");
        QDir().mkpath(iface);
        auto write = [](const QString& path, const char* text) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text);
            f.write("\n");
        };
        write(usbDev + QStringLiteral("/idVendor"), vid);
        write(usbDev + QStringLiteral("/idProduct"), pid);
        write(usbDev + QStringLiteral("/serial"), serial);
        const QString cls = sys + QStringLiteral("/class/usbmisc/") + QString::fromLatin1(node);
        QDir().mkpath(cls);
        QFile::link(iface, cls + QStringLiteral("/device"));
    };
    // Only usbtmc1 has vendor 2e88, product 0006 and serial SN42; usbtmc0 must be passed over.
    makeDevice("usbtmc0", "usb1/1-2", "0957", "1234", "OTHER");
    makeDevice("usbtmc1", "usb1/1-1", "2e88", "0006", "SN42");

    // The pseudo-terminal's slave is linked as dev/usbtmc1, so the session's writes and reads
    // reach the master end held by the test.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_TRUE(
        QFile::link(QString::fromLatin1(::ptsname(master)), dev + QStringLiteral("/usbtmc1")));

    // Points the lookup at the temporary tree and turns off the system VISA; the environment is
    // reset at the end.
    Visa().sysfsRoot = sys;
    Visa().devRoot = dev;
    Visa().useSystemVisa = false;

    CVisaSession s;
    // A serial with no matching node gives kVisaErrorResourceNotFound.
    EXPECT_EQ(s.Open(QStringLiteral("USB::0x2E88::0x0006::NOPE::0::INSTR"), 5000),
              kVisaErrorResourceNotFound);
    ASSERT_EQ(s.Open(CGeneratorLink::UsbResource(QStringLiteral("SN42")), 5000), 0);
    // A second session on the same instrument is refused (exclusive lock).
    CVisaSession second;
    EXPECT_EQ(second.Open(CGeneratorLink::UsbResource(QStringLiteral("SN42")), 5000),
              kVisaErrorLocked);

    (void)::write(master, "1\n", 2);  // the instrument's answer, queued before the query
    // The reply was written before the query, so Query finds it waiting.
    EXPECT_EQ(s.Query("OUTPut:STATe?\n"), QByteArray("1\n"));
    char buf[64] = {};
    // A short wait before reading back, from the master, what the session wrote to the device
    // node.
    QTest::qWait(20);
    const ssize_t n = ::read(master, buf, sizeof buf - 1);
    EXPECT_EQ(QByteArray(buf, int(qMax<ssize_t>(n, 0))), QByteArray("OUTPut:STATe?\n"));
    s.Close();
    ::close(master);
    Visa() = VisaEnvironment{};
}

// Installs a SimGenerator before the application starts and switches the generator page on, so
// each test begins connected with an empty command record.
class GeneratorPage : public AppFixture {
protected:
    void SetUp() override {
        sim = std::make_unique<SimGenerator>();
        // Set before AppFixture::SetUp, so the program starts with this resource.
        stand_.generatorResource = sim->link.ResourceOverride();
        AppFixture::SetUp();
        pages::Generator::SwitchOn(true);
        // Cleared after switching on, so the connect traffic is not part of any test's
        // expectations.
        sim->gen->received.clear();
    }
    void TearDown() override {
        // The program is torn down first, while the resource is still registered. Then
        // SimGenerator's destructor closes its link and unregisters the name.
        AppFixture::TearDown();
        sim.reset();
    }
    QStringList& received() { return sim->gen->received; }
    std::unique_ptr<SimGenerator> sim;
};

TEST_F(GeneratorPage, ConnectsAndLogsTheResource) {
    EXPECT_EQ(fmGenerator->connectStatus(), 0);
    EXPECT_TRUE(pages::GeneratorLog().contains(QStringLiteral("Соединение с SIM::VKG::INSTR")));
    pages::Generator::SwitchOn(false);
    // Switching off sends only *RST and leaves connectStatus at -1.
    EXPECT_EQ(received(), linesOf({"*RST"}));
    EXPECT_EQ(fmGenerator->connectStatus(), -1);
    EXPECT_TRUE(pages::GeneratorLog().endsWith(QStringLiteral("Закрыто")));
}

// Compensation is added in dB to the power: -10 + 12 gives POW 2, followed by a POW? read-back
// that is logged as Power: 2.0.
TEST_F(GeneratorPage, CompensationAddsToPowerAndLevel) {
    pages::Generator::SetModulation(1);
    pages::Generator::SetCompensation(true, 12);
    pages::Generator::SetPower(-10);
    fmGenerator->sbPowerdBmClick();
    EXPECT_EQ(received(), linesOf({"POW 2", "POW?"}));
    EXPECT_TRUE(pages::GeneratorLog().endsWith(QStringLiteral("Power: 2.0")));

    // "Включить модуляцию" in power mode: the stored power is 2 dBm ...
    pages::Generator::SetPowerMode(0);
    received().clear();
    fmGenerator->btModulationClick();
    EXPECT_TRUE(received().contains(QStringLiteral("POW 2")));
    EXPECT_TRUE(received().contains(QStringLiteral("AM 80")));
    // ... and from 0 dBm it is clamped to 10.
    pages::Generator::SetPower(0);
    received().clear();
    fmGenerator->btModulationClick();
    // 0 + 12 = 12 exceeds the 10 dBm ceiling, so 10 is sent.
    EXPECT_TRUE(received().contains(QStringLiteral("POW 10")));
}

TEST_F(GeneratorPage, AttenuatorButtonAndEnterKeys) {
    pages::Generator::SetAtt(200);
    fmGenerator->btAttClick();
    // Level 200 goes out as code 110 (see LevelToAttCode), after the -40 dBm base power.
    EXPECT_EQ(received(), linesOf({"POW -40", "ATT 110"}));
    EXPECT_TRUE(pages::GeneratorLog().contains(QStringLiteral("setting ATT to 200")));
    EXPECT_FALSE(sim->gen->outputOn);  // the output state is not touched

    // Enter in the compensation amount sets the attenuator, not the compensation.
    received().clear();
    QTest::keyClick(pages::Generator::CompensationEdit(), Qt::Key_Return);
    EXPECT_EQ(received(), linesOf({"POW -40", "ATT 110"}));
    received().clear();
    // Enter in the frequency editor sets the frequency and reads it back.
    QTest::keyClick(pages::Generator::FrequencyEdit(), Qt::Key_Enter);
    EXPECT_EQ(received(), linesOf({"POW -40", "FREQ 80000 KHz", "FREQ?"}));
}

// The page sends the typed 25.5 MHz even though CGeneratorVKG refuses anything below 30000 kHz.
TEST_F(GeneratorPage, FrequencyBelowTheGeneratorBoundIsSentAsTyped) {
    pages::Generator::SetFrequency(25.5);
    fmGenerator->btFreqSettClick();
    EXPECT_EQ(received(), linesOf({"POW -40", "FREQ 25500 KHz", "FREQ?"}));
    EXPECT_TRUE(pages::GeneratorLog().endsWith(QStringLiteral("Freq: 25500000")));
    // "Выключить модуляцию" uses the setting object, which keeps 30 MHz.
    received().clear();
    fmGenerator->btOFFModulationClick();
    // value(2) is the third line, after the two modulation-off lines.
    EXPECT_EQ(received().value(2), QStringLiteral("FREQ 30000 KHz"));
}

// The power's decimal separator follows the page's locale: a point by default, a comma under the
// Russian locale.
TEST_F(GeneratorPage, FractionalPowerUsesTheUsersSeparator) {
    pages::Generator::SetPower(-10.5);
    fmGenerator->sbPowerdBmClick();
    EXPECT_EQ(received().value(0), QStringLiteral("POW -10.5"));
    fmGenerator->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    received().clear();
    fmGenerator->sbPowerdBmClick();
    EXPECT_EQ(received().value(0), QStringLiteral("POW -10,5"));
}

// Turning modulation off sends AM off and pulse off, then re-applies the power-mode setting, which
// switches the output on.
TEST_F(GeneratorPage, ModulationOffInPowerMode) {
    pages::Generator::SetPowerMode(0);
    pages::Generator::SetPower(-10);
    fmGenerator->btOFFModulationClick();
    EXPECT_EQ(received(), linesOf({"AM:STAT OFF", "PULM:STAT OFF", "FREQ 80000 KHz", "POW -10",
                                   "OUTPut:STATe ON", "OUTPut:STATe?"}));
    EXPECT_TRUE(sim->gen->outputOn);
    EXPECT_TRUE(pages::GeneratorLog().endsWith(QStringLiteral("Modulation OFF")));
    // Index 0 through SetModulation does the same.
    received().clear();
    fmGenerator->SetModulation(0, 80);
    EXPECT_EQ(received().first(), QStringLiteral("AM:STAT OFF"));
}

// Status, information and reset each send their queries in this order; reset ends by lowering the
// power to -40 dBm.
TEST_F(GeneratorPage, StatusInformationAndReset) {
    fmGenerator->btStatClick();
    fmGenerator->btINFOClick();
    fmGenerator->btResetClick();
    EXPECT_EQ(received(), linesOf({"FREQ?", "POW?", "OUTPut:STATe?", "SYSTem:ERRor?", "*IDN?",
                                   "*ESR?", "*RST", "*CLS", "POW -40"}));
    const QString log = pages::GeneratorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Freq=30000000")));
    EXPECT_TRUE(log.contains(QStringLiteral("Out OFF")));
    EXPECT_TRUE(log.contains(QStringLiteral("0,\"No error\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("IDN:KELVORA,VKG06-SIM,SIM0001,1.0")));
}

// Apply(GEN_ATT) switches the output on; closing the main window must send OUTPut:STATe OFF.
TEST_F(GeneratorPage, ClosingTheProgramSwitchesTheOutputOff) {
    CGeneratorVKG g(Generator());
    g.SetLevel(100);
    g.Apply(GEN_ATT);
    ASSERT_TRUE(sim->gen->outputOn);
    CloseMain();
    EXPECT_FALSE(sim->gen->outputOn);
    EXPECT_TRUE(received().contains(QStringLiteral("OUTPut:STATe OFF")));
}

TEST_F(GeneratorPage, TheFrequencyTakesAtMostNineCharacters) {
    QLineEdit* line = pages::Generator::FrequencyEdit()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    pages::Generator::FrequencyEdit()->setFocus();
    line->selectAll();
    // selectAll runs first so the typed text replaces the current value; only nine characters, the
    // point included, are kept.
    QTest::keyClicks(pages::Generator::FrequencyEdit(), QStringLiteral("123.4567890123"));
    QString typed = line->text();
    typed.remove(pages::Generator::FrequencyEdit()->suffix());
    EXPECT_EQ(typed.trimmed(), QStringLiteral("123.45678"));
}
