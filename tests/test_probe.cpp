/*
 * Checks the field probe's side of the program: how replies of the probe's byte protocol are
 * decoded, assembled from pieces and matched to their queries, and how the probe page, its timers
 * and its port react to connecting, sending, busy ports and failed writes. The decoding tests push
 * bytes through a simulated port (Line) and read the resulting CDataEP600. The page tests run on
 * AppFixture, with a test clock and a prompter whose answers are set beforehand. A pseudo-terminal
 * probe (PtyProbe) serves queries on its own thread, so the real serial port is exercised end to
 * end. The last tests check FireStopPoint and the amplifier page that uses it.
 */
#include "app/fmain.h"
#include "widgets/onoffswitch.h"
#include "calibration/fautocal.h"
#include "instruments/dataep600.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/simep600.h"
#include "widgets/numberedit.h"
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "widgets/formutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace zuva;

namespace zuva {
// A reading state set by hand before a decoder runs.
struct DataEP600Access {
    // Each accessor returns a reference, so an assignment through it writes the reading's member
    // directly, with no decoder involved.
    static float& Total(CDataEP600& d) { return d.total; }
    static bool& Fresh(CDataEP600& d) { return d.fresh; }
    static float& Battery(CDataEP600& d) { return d.battery; }
    static QString& Serial(CDataEP600& d) { return d.serial; }
};
}  // namespace zuva

namespace {

// Each int is narrowed to char, so values from 0x80 to 0xFF go in as single raw bytes without
// escapes in a string literal.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b) out.append(char(x));
    return out;
}

// Feeds bytes to the decoder as one receive event of a simulated link.
struct Line {
    // Shared, because the port and the test both reach the same simulated probe.
    std::shared_ptr<CSimEP600> probe = std::make_shared<CSimEP600>();
    // Built from probe, so it must stay declared after it: members are initialised in declaration
    // order.
    SimProbePort port{probe};
    CDataEP600 data;
    Line() {
        port.Open();
        // A zero delay lets injected bytes become readable without the test waiting on a timer.
        port.replyDelayMs = 0;
    }
    // A chunk of 0 is passed to the port as given; a chunk of 1 makes it deliver one byte per
    // arrival, which the assembling test relies on.
    ProbeReply Event(const QByteArray& b, int chunk = 0) {
        port.chunkSize = chunk;
        port.Inject(b);
        // The receive event fires when the first piece has arrived.
        while (port.BytesWaiting() == 0) QCoreApplication::processEvents();
        // Only the count seen at the first arrival is passed, so with small chunks the dispatcher
        // itself has to collect the rest of the reply.
        return DispatchProbeReply(data, port, port.BytesWaiting());
    }
};

}  // namespace

// Each case presets total and freshness, then checks the decoded type, total, freshness and text;
// type 0 with empty text means the reply was rejected, and then the preset values must survive.
TEST(ProbeDecoding, RepliesFromTheProbesProtocol) {
    struct Case {
        const char* name;
        QByteArray reply;
        float totalBefore;
        bool freshBefore;
        char type;
        float total;
        bool fresh;
        const char* text;
    };
    // The expectations show that a zero total is decoded and stored but does not mark the reading
    // fresh, while the negative case keeps the preset total and still marks it fresh.
    const Case cases[] = {
        {"T 100.0", bytes({'T', 0x00, 0x00, 0xC8, 0x42}), 0.1f, false, 'T', 10.0f, true, "10.00"},
        {"T negative keeps total", QByteArray("T") + bytes({0x00, 0x00, 0x80, 0xBF}), 0.1f, false,
         'T', 0.1f, true, "0.10"},
        {"T zero", QByteArray("T") + bytes({0, 0, 0, 0}), 0.1f, false, 'T', 0.0f, false, "0.00"},
        // NaN and infinity are no readings: nothing is decoded, nothing turns fresh.
        {"T NaN ignored", QByteArray("T") + bytes({0x00, 0x00, 0xC0, 0x7F}), 7.0f, false, 0, 7.0f,
         false, ""},
        {"T inf ignored", QByteArray("T") + bytes({0x00, 0x00, 0x80, 0x7F}), 0.1f, false, 0, 0.1f,
         false, ""},
        {"A with NaN ignored",
         QByteArray("A") + bytes({0, 0, 0x40, 0x40}) + bytes({0x00, 0x00, 0xC0, 0x7F}) +
             bytes({0, 0, 0, 0}),
         0.1f, false, 0, 0.1f, false, ""},
        {"A 3 4 0", EncodeAxesReply(3, 4, 0), 0.1f, false, 'A', 5.0f, true,
         "X= 3.00   Y= 4.00   Z= 0.00"},
    };
    for (const Case& c : cases) {
        // A new Line per case, so no reading or leftover byte carries from one case into the next.
        Line line;
        DataEP600Access::Total(line.data) = c.totalBefore;
        DataEP600Access::Fresh(line.data) = c.freshBefore;
        const ProbeReply r = line.Event(c.reply);
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_FLOAT_EQ(line.data.GetTotal(), c.total) << c.name;
        EXPECT_EQ(line.data.IsFresh(), c.fresh) << c.name;
        EXPECT_EQ(r.text.toStdString(), c.text) << c.name;
    }
}

