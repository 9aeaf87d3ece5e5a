// The power meter: its replies, the commands of both shapes on the wire, and
// a meter that answers garbage or nothing.
#include "instruments/powermeter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <memory>

using namespace zuva;

TEST(PowerMeter, OnlyAFiniteNumberOfDbmIsAReading) {
    const struct {
        const char* reply;
        std::optional<double> dbm;
    } cases[] = {
        {"+1.234560E+01\n", 12.3456}, {"-3.5\n", -3.5},     {" 0 \r\n", 0.0},
        {"9.91E37\n", std::nullopt},  {"-9.91E37\n", std::nullopt},
        {"abc\n", std::nullopt},      {"\n", std::nullopt}, {"", std::nullopt},
        {"nan\n", std::nullopt},      {"inf\n", std::nullopt},
        {"1e300\n", std::nullopt},    {"12,5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = CPowerMeter::ParseDbm(c.reply);
        ASSERT_EQ(got.has_value(), c.dbm.has_value()) << c.reply;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.dbm) << c.reply;
        }
    }
}

namespace {

// A simulated meter registered as SIM::<name>::INSTR for one test.
struct Registered {
    Registered(const QString& name, VisaTransportFactory factory) : name(name) {
        RegisterSimulatedResource(name, std::move(factory));
    }
    ~Registered() { UnregisterSimulatedResource(name); }
    QString name;
};

}  // namespace

TEST(PowerMeter, ATwoChannelMeterGetsEveryCommandWithItsChannel) {
    auto sim = std::make_shared<CSimPowerMeter>();
    sim->power = [](int channel) { return channel == 1 ? 10.25 : -4.5; };
    Registered r(QStringLiteral("PM"), [sim] { return MakeSimPowerMeterTransport(sim); });
    CPowerMeter meter;
    QStringList sent;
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
    EXPECT_EQ(sent, (QStringList{"*IDN?", "UNIT1:POW DBM", "SENS1:AVER:COUN 16",
                                 "SENS1:AVER:STAT ON", "UNIT2:POW DBM", "SENS2:AVER:COUN 16",
                                 "SENS2:AVER:STAT ON", "SENS1:FREQ 80000000",
                                 "SENS2:FREQ 80000000", "FETC1?", "READ2?",
                                 "CAL2:ZERO:AUTO ONCE", "*OPC?"}));
    EXPECT_DOUBLE_EQ(sim->frequencyHz[1], 80e6);
    EXPECT_DOUBLE_EQ(sim->frequencyHz[2], 80e6);
    EXPECT_EQ(sim->averages[2], 16);
    EXPECT_EQ(sim->zeroed[2], 1);
    EXPECT_EQ(sim->zeroed[1], 0);
}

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
    config.reflectedResource = QStringLiteral("SIM::PMR::INSTR");
    ASSERT_TRUE(two.Connect(config, nullptr));
    EXPECT_TRUE(two.HasReflected());
    EXPECT_DOUBLE_EQ(*two.Fetch(PowerChannel::Reflected), -20.0);
    EXPECT_TRUE(rev->received.contains("FETC?"));
    EXPECT_EQ(two.Identity(), QStringLiteral("ZUVA,SIM-PM2,SIM0002,1.0 / ZUVA,SIM-PM2,SIM0002,1.0"));
}

TEST(PowerMeter, GarbageIsNoReadingAndSilenceLosesTheLink) {
    QByteArray fetchReply = "#&!\n";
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
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_TRUE(meter.LastError().contains(QStringLiteral("#&!"))) << meter.LastError().toStdString();
    EXPECT_FALSE(meter.LinkLost());
    fetchReply = "9.91E37\n";  // overload
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_FALSE(meter.LinkLost());
    fetchReply.clear();  // nothing comes back
    EXPECT_FALSE(meter.Fetch(PowerChannel::Forward));
    EXPECT_TRUE(meter.LinkLost());
    EXPECT_FALSE(meter.Connected());
    EXPECT_FALSE(meter.SetFrequencyHz(80e6));
    // A resource that is not there is refused with the reason.
    CPowerMeter none;
    config.resource = QStringLiteral("SIM::NOPE::INSTR");
    QString error;
    EXPECT_FALSE(none.Connect(config, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("SIM::NOPE::INSTR"))) << error.toStdString();
}

TEST(PowerMeter, TheSimulatedMeterAnswersAnUnknownCommandWithUndefinedHeader) {
    CSimPowerMeter sim;
    sim.power = [](int channel) { return double(channel); };
    EXPECT_EQ(sim.Handle("FETC?"), QByteArray::number(1.0, 'E', 6) + '\n');
    EXPECT_EQ(sim.Handle("FETCh2?"), QByteArray::number(2.0, 'E', 6) + '\n');
    EXPECT_EQ(sim.Handle("FETCH:ME?"), QByteArray());
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(sim.Handle("SENS2:FREQ -5"), QByteArray());
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(sim.Handle("SYST:ERR?"), "0,\"No error\"\n");
}
