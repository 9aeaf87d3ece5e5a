// The power meter: its replies, the commands of both shapes on the wire, and
// a meter that answers garbage or nothing; the coupler's and cables'
// correction tables.
#include "app/fpowermeter.h"
#include "instruments/corrections.h"
#include "instruments/generatorvkg.h"
#include "instruments/simstand.h"
#include "instruments/stand.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "instruments/powermeter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace zuva;

// ParseDbm accepts signed, scientific and padded numbers with CR LF or LF. It refuses both signs
// of 9.91E37, text, blank and empty replies, nan, inf, 1e300 and a decimal comma.
TEST(PowerMeter, OnlyAFiniteNumberOfDbmIsAReading) {
    const struct {
        const char* reply;
        std::optional<double> dbm;
    } cases[] = {
        {"+1.234560E+01\n", 12.3456},
        {"-3.5\n", -3.5},
        {" 0 \r\n", 0.0},
        {"9.91E37\n", std::nullopt},
        {"-9.91E37\n", std::nullopt},
        {"abc\n", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {"nan\n", std::nullopt},
        {"inf\n", std::nullopt},
        {"1e300\n", std::nullopt},
        {"12,5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = CPowerMeter::ParseDbm(c.reply);
        // Asserted before dereferencing, so a missing value never reaches *got or *c.dbm.
        ASSERT_EQ(got.has_value(), c.dbm.has_value()) << c.reply;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.dbm) << c.reply;
        }
    }
}

namespace {

// A simulated meter registered as SIM::<name>::INSTR for one test.
struct Registered {
    // Registers the simulated resource for the object's lifetime; the destructor removes it again
    // so the name cannot leak into the next test.
    Registered(const QString& name, VisaTransportFactory factory) : name(name) {
        RegisterSimulatedResource(name, std::move(factory));
    }
    ~Registered() { UnregisterSimulatedResource(name); }
    QString name;
};

}  // namespace

// A two-channel meter: the simulator reports 10.25 dBm on channel 1 and -4.5 dBm on any other
// channel.
TEST(PowerMeter, ATwoChannelMeterGetsEveryCommandWithItsChannel) {
    auto sim = std::make_shared<CSimPowerMeter>();
    sim->power = [](int channel) { return channel == 1 ? 10.25 : -4.5; };
    Registered r(QStringLiteral("PM"), [sim] { return MakeSimPowerMeterTransport(sim); });
    CPowerMeter meter;
    QStringList sent;
    // Records each line the meter writes, trimmed, so the expected list compares bare commands.
    meter.SetWriteObserver([&](const QByteArray& l) { sent << QString::fromLatin1(l.trimmed()); });
    PowerMeterConfig config;
    config.resource = QStringLiteral("SIM::PM::INSTR");
    config.twoChannels = true;
    QString error;
    ASSERT_TRUE(meter.Connect(config, &error)) << error.toStdString();
    EXPECT_EQ(meter.Identity(), QStringLiteral("ZUVA,SIM-PM2,SIM0002,1.0"));
    EXPECT_TRUE(meter.HasReflected());
    ASSERT_TRUE(meter.SetFrequencyHz(80e6));
    EXPECT_DOUBLE_EQ(*meter.Fetch(PowerChannel::Forward), 10.25);
    EXPECT_DOUBLE_EQ(*meter.Fetch(PowerChannel::Reflected, true), -4.5);
    EXPECT_TRUE(meter.Zero(PowerChannel::Reflected));
    // Setup goes channel 1 then channel 2 (unit, 16 averages, averaging on), the frequency goes to
    // both, a plain Fetch uses FETC, passing true uses READ, and zeroing is followed by *OPC?.
    EXPECT_EQ(sent, (QStringList{"*IDN?", "UNIT1:POW DBM", "SENS1:AVER:COUN 16",
                                 "SENS1:AVER:STAT ON", "UNIT2:POW DBM", "SENS2:AVER:COUN 16",
                                 "SENS2:AVER:STAT ON", "SENS1:FREQ 80000000", "SENS2:FREQ 80000000",
                                 "FETC1?", "READ2?", "CAL2:ZERO:AUTO ONCE", "*OPC?"}));
    // The simulator's per-channel arrays are indexed by channel number 1 and 2.
    EXPECT_DOUBLE_EQ(sim->frequencyHz[1], 80e6);
    EXPECT_DOUBLE_EQ(sim->frequencyHz[2], 80e6);
    EXPECT_EQ(sim->averages[2], 16);
    EXPECT_EQ(sim->zeroed[2], 1);
    EXPECT_EQ(sim->zeroed[1], 0);
}