// A reading tells when it was asked for: the reply is matched to the oldest
// outstanding query of its type; a reply nobody asked for matches nothing.
TEST(ProbeDecoding, RepliesAreMatchedToTheirQueries) {
    // mid(1) strips the leading type byte, because DecodeTotal takes only the body; decoded with
    // no query sent, the reading has no send time.
    CDataEP600 d;
    const QByteArray t = EncodeTotalReply(5).mid(1);
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), -1) << "unsolicited";
    d.QuerySent('T', 1000);
    d.QuerySent('A', 1100);
    d.QuerySent('T', 1200);
    // With T at 1000, A at 1100 and T at 1200 outstanding, the first total reply takes 1000. The
    // second takes 1200 and drops the A query at 1100 as older than the one just answered, so the
    // later axes reply finds nothing.
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), 1000);
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), 1200) << "the axes query before it can no longer be answered";
    d.DecodeAxes(EncodeAxesReply(1, 2, 2).mid(1));
    EXPECT_EQ(d.QueryMs(), -1);
    // A query never answered is forgotten after its expiry; the reply after
    // it may be the lost one's, late, and matches nothing; the next reply is
    // matched to its own query again, never to the one before it.
    d.QuerySent('T', 10000);
    // One millisecond past the expiry, so the first query has expired by the time the reply is
    // decoded; the expected -1 shows the reply is not given to the second query either.
    d.QuerySent('T', 10000 + CDataEP600::kQueryExpiryMs + 1);
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), -1);
    d.QuerySent('T', 20000);
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), 20000);
    // A reply lost on the line at a slow pace: the same.
    for (qint64 at : {30000, 30400}) d.QuerySent('T', at);
    // These two queries are only 400 ms apart, with no expiry between them, and the reply still
    // matches neither.
    d.DecodeTotal(t);
    EXPECT_EQ(d.QueryMs(), -1) << "the reply after the lost one answers an unknown query";
    d.QuerySent('T', 30800);
    d.DecodeTotal(t);
    // As after the expiry, the query following the unmatched reply gets its own send time back.
    EXPECT_EQ(d.QueryMs(), 30800);
}

// The expected volts are the raw count times 0.0046875: 625 gives 2.9296875 and 460 gives 2.15625,
// and the text rounds them to two decimals with a percentage.
TEST(ProbeDecoding, Battery) {
    Line line;
    ProbeReply r = line.Event(EncodeBatteryReply(625));  // 02 71
    EXPECT_EQ(line.data.GetBattery(), 2.9296875f);
    EXPECT_TRUE(r.batteryOk);
    EXPECT_EQ(line.data.BatteryText(), QStringLiteral("2.93v. (80%)"));
    r = line.Event(EncodeBatteryReply(460));
    EXPECT_EQ(line.data.GetBattery(), 2.15625f);
    EXPECT_FALSE(r.batteryOk);
    EXPECT_EQ(line.data.BatteryText(), QStringLiteral("2.16v. (-5%)"));
    // The working range 2.20 V to 3.10 V, both ends included.
    EXPECT_TRUE(line.Event(EncodeBatteryReply(661)).batteryOk);   // 3.098 V
    // At 0.0046875 V per count, 661 and 662 straddle the 3.10 V end and 470 and 469 the 2.20 V
    // end.
    EXPECT_FALSE(line.Event(EncodeBatteryReply(662)).batteryOk);  // 3.103 V
    EXPECT_TRUE(line.Event(EncodeBatteryReply(470)).batteryOk);   // 2.203 V
    EXPECT_FALSE(line.Event(EncodeBatteryReply(469)).batteryOk);  // 2.198 V
}