// averages = 1 turns averaging off, and a single-channel meter's commands carry no channel number.
// Without a reflected resource, a reflected Fetch gives no value and sets LastError but keeps the
// link.
TEST(PowerMeter, SingleSensorsTakeNoSuffixAndAMissingReflectedChannelIsSaid) {
    auto fwd = std::make_shared<CSimPowerMeter>();
    fwd->power = [](int) { return 3.0; };
    auto rev = std::make_shared<CSimPowerMeter>();
    rev->power = [](int) { return -20.0; };
    Registered a(QStringLiteral("PMF"), [fwd] { return MakeSimPowerMeterTransport(fwd); });
    Registered b(QStringLiteral("PMR"), [rev] { return MakeSimPowerMeterTransport(rev); });
    CPowerMeter one;
    PowerMeterConfig config;
    config.resource = QStringLiteral("SIM::PMF::INSTR");
    config.averages = 1;
    ASSERT_TRUE(one.Connect(config, nullptr));
    EXPECT_FALSE(one.HasReflected());
    ASSERT_TRUE(one.SetFrequencyHz(1e9));
    EXPECT_DOUBLE_EQ(*one.Fetch(PowerChannel::Forward), 3.0);
    EXPECT_FALSE(one.Fetch(PowerChannel::Reflected));
    EXPECT_FALSE(one.LastError().isEmpty());
    EXPECT_FALSE(one.LinkLost());
    EXPECT_TRUE(fwd->received.contains("SENS:FREQ 1000000000"));
    EXPECT_TRUE(fwd->received.contains("SENS:AVER:STAT OFF"));
    EXPECT_TRUE(fwd->received.contains("FETC?"));

    CPowerMeter two;
    // The same config now names a second meter; Identity joins both identities with " / ".
    config.reflectedResource = QStringLiteral("SIM::PMR::INSTR");
    ASSERT_TRUE(two.Connect(config, nullptr));
    EXPECT_TRUE(two.HasReflected());
    EXPECT_DOUBLE_EQ(*two.Fetch(PowerChannel::Reflected), -20.0);
    EXPECT_TRUE(rev->received.contains("FETC?"));
    EXPECT_EQ(two.Identity(),
              QStringLiteral("ZUVA,SIM-PM2,SIM0002,1.0 / ZUVA,SIM-PM2,SIM0002,1.0"));
}

TEST(PowerMeter, GarbageIsNoReadingAndSilenceLosesTheLink) {
    QByteArray fetchReply = "#&!\n";
    // fetchReply is captured by reference, so each later assignment changes what the next FETC
    // gets back.
    Registered r(QStringLiteral("PMX"), [&fetchReply] {
        return MakeLineTransport([&fetchReply](const QByteArray& line) -> QByteArray {
            if (line == "*IDN?") return "ACME,PM,1,1\n";
            if (line.startsWith("FETC")) return fetchReply;
            return {};
        });
    });
    CPowerMeter meter;
    PowerMeterConfig config;
    config.resource = QStringLiteral("SIM::PMX::INSTR");
    ASSERT_TRUE(meter.Connect(config, nullptr));
    // Garbage is no reading, its text appears in LastError, and the link stays up; an overload
    // value is treated the same way.
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_TRUE(meter.LastError().contains(QStringLiteral("#&!")))
        << meter.LastError().toStdString();
    EXPECT_FALSE(meter.LinkLost());
    fetchReply = "9.91E37\n";  // overload
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_FALSE(meter.LinkLost());
    fetchReply.clear();  // nothing comes back
    // An empty reply counts as silence: the link is lost, the meter disconnects and later commands
    // fail.
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_TRUE(meter.LinkLost());
    EXPECT_FALSE(meter.Connected());
    EXPECT_FALSE(meter.SetFrequencyHz(80e6));
    // A resource that is not there is refused with the reason.
    CPowerMeter none;
    config.resource = QStringLiteral("SIM::NOPE::INSTR");
    QString error;
    // A name that was never registered is refused, and the error names the resource.
    EXPECT_FALSE(none.Connect(config, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("SIM::NOPE::INSTR"))) << error.toStdString();
}