// Reset must restore the defaults whatever was set before: total 0.1, battery 3.0, not fresh, an
// empty serial, and a total text of 0.10 with its unit.
TEST(ProbeDecoding, ResetState) {
    CDataEP600 d;
    DataEP600Access::Total(d) = 5;
    DataEP600Access::Battery(d) = 2;
    DataEP600Access::Fresh(d) = true;
    DataEP600Access::Serial(d) = QStringLiteral("x");
    d.Reset();
    EXPECT_FLOAT_EQ(d.GetTotal(), 0.1f);
    EXPECT_FLOAT_EQ(d.GetBattery(), 3.0f);
    EXPECT_FALSE(d.IsFresh());
    EXPECT_TRUE(d.SerialText().isEmpty());
    EXPECT_EQ(d.TotalText(), QStringLiteral("0.10 в/м."));
}

TEST(ProbeDecoding, PiecesAreAssembledAndIncompleteBodiesDiscarded) {
    Line line;
    // One byte per receive event, as at 9600 baud.
    ProbeReply r = line.Event(bytes({'T', 0x00, 0x00, 0xC8, 0x42}), 1);
    EXPECT_EQ(r.type, 'T');
    EXPECT_FLOAT_EQ(line.data.GetTotal(), 10.0f);

    // A lone type byte with nothing after it: consumed, readings untouched.
    line.data.ClearFresh();
    // The lone type byte is dispatched as a whole reply; type 0 and the unchanged total show it
    // was dropped rather than kept for a later body.
    r = line.Event(QByteArray("T"));
    EXPECT_EQ(r.type, 0);
    EXPECT_FLOAT_EQ(line.data.GetTotal(), 10.0f);
    EXPECT_FALSE(line.data.IsFresh());
    // A short body is not decoded either.
    r = line.Event(bytes({'A', 0, 0, 0x40, 0x40, 1}));
    EXPECT_EQ(r.type, 0);
    EXPECT_FLOAT_EQ(line.data.GetX(), 0.0f);
    // No byte of the short reply is left on the port to be read as the start of the next one.
    EXPECT_EQ(line.port.BytesWaiting(), 0);
}

TEST(ProbeDecoding, GarbageNeverCorruptsTheReadings) {
    Line line;
    // Axes 1, 2, 2 give the total 3, the square root of 1 + 4 + 4, which every junk reply must
    // leave in place.
    line.Event(EncodeAxesReply(1, 2, 2));
    ASSERT_FLOAT_EQ(line.data.GetTotal(), 3.0f);
    // The junk is an unknown type byte, a stray byte in front of an otherwise valid total reply,
    // 300 zeros and a lone letter; the stray-byte case expects the valid reply behind it to be
    // discarded too.
    for (const QByteArray& junk :
         {bytes({'Q', 1, 2, 3, 4, 5}), bytes({0xFF, 'T', 0, 0, 0xC8, 0x42}),
          QByteArray(300, '\x00'), bytes({'x'})}) {
        const ProbeReply r = line.Event(junk);
        EXPECT_EQ(r.type, 0);
        EXPECT_FLOAT_EQ(line.data.GetTotal(), 3.0f);
        EXPECT_EQ(line.port.BytesWaiting(), 0);
    }
    // An over-long serial reply is cut; the next reply decodes normally.
    ProbeReply r = line.Event(QByteArray("s") + QByteArray(500, 'N'));
    EXPECT_EQ(r.type, 's');
    EXPECT_EQ(line.data.SerialText().size(), CDataEP600::kMaxSerial);
    r = line.Event(EncodeTotalReply(4.0f));
    EXPECT_EQ(r.type, 'T');
    EXPECT_FLOAT_EQ(line.data.GetTotal(), 4.0f);
}

// The expectations match rounding to the second argument's count of significant digits, then
// printing the third argument's decimals: 123.456 to four digits is 123.5, printed as 123.50, and
// 3.14159 to five is 3.1416, printed as 3.14.
TEST(ProbeDecoding, NumberTexts) {
    EXPECT_EQ(FixedText(12.3456, 4, 2), QStringLiteral("12.35"));
    EXPECT_EQ(FixedText(123.456, 4, 2), QStringLiteral("123.50"));
    EXPECT_EQ(FixedText(0, 4, 2), QStringLiteral("0.00"));
    EXPECT_EQ(FixedText(3.14159, 5, 2), QStringLiteral("3.14"));
}

class ProbePage : public AppFixture {
protected:
    void Connect() {
        pages::Probe::SwitchOn(true);
        ASSERT_TRUE(fmFieldProbe->PortOpen());
        // Sleeps recorded while connecting are cleared, so later checks of the clock see only what
        // the test's own sends cause.
        testenv::Clock().sleeps.clear();
    }
    // Lets the simulated reply arrive and be read (however loaded the machine).
    void Settle() {
        // The short waits before and after let the reply start to arrive and its handlers run; the
        // middle wait ends once the simulated port is idle, or fails after five seconds.
        QTest::qWait(10);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !simPort || !simPort->Busy(); }, 5000))
            << "the simulated reply never arrived";
        QTest::qWait(5);
    }
};

TEST_F(ProbePage, TheLogPanesKeepTheirNewestLines) {
    // A long run writes thousands of lines; the panes keep the newest ones.
    for (int i = 0; i < 3 * kLogPaneLines; ++i) {
        Generator().Log(QStringLiteral("ATT %1").arg(i));
        ProbeReply reply;
        reply.type = 'A';
        reply.text = QStringLiteral("X=%1").arg(i);
        emit fmFieldProbe->Probe.replyDecoded(reply, QString());
    }
    for (const QString& log : {pages::GeneratorLog(), pages::ProbeLog()}) {
        const QStringList lines = log.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), kLogPaneLines);
        EXPECT_TRUE(lines.last().endsWith(QString::number(3 * kLogPaneLines - 1)))
            << lines.last().toStdString();
    }
}

// Connecting makes the serial field read-only and starts the info timers, with the battery timer
// at 30 s; switching off reverses all three.
TEST_F(ProbePage, ConnectAndDisconnect) {
    EXPECT_FALSE(fmFieldProbe->PortOpen());
    Connect();
    EXPECT_TRUE(pages::Probe::SerialReadOnly());
    EXPECT_TRUE(fmFieldProbe->InfoTimersActive());
    EXPECT_EQ(fmFieldProbe->timerBat->interval(), 30000);
    EXPECT_TRUE(fmFieldProbe->timerBat->isActive());
    pages::Probe::SwitchOn(false);
    EXPECT_FALSE(fmFieldProbe->PortOpen());
    EXPECT_FALSE(pages::Probe::SerialReadOnly());
    EXPECT_FALSE(fmFieldProbe->timerBat->isActive());
}

TEST_F(ProbePage, BusyPortTurnsTheSwitchBack) {
    simPort->refuseOpen = true;
    // The answer is queued before the switch is turned, because the message comes up while the
    // port refuses; exactly one message, with only an OK button, is expected.
    testenv::Prompter().Answer(MsgOk);
    pages::Probe::SwitchOn(true);
    EXPECT_FALSE(pages::Probe::IsOn());
    ASSERT_EQ(testenv::Prompter().shown.size(), 1);
    EXPECT_EQ(testenv::Prompter().shown[0].text, QStringLiteral("Порт занят!"));
    EXPECT_EQ(testenv::Prompter().shown[0].buttons, MsgOk);
}

// With no port open, a send must go nowhere, turn the info timers off and never wait on the clock.
TEST_F(ProbePage, QueriesWhileDisconnectedAreDropped) {
    testenv::Clock().sleeps.clear();
    fmFieldProbe->SetInfoTimersActive(true);
    fmFieldProbe->SendCommand(QStringLiteral("#00?T*"));
    EXPECT_TRUE(simProbe->received.isEmpty());
    EXPECT_FALSE(fmFieldProbe->InfoTimersActive());
    EXPECT_TRUE(testenv::Clock().sleeps.isEmpty());
}