TEST(PowerMeter, TheSimulatedMeterAnswersAnUnknownCommandWithUndefinedHeader) {
    CSimPowerMeter sim;
    sim.power = [](int channel) { return double(channel); };
    // FETC answers in E format with six digits and takes an optional channel number in mixed case.
    // An unknown header or an out-of-range value gets no reply, and the next SYST:ERR? reports it
    // once before 0 "No error".
    EXPECT_EQ(sim.Handle("FETC?"), QByteArray::number(1.0, 'E', 6) + '\n');
    EXPECT_EQ(sim.Handle("FETCh2?"), QByteArray::number(2.0, 'E', 6) + '\n');
    EXPECT_EQ(sim.Handle("FETCH:ME?"), QByteArray());
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(sim.Handle("SENS2:FREQ -5"), QByteArray());
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "0,\"No error\"\n");
}

// ------------------------------------------------- the coupler's and cables' corrections

TEST(Corrections, TablesAsLabsWriteThemAndWhatIsRefused) {
    // Accepted: a heading row, ';' or ',' as separator, decimal comma or dot, BOM and CR LF.
    // Refused: one row, equal or falling frequencies, a bad cell in any row, nan, a negative
    // frequency, three cells, empty text. Each refusal must fill the error.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"MHz;dB\n80;40,5\n1000;41,25\n", true},  // heading, decimal comma
        {"\xEF\xBB\xBF"
         "80,40.5\r\n1000,41.25\r\n",
         true},                       // BOM, commas, CR LF
        {"80;40\n", false},           // one row
        {"80;40\n80;41\n", false},    // not rising
        {"1000;40\n80;41\n", false},  // falling
        {"80;40\nabc;41\n", false},   // a bad row after the first
        {"80;40\n1000;nan\n", false},
        {"-5;40\n1000;41\n", false},
        {"80;40;1\n1000;41;2\n", false},  // three cells
        {"", false},
    };
    for (const auto& c : cases) {
        CCorrectionTable t;
        QString error;
        EXPECT_EQ(t.Parse(c.text, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty()) << c.text;
        }
    }
}