TEST_F(ProbePage, ManualAndAutomaticSending) {
    Connect();
    pages::Probe::SetCommandIndex(2);  // #00?T*
    fmFieldProbe->btSendClick();
    EXPECT_EQ(simProbe->received, QList<QByteArray>{"#00?T*"});
    EXPECT_TRUE(testenv::Clock().sleeps.isEmpty());  // nothing waits after a query
    Settle();
    // The simulated probe's total of 2.00 must appear on the probe page, in the probe log, on the
    // calibration page and in the status bar, each in its own wording.
    EXPECT_EQ(pages::Probe::TotalShown(), QStringLiteral("Общая 2.00(в/м)"));
    EXPECT_TRUE(pages::ProbeLog().contains(QStringLiteral("Общая=2.00 в/м.")));
    EXPECT_EQ(pages::AutoCal::FieldShown(), QStringLiteral("2.00 в/м."));
    EXPECT_EQ(pages::Shell::StatusText(), QStringLiteral("Общая 2.00(в/м)"));

    // Auto send: each tick stops the timer, sends and starts it again. A
    // query that would follow the last one sooner than 200 ms waits out the
    // rest first.
    pages::Probe::SetPeriodIndex(0);
    EXPECT_EQ(fmFieldProbe->timerFieldProbe->interval(), 200);
    pages::Probe::ClickAutoSend();
    EXPECT_TRUE(fmFieldProbe->timerFieldProbe->isActive());
    // 150 ms after the last query, so the tick sleeps the remaining 50 ms of the 200 ms gap before
    // it sends.
    testenv::Clock().Advance(150);
    fmFieldProbe->timerFieldProbeTimer();
    EXPECT_TRUE(fmFieldProbe->timerFieldProbe->isActive());
    EXPECT_EQ(testenv::Clock().sleeps, QList<int>{50});
    // 300 ms later the gap has already passed, so the sleep list stays at the single 50.
    testenv::Clock().Advance(300);
    fmFieldProbe->timerFieldProbeTimer();
    EXPECT_EQ(testenv::Clock().sleeps, QList<int>{50});
    pages::Probe::ClickAutoSend();
    EXPECT_FALSE(fmFieldProbe->timerFieldProbe->isActive());
}

TEST_F(ProbePage, AxisChoiceOfTheCalibrationDecidesThePollQuery) {
    Connect();
    // The polling timer sends a total query while the calibration page keeps its default axis, and
    // an axes query once axis index 2 is chosen.
    fmFieldProbe->Probe.StartTotalPolling(500);
    EXPECT_TRUE(fmFieldProbe->timerTotal->isActive());
    EXPECT_EQ(fmFieldProbe->timerTotal->interval(), 500);
    fmFieldProbe->timerTotalTimer();
    pages::AutoCal::SetAxis(2);  // Y
    fmFieldProbe->timerTotalTimer();
    EXPECT_EQ(simProbe->received, (QList<QByteArray>{"#00?T*", "#00?A*"}));
    simProbe->constantField = {1.0, 2.5, 0.5};
    Settle();
    // The axes reply puts the selected axis on the calibration page.
    EXPECT_EQ(pages::AutoCal::FieldShown(), QStringLiteral("1.60 в/м."));
    // Stopped by hand, since nothing else in the test ends the polling started above.
    fmFieldProbe->timerTotal->stop();
}

TEST_F(ProbePage, DisplaysOfBatteryAndSerial) {
    Connect();
    // A count of 460 (2.16 V) is below the working range, so the display turns red and the
    // prompter counts one beep; 625 (2.93 V) clears the red.
    simProbe->batteryRaw = 460;
    fmFieldProbe->timerBatTimer();
    Settle();
    EXPECT_EQ(pages::Probe::BatteryShown(), QStringLiteral("2.16v. (-5%)"));
    EXPECT_TRUE(pages::Probe::BatteryRed());
    EXPECT_EQ(testenv::Prompter().beeps, 1);
    simProbe->batteryRaw = 625;
    fmFieldProbe->timerBatTimer();
    Settle();
    EXPECT_FALSE(pages::Probe::BatteryRed());
    EXPECT_TRUE(pages::ProbeLog().contains(QStringLiteral("АБ=2.93v. (80%)")));

    fmFieldProbe->timerSirealTimer();
    Settle();
    EXPECT_EQ(pages::Probe::SerialShown(), QStringLiteral("EP600SIM01"));
    EXPECT_TRUE(pages::ProbeLog().contains(QStringLiteral("SN=EP600SIM01")));
}

// The serial query count outlives the connection: three ticks, a reconnect and four more ticks
// send only five queries in all. After that the timer stops and stays off on a new connection. The
// count is reset at both ends, so other tests start from zero.
TEST_F(ProbePage, SerialNumberIsAskedFiveTimesPerRun) {
    TfmFieldProbe::ResetSerialQueryCount();
    Connect();
    EXPECT_TRUE(fmFieldProbe->timerSireal->isActive());
    EXPECT_EQ(fmFieldProbe->timerSireal->interval(), 10000);
    for (int i = 0; i < 3; ++i) fmFieldProbe->timerSirealTimer();
    pages::Probe::SwitchOn(false);
    Connect();  // the count carries over
    for (int i = 0; i < 4; ++i) fmFieldProbe->timerSirealTimer();
    EXPECT_EQ(simProbe->received.count("#00?s*"), 5);
    EXPECT_FALSE(fmFieldProbe->timerSireal->isActive());
    pages::Probe::SwitchOn(false);
    Connect();
    EXPECT_FALSE(fmFieldProbe->timerSireal->isActive());
    TfmFieldProbe::ResetSerialQueryCount();
}

TEST_F(ProbePage, AWriteErrorTurnsTheSwitchOff) {
    Connect();
    // A failing write closes the port and turns the page switch off.
    simPort->failWrites = true;
    fmFieldProbe->SendCommand(QStringLiteral("#00?T*"));
    EXPECT_FALSE(pages::Probe::IsOn());
    EXPECT_FALSE(fmFieldProbe->PortOpen());
}