// Values are linear in log frequency between rows: sqrt(100·1000) ≈ 316.2 MHz is halfway from 100
// to 1000 in log f, giving 15 dB. Outside 100–6000 the result is NaN.
TEST(Corrections, InterpolatedInLogFrequencyAndRefusedOutsideTheirRows) {
    CCorrectionTable coupler;
    ASSERT_TRUE(coupler.Parse("100;10\n1000;20\n6000;26\n", nullptr));
    EXPECT_DOUBLE_EQ(coupler.At(100), 10);
    EXPECT_NEAR(coupler.At(std::sqrt(100.0 * 1000.0)), 15, 1e-9);  // the middle in log f
    EXPECT_DOUBLE_EQ(coupler.At(1000), 20);
    EXPECT_TRUE(std::isnan(coupler.At(99.9)));
    EXPECT_TRUE(std::isnan(coupler.At(6000.1)));
    EXPECT_TRUE(coupler.CoverageProblem(100, 6000).isEmpty());
    // When the requested range leaves the table's rows, the message gives both the table's range
    // and the requested one.
    const QString why = coupler.CoverageProblem(80, 1000);
    EXPECT_TRUE(why.contains(QStringLiteral("100–6000 МГц"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("80–1000 МГц"))) << why.toStdString();
    CCorrectionTable cable;
    ASSERT_TRUE(cable.Parse("80;0,5\n6000;2,5\n", nullptr));
    // Meter reading 0 dBm + 20 dB coupling + the cable's loss at 1 GHz.
    const double cableAt1G = 0.5 + 2.0 * std::log10(1000.0 / 80) / std::log10(6000.0 / 80);
    EXPECT_NEAR(CorrectedDbm(0, {&coupler, &cable}, 1000), 20 + cableAt1G, 1e-9);
    // At 90 MHz the coupler has no row, so the NaN carries through although the cable covers 90
    // MHz.
    EXPECT_TRUE(std::isnan(CorrectedDbm(0, {&coupler, &cable}, 90)));
    // A file that is not there says so with its name.
    CCorrectionTable missing;
    QString error;
    EXPECT_FALSE(missing.Load(QStringLiteral("/nonexistent/coupler.csv"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/coupler.csv"))) << error.toStdString();
}

// The power-meter page on the simulated stand: its meter on the coupler, its
// coupling known to the stand.
class PowerMeterPage : public AppFixture {
protected:
    // The simulated stand's config is installed before the base SetUp and uninstalled after the
    // base TearDown, the reverse order.
    void SetUp() override {
        stand_ = sim.Install();
        AppFixture::SetUp();
        pages::PowerMeter::Show();
    }
    void TearDown() override {
        AppFixture::TearDown();
        CSimStand::Uninstall();
    }
    CSimStand sim;
};

TEST_F(PowerMeterPage, ReadsForwardAndReflectedPowerAndVswrAtTheGeneratorsFrequency) {
    // The stand's coupler tables stand in for the page's files.
    EXPECT_FALSE(pages::PowerMeter::CorrectionEditable(0));
    EXPECT_TRUE(pages::PowerMeter::CorrectionEditable(1));
    pages::Generator::SwitchOn(true);
    pages::PowerMeter::SwitchOn(true);
    ASSERT_TRUE(pages::PowerMeter::IsOn()) << pages::PowerMeter::Log().toStdString();
    EXPECT_TRUE(pages::PowerMeter::Log().contains(QStringLiteral("IDN: ZUVA,SIM-PM2")));
    EXPECT_TRUE(Stand().Instruments().contains(QStringLiteral("power_meter")));
    // Nothing tuned yet: no frequency to read at.
    pages::PowerMeter::Refresh();
    // Before the generator is tuned, the page shows no frequency to read at.
    EXPECT_TRUE(pages::PowerMeter::Frequency().contains(QStringLiteral("не задана")));

    CGeneratorVKG g(Generator());
    // 500000 is shown as 500.000 MHz, so the generator takes kHz here.
    g.SetFrequency(500000);
    g.SetLevel(100);
    g.Apply(GEN_ATT);
    pages::PowerMeter::Refresh();
    EXPECT_EQ(pages::PowerMeter::Frequency(), QStringLiteral("Частота генератора: 500.000 МГц"));
    // The expected readings come from the simulator's own model. Reflected is forward minus return
    // loss, and VSWR is (1+Γ)/(1−Γ) with Γ = 10^(−RL/20); for example RL 20 dB gives Γ 0.1 and
    // VSWR 1.22.
    const double forward = sim.AmplifierOutputDbm(LevelToDbm(100), 500);
    const double reflected = forward - sim.ReturnLossDb(500);
    EXPECT_EQ(pages::PowerMeter::Forward(),
              QStringLiteral("Прямая: %1 дБм").arg(forward, 0, 'f', 2));
    EXPECT_EQ(pages::PowerMeter::Reflected(),
              QStringLiteral("Отражённая: %1 дБм").arg(reflected, 0, 'f', 2));
    const double gamma = std::pow(10.0, -sim.ReturnLossDb(500) / 20);
    EXPECT_EQ(pages::PowerMeter::Vswr(),
              QStringLiteral("КСВН: %1").arg((1 + gamma) / (1 - gamma), 0, 'f', 2));

    // Zeroing asks first (no RF on the sensors), then zeroes both channels.
    testenv::Prompter().Answer(MsgNo);
    // Answering No zeroes nothing and leaves the generator's output on.
    pages::PowerMeter::Zero();
    EXPECT_EQ(sim.Meter()->zeroed[1], 0);
    ASSERT_TRUE(sim.Generator()->outputOn);
    testenv::Prompter().Answer(MsgYes);
    pages::PowerMeter::Zero();
    EXPECT_FALSE(sim.Generator()->outputOn);  // no RF on the sensors while they zero
    EXPECT_EQ(sim.Meter()->zeroed[1], 1);
    EXPECT_EQ(sim.Meter()->zeroed[2], 1);
    EXPECT_TRUE(pages::PowerMeter::Log().contains(QStringLiteral("Обнулено")));

    // Switching off disconnects the meter and the forward reading falls back to a dash.
    pages::PowerMeter::SwitchOn(false);
    EXPECT_FALSE(Stand().PowerMeter().Connected());
    EXPECT_EQ(pages::PowerMeter::Forward(), QStringLiteral("Прямая: —"));
}

TEST_F(PowerMeterPage, ACableTableCountsAndABadOneIsRefusedWithItsReason) {
    QTemporaryDir dir;
    const QString cable = dir.filePath(QStringLiteral("cable.csv"));
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    // An ASSERT inside this lambda ends only the lambda, not the test.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(cable, "MHz;dB\r\n80;1,5\r\n6000;1,5\r\n");
    // This table's frequencies fall from 80 to 60, so Parse refuses it.
    write(bad, "MHz;dB\r\n80;1,5\r\n60;2\r\n");
    pages::Generator::SwitchOn(true);
    pages::PowerMeter::SwitchOn(true);
    ASSERT_TRUE(pages::PowerMeter::IsOn());
    CGeneratorVKG g(Generator());
    // 1000000 kHz is 1 GHz, inside the first cable table's 80–6000 MHz rows, so forward gains
    // exactly its flat 1.5 dB.
    g.SetFrequency(1000000);
    g.SetLevel(90);
    g.Apply(GEN_ATT);
    const double forward = sim.AmplifierOutputDbm(LevelToDbm(90), 1000);

    pages::PowerMeter::SetCorrection(1, cable);
    pages::PowerMeter::Refresh();
    EXPECT_EQ(pages::PowerMeter::Forward(),
              QStringLiteral("Прямая: %1 дБм").arg(forward + 1.5, 0, 'f', 2));
    // A table that is not one is refused with its reason; the one in use stays.
    pages::PowerMeter::SetCorrection(1, bad);
    EXPECT_TRUE(pages::PowerMeter::CorrectionsNote().contains(bad))
        << pages::PowerMeter::CorrectionsNote().toStdString();
    pages::PowerMeter::Refresh();
    EXPECT_EQ(pages::PowerMeter::Forward(),
              QStringLiteral("Прямая: %1 дБм").arg(forward + 1.5, 0, 'f', 2));
    // Outside a table's rows there is no reading, and the page says why.
    pages::PowerMeter::SetCorrection(1, QString());
    write(cable, "MHz;dB\r\n80;1,5\r\n200;1,5\r\n");
    pages::PowerMeter::SetCorrection(1, cable);
    pages::PowerMeter::Refresh();
    EXPECT_TRUE(pages::PowerMeter::Forward().contains(QStringLiteral("нет показания")))
        << pages::PowerMeter::Forward().toStdString();
}

// A stand that names no meter: the page's own resource.
using PowerMeterOwnResource = AppFixture;

// A resource with nothing registered under it: the switch stays off, the log reports the
// connection error, and the stand lists no power meter.
TEST_F(PowerMeterOwnResource, AMeterThatIsNotThereLeavesTheSwitchOffAndSaysWhy) {
    pages::PowerMeter::Show();
    pages::PowerMeter::SetResource(QStringLiteral("SIM::NOTHERE::INSTR"));
    pages::PowerMeter::SwitchOn(true);
    EXPECT_FALSE(pages::PowerMeter::IsOn());
    EXPECT_TRUE(pages::PowerMeter::Log().contains(QStringLiteral("Ошибка соединения")))
        << pages::PowerMeter::Log().toStdString();
    EXPECT_FALSE(Stand().Instruments().contains(QStringLiteral("power_meter")));
}