TEST_F(ProbePage, PortSetUpShowsThePortName) {
    // The setup dialog is replaced by a callback; returning true accepts the port it writes, and
    // false cancels and must leave the shown port as it was.
    fmFieldProbe->SetSetupDialog([](SerialSettings& s) {
        s.port = QStringLiteral("/dev/ttyUSB3");
        return true;
    });
    fmFieldProbe->sbSetCOMClick();
    EXPECT_EQ(pages::Probe::PortShown(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(fmFieldProbe->ComPort->PortName(), QStringLiteral("/dev/ttyUSB3"));
    fmFieldProbe->SetSetupDialog([](SerialSettings&) { return false; });  // cancelled
    fmFieldProbe->sbSetCOMClick();
    EXPECT_EQ(pages::Probe::PortShown(), QStringLiteral("/dev/ttyUSB3"));
}

namespace {

// The simulated probe on the far end of a pseudo-terminal.
class PtyProbe {
public:
    // Grants and unlocks the slave so the program can open it by path, then puts the master in raw
    // mode so bytes pass unchanged, with no echo or line editing.
    PtyProbe() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
        // ptsname names the slave device, the path handed to the program's port setup.
        path = QString::fromLatin1(::ptsname(master_));
        // The serving thread starts last, once master_ and path are ready.
        thread_ = std::thread([this] { Serve(); });
    }
    ~PtyProbe() {
        // Stop joins the thread before the descriptor is closed, so Serve never reads from a
        // closed master.
        Stop();
        ::close(master_);
    }
    // Ends the probe's thread (its record of queries may be read then).
    void Stop() {
        // Atomic because Serve reads it on its own thread; the 20 ms poll timeout bounds how long
        // the join waits.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Bytes on the line from the probe, unasked.
    void Inject(const QByteArray& bytes) {
        (void)::write(master_, bytes.constData(), bytes.size());
    }
    QString path;
    // Used by Serve's thread; its record is read only after Stop.
    CSimEP600 probe;

private:
    void Serve() {
        QByteArray pending;
        char buf[64];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // Timeouts and errors just loop back to check stop_.
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            pending.append(buf, n);
            // Queries end with '*': each complete one is handed to the simulator and removed,
            // while an unfinished tail stays in pending for the next read.
            for (qsizetype end = pending.indexOf('*'); end >= 0; end = pending.indexOf('*')) {
                const QByteArray reply = probe.Handle(pending.left(end + 1));
                pending.remove(0, end + 1);
                // One byte at a time, as a slow line delivers it.
                for (char c : reply) {
                    (void)::write(master_, &c, 1);
                    ::usleep(2000);
                }
            }
        }
    }
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

class ProbeOverPty : public ProbePage {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so it is in force throughout the fixture's set-up.
        realSerialPort_ = true;
        ProbePage::SetUp();
    }
};

TEST_F(ProbeOverPty, ReadsEverythingThroughTheRealSerialPort) {
    PtyProbe pty;
    // Axes 3, 4 and 12 give the total 13, the square root of 9 + 16 + 144 = 169.
    pty.probe.constantField = {3.0, 4.0, 12.0};
    fmFieldProbe->SetSetupDialog([&](SerialSettings& s) {
        s.port = pty.path;
        return true;
    });
    fmFieldProbe->sbSetCOMClick();
    pages::Probe::SwitchOn(true);
    ASSERT_TRUE(fmFieldProbe->PortOpen()) << fmFieldProbe->ComPort->ErrorString().toStdString();

    // Sends a query, then polls done() every 5 ms for up to 200 rounds, about a second; the result
    // is done() checked once more after the loop.
    auto ask = [&](const char* query, const std::function<bool()>& done) {
        fmFieldProbe->SendCommand(QString::fromLatin1(query));
        for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(5);
        return done();
    };
    EXPECT_TRUE(ask("#00?T*", [] { return fmFieldProbe->DataEP600.IsFresh(); }));
    EXPECT_FLOAT_EQ(fmFieldProbe->DataEP600.GetTotal(), 13.0f);
    // Freshness is cleared so the axes query's wait cannot end on the flag the total reply left.
    fmFieldProbe->DataEP600.ClearFresh();
    EXPECT_TRUE(ask("#00?A*", [] { return fmFieldProbe->DataEP600.IsFresh(); }));
    EXPECT_FLOAT_EQ(fmFieldProbe->DataEP600.GetZ(), 12.0f);
    // The battery display's initial text stands for the not-yet-answered state.
    EXPECT_TRUE(
        ask("#00?b*", [] { return pages::Probe::BatteryShown() != QStringLiteral("- В."); }));
    EXPECT_EQ(pages::Probe::BatteryShown(), QStringLiteral("2.93v. (80%)"));
    EXPECT_TRUE(
        ask("#00?s*", [] { return pages::Probe::SerialShown() == QStringLiteral("EP600SIM01"); }));
    pages::Probe::SwitchOn(false);
}

TEST(StopPoints, FireInOrderOnceEach) {
    // The value is in thousandths of the points' units, so 1,200,000 passes point 800. One point
    // fires per call, the first armed one reached, and it is disarmed; points 3000 and 4200 are
    // unarmed and never fire.
    QList<StopPoint> points{{800, true}, {1000, true}, {3000, false}, {4200, false}};
    EXPECT_EQ(FireStopPoint(points, false, 700000), 0);
    EXPECT_EQ(FireStopPoint(points, false, 1200000), 1);  // 800 fires at 1200
    EXPECT_FALSE(points[0].armed);
    EXPECT_TRUE(points[1].armed);
    EXPECT_EQ(FireStopPoint(points, false, 1300000), 1);  // 1000 at the next row
    EXPECT_EQ(FireStopPoint(points, false, 9000000), 0);  // unarmed never fire

    QList<StopPoint> low{{50, true}};
    EXPECT_EQ(FireStopPoint(low, true, 80000), 2);  // below the first row: at once
    // A value equal to the point already counts as reached.
    QList<StopPoint> exact{{80, true}};
    EXPECT_EQ(FireStopPoint(exact, false, 80000), 1);  // "at most"
}

class AmplifierPage : public AppFixture {};

TEST_F(AmplifierPage, CheckStopPointDisarmsAndArmingIsNotStored) {
    // Points 1 and 2 are armed: 700000 fires nothing, and 1200000 fires one and disarms point 1.
    // With a timed pause of 0 s set, the next check returns 2 and the one after it 0. No stored
    // setting path starts with cbPoint, so arming is never saved.
    pages::Amplifier::SetStopPoint(1, true);
    pages::Amplifier::SetStopPoint(2, true);
    EXPECT_EQ(fmAmplifire->CheckStopPoint(700000), 0);
    EXPECT_EQ(fmAmplifire->CheckStopPoint(1200000), 1);
    EXPECT_FALSE(pages::Amplifier::StopPointArmed(1));
    pages::Amplifier::SetTimedPause(true, 0);
    EXPECT_EQ(fmAmplifire->CheckStopPoint(1200000), 2);
    EXPECT_EQ(fmAmplifire->GetPauseSeconds(), 0);
    EXPECT_EQ(fmAmplifire->CheckStopPoint(1200000), 0);
    for (const QString& path : fmAmplifire->Storage()->Paths())
        EXPECT_FALSE(path.startsWith(QStringLiteral("cbPoint"))) << path.toStdString();
}

// A reply that arrives while the next query is being written (the port
// announces it from inside its write) must neither run the receive handler
// in the middle of the write nor flush the query away.
TEST_F(ProbeOverPty, AQueryReachesTheProbeWhenAReplyArrivesDuringItsWrite) {
    PtyProbe pty;
    fmFieldProbe->SetSetupDialog([&](SerialSettings& s) {
        s.port = pty.path;
        return true;
    });
    fmFieldProbe->sbSetCOMClick();
    pages::Probe::SwitchOn(true);
    ASSERT_TRUE(fmFieldProbe->PortOpen());
    // Each round puts a total reply on the line and waits 20 ms, so it sits unread in the
    // terminal's buffer, then sends a serial query; five rounds must leave five serial queries at
    // the probe.
    for (int i = 0; i < 5; ++i) {
        pty.Inject(EncodeTotalReply(2.0f + i));
        ::usleep(20000);  // on the line, not yet seen by the program
        fmFieldProbe->SendCommand(QStringLiteral("#00?s*"));
    }
    QTest::qWait(300);
    // The serving thread is joined before its record is counted.
    pty.Stop();
    EXPECT_EQ(pty.probe.received.count("#00?s*"), 5);
    pages::Probe::SwitchOn(false);
}

// "Auto send" repeats with its own period: bytes arriving on a noisy line
// must not keep pushing the next query away.
TEST_F(ProbePage, AutoSendKeepsItsPeriodOnANoisyLine) {
    // With real timers, the noise timer injects two bytes every 50 ms for 1.5 s while auto send
    // runs at 200 ms with the battery query.
    SetClock(nullptr);  // real timers, real waits
    pages::Probe::SwitchOn(true);
    pages::Probe::SetPeriodIndex(0);   // 200 ms
    pages::Probe::SetCommandIndex(1);  // battery
    simProbe->received.clear();
    QTimer noise;
    noise.setInterval(50);
    QObject::connect(&noise, &QTimer::timeout, [this] { simPort->Inject("xx"); });
    noise.start();
    pages::Probe::SetAutoSend(true);
    fmFieldProbe->cbAutoSendClick();
    QTest::qWait(1500);
    noise.stop();
    pages::Probe::SetAutoSend(false);
    fmFieldProbe->cbAutoSendClick();
    // One query every 200 ms plus the 200 ms wait after it.
    EXPECT_GE(simProbe->received.count("#00?b*"), 2);
}

// A port path that does not exist fails to open. The prompter shows the same busy-port message,
// and the app log, read as CP1251, must hold a line naming the path and ending with a reason, not
// with the bare separator.
TEST_F(ProbeOverPty, AMissingPortIsLoggedWithItsRealReason) {
    fmFieldProbe->SetSetupDialog([](SerialSettings& s) {
        s.port = QStringLiteral("/dev/zuva-no-such-port");
        return true;
    });
    fmFieldProbe->sbSetCOMClick();
    testenv::Prompter().Answer(MsgOk);
    pages::Probe::SwitchOn(true);
    EXPECT_FALSE(fmFieldProbe->PortOpen());
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_EQ(testenv::Prompter().shown.last().text, QStringLiteral("Порт занят!"));
    QFile log(appLog->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = FromCp1251(log.readAll());
    const qsizetype at = text.lastIndexOf(QStringLiteral("Порт датчика поля не открыт"));
    ASSERT_GE(at, 0);
    // The line runs from the last matching entry up to the next newline, trimmed.
    const QString line = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at).trimmed();
    EXPECT_TRUE(line.contains(QStringLiteral("/dev/zuva-no-such-port"))) << line.toStdString();
    EXPECT_FALSE(line.endsWith(QStringLiteral(": "))) << "the reason is there";
}
