/*
 * Checks the simulated test stand from the program's side and as a separate process. In-process
 * tests build a CSimStand and install it, so the program's own generator link, probe port and
 * power meter reach it; they drive it through those instruments and compare the readings with the
 * model's position factors, amplifier output and coupler figures. Process tests start the stand
 * executable, read the four resource lines it prints, and talk to it through the program's
 * classes, pyvisa-py and lxi-tools. Other tests pin the model's seed reproducibility, its gain
 * drift under the test clock and the process's refusal of bad arguments.
 */
#include "calibration/headlessrun.h"
#include "calibration/autotable.h"
#include <cmath>
#include "instruments/dataep600.h"
#include "instruments/generatorvkg.h"
#include "instruments/serialport.h"
#include "instruments/powermeter.h"
#include "instruments/simstand.h"
#include "support/standsim.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zuva;

namespace {

// Amplitude ratio in decibels, 20·log10(a/b): a twice b gives 6.02 dB, equal values give 0, and a
// below b gives a negative result; a zero b or a non-positive ratio gives an infinite or NaN
// value.
double dB(double a, double b) {
    return 20.0 * std::log10(a / b);
}

// The smallest window (dB) that holds 12 of the 16 positions' fields.
double windowFor75Percent(const CSimStand& stand, double f) {
    std::vector<double> v;
    for (int k = 1; k <= 16; ++k) v.push_back(stand.PositionFactorDb(k, f));
    std::sort(v.begin(), v.end());
    double best = 1e9;
    // With the 16 factors sorted, any 12 that fit the tightest window are consecutive, so only the
    // five runs v[0..11] through v[4..15] need checking; 1e9 only seeds the minimum.
    for (size_t i = 0; i + 11 < v.size(); ++i) best = std::min(best, v[i + 11] - v[i]);
    return best;
}

// The program's instruments on an installed stand: the generator through the
// link, the probe through the page's kind of port and the decoder.
struct InstalledStand {
    // stand is declared first, so it exists before the constructor installs it and is destroyed
    // last, after the destructor body has disconnected the link and uninstalled.
    CSimStand stand;
    std::unique_ptr<ISerialPort> port;
    CDataEP600 data;
    std::unique_ptr<CGeneratorLink> link;
    InstalledStand() {
        // Install hands back the resources under which the program's instruments find this stand;
        // a non-zero Connect or a failed Open only records a failure and does not stop
        // construction.
        const StandConfig config = stand.Install();
        link = std::make_unique<CGeneratorLink>(config.generatorResource);
        EXPECT_EQ(link->Connect(QString()), 0);
        port = config.MakeProbePort();
        EXPECT_TRUE(port->Open());
    }
    ~InstalledStand() {
        // Disconnecting before Uninstall lets the link close while the stand it talks to is still
        // installed.
        link->Disconnect();
        CSimStand::Uninstall();
    }
    void Tune(double mhz, int level) {
        CGeneratorVKG g(*link);
        // The generator takes kHz, truncated to an int: 500 MHz becomes 500000, which the process
        // test below reads back as 500000000 Hz.
        g.SetFrequency(int(mhz * 1000));
        g.SetLevel(level);
        g.Apply(GEN_ATT);
    }
    double ReadTotal() {
        // Clearing the fresh flag first means IsFresh below proves that a reply arrived for this
        // query and is not left over from an earlier one.
        data.ClearFresh();
        port->Write(kQueryTotal);
        // Polls up to 200 times at 2 ms, about 0.4 s, for the first bytes; if none come, dispatch
        // gets zero bytes and the fresh check fails.
        for (int i = 0; i < 200 && port->BytesWaiting() == 0; ++i) QTest::qWait(2);
        DispatchProbeReply(data, *port, port->BytesWaiting());
        EXPECT_TRUE(data.IsFresh());
        return data.GetTotal();
    }
};

}  // namespace

TEST(SimulatedStand, LevelStepsMoveTheFieldAsTheAmplifierAllows) {
    InstalledStand s;
    // Twenty level steps are 70 * 20 / 255 = 5.49 dB of generator output.
    s.Tune(500, 100);
    // Level 100 gives -40 + 70·100/255 = -12.55 dBm and level 80 gives -18.04 dBm; at 500 MHz the
    // test expects that 5.49 dB difference to reach the field within 0.3 dB.
    const double high = s.ReadTotal();
    s.Tune(500, 80);
    const double low = s.ReadTotal();
    EXPECT_NEAR(dB(high, low), 5.49, 0.3);

    // In a compression band the same step moves the field much less.
    s.Tune(160, 130);
    // At 160 MHz the amplifier saturates far lower than at 500 MHz (see the last check of the
    // verdict test), so the same 20 steps near the top may move the field only 0.5 to 3 dB.
    const double satHigh = s.ReadTotal();
    s.Tune(160, 110);
    const double satLow = s.ReadTotal();
    EXPECT_LT(dB(satHigh, satLow), 3.0);
    EXPECT_GT(dB(satHigh, satLow), 0.5);

    // With the output off the probe reads only its floor.
    CGeneratorVKG(*s.link).OutputOff();
    EXPECT_LT(s.ReadTotal(), 0.05);
}

TEST(SimulatedStand, TheProbeReadsThePositionItStandsAt) {
    InstalledStand s;
    s.Tune(250, 110);
    // The position that differs most from the first one.
    int other = 2;
    // Starting from position 2, keeps the position whose factor at 250 MHz lies furthest from
    // position 1's, so the 0.5 dB check below has a real difference to see; the strict comparison
    // keeps the earlier position on a tie.
    for (int k = 2; k <= 16; ++k)
        if (std::fabs(s.stand.PositionFactorDb(k, 250) - s.stand.PositionFactorDb(1, 250)) >
            std::fabs(s.stand.PositionFactorDb(other, 250) - s.stand.PositionFactorDb(1, 250)))
            other = k;
    s.stand.SetProbePosition(1);
    const double p1 = s.ReadTotal();
    // p6 holds the reading at the chosen position, whatever its number; moving the probe changes
    // only which factor the field carries, so the ratio must match the factor difference within
    // 0.3 dB.
    s.stand.SetProbePosition(other);
    const double p6 = s.ReadTotal();
    EXPECT_NEAR(dB(p1, p6), s.stand.PositionFactorDb(1, 250) - s.stand.PositionFactorDb(other, 250),
                0.3);
    EXPECT_GT(std::fabs(dB(p1, p6)), 0.5);
    // Axes and total agree.
    s.port->Write(kQueryAxes);
    for (int i = 0; i < 200 && s.port->BytesWaiting() == 0; ++i) QTest::qWait(2);
    DispatchProbeReply(s.data, *s.port, s.port->BytesWaiting());
    // The axes reply must carry a total equal to the root of the summed squared axes, and because
    // the probe has not moved, that total must stay within 5% of the last reading.
    EXPECT_NEAR(s.data.GetTotal(),
                std::sqrt(s.data.GetX() * s.data.GetX() + s.data.GetY() * s.data.GetY() +
                          s.data.GetZ() * s.data.GetZ()),
                1e-4);
    EXPECT_NEAR(s.data.GetTotal(), p6, p6 * 0.05);
}

TEST(SimulatedStand, EveryVerdictAppearsOnTheDefaultGrid) {
    CSimStand stand;
    int uniform = 0;
    int only10 = 0;
    int neither = 0;
    // Steps from 80 to 1000 MHz by 1% each step, about 254 frequencies, and sorts each into one of
    // three bins: 12 of the 16 positions fit within 6 dB, within 10 dB, or only in something
    // wider.
    for (double f = 80; f <= 1000; f *= 1.01) {
        const double w = windowFor75Percent(stand, f);
        if (w <= 6)
            ++uniform;
        else if (w <= 10)
            ++only10;
        else
            ++neither;
    }
    SCOPED_TRACE(testing::Message() << uniform << " uniform, " << only10 << " only in 10 dB, "
                                    << neither << " in neither");
    // More than three quarters of the frequencies must be uniform, using integer division: with
    // 254 frequencies, more than 190.
    EXPECT_GT(uniform, (uniform + only10 + neither) * 3 / 4);
    // At least one frequency must land in each of the other two verdicts, so the default model
    // produces every outcome.
    EXPECT_GT(only10, 0);
    EXPECT_GT(neither, 0);
    // The amplifier compresses in its bands and not elsewhere.
    EXPECT_LT(stand.SaturationDbm(160), stand.SaturationDbm(500) - 10);
}

TEST(SimulatedStand, ReproducibleFromItsSeed) {
    StandParameters p;
    CSimStand a(p), b(p);
    p.seed = 99;
    CSimStand c(p);
    // Two stands built from identical parameters must give the same factor exactly, since
    // EXPECT_EQ compares doubles bit for bit; changing only the seed must change it.
    EXPECT_EQ(a.PositionFactorDb(3, 321), b.PositionFactorDb(3, 321));
    EXPECT_NE(a.PositionFactorDb(3, 321), c.PositionFactorDb(3, 321));
}

TEST(SimulatedStand, ProbeFollowsTheCalibrationsPoints) {
    // A headless calibration over four points: the probe is moved on each
    // point the run asks for, so each point column reads its own position.
    StandParameters p;
    p.probeDelayMs = 0;
    CSimStand stand(p);
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings.start = 80;
    o.settings.end = 82;
    o.settings.points = 4;
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    // After the run the probe rests at position 4, the last point the run asked for.
    EXPECT_EQ(stand.ProbePosition(), 4);
    const double f = table.Value(0, QStringLiteral("frequency")).toDouble();
    // Each point's field ratio to point 1 must match the difference of the two position factors at
    // row 0's frequency within 0.3 dB; a probe left in one place would give ratios near 0 dB.
    for (int k = 2; k <= 4; ++k) {
        // Constant power: the field at each point follows its own position factor.
        const double ratioDb = 20 * std::log10(table.Value(0, PointField(k)).toDouble() /
                                               table.Value(0, PointField(1)).toDouble());
        EXPECT_NEAR(ratioDb, stand.PositionFactorDb(k, f) - stand.PositionFactorDb(1, f), 0.3)
            << "point " << k;
    }
}

TEST(StandProcess, ServesTheGeneratorOverTcpTheProbeOnAPtyAndThePowerMeterOverTcp) {
    QProcess sim;
    sim.start(QStringLiteral(ZUVA_STAND_SIM_PATH),
              {QStringLiteral("--probe-delay"), QStringLiteral("5")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QStringList lines;
    // Collects output lines until all four resource lines have arrived, waiting at most 100 times
    // 100 ms, about 10 s.
    for (int i = 0; i < 100 && lines.size() < 4; ++i) {
        sim.waitForReadyRead(100);
        while (sim.canReadLine()) lines << QString::fromLatin1(sim.readLine()).trimmed();
    }
    ASSERT_EQ(lines.size(), 4);
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("generator: TCPIP::127.0.0.1::")));
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("probe: /dev/pts/")));
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("power meter: TCPIP::127.0.0.1::")));
    ASSERT_TRUE(lines[3].startsWith(QStringLiteral("scpi generator: TCPIP::127.0.0.1::")));
    // mid strips each label along with its colon and space: "generator: " is 11 characters and
    // "probe: " is 7, leaving the resource and the pty path.
    const QString resource = lines[0].mid(11);
    const QString ptyPath = lines[1].mid(7);

    CGeneratorLink link(resource);
    ASSERT_EQ(link.Connect(QString()), 0);
    CGeneratorVKG g(link);
    g.SetFrequency(500000);
    g.SetLevel(100);
    g.Apply(GEN_ATT);
    // 500000 kHz, set through the program's driver, reads back as 500000000 Hz from the stand's
    // own query.
    EXPECT_EQ(ReplyText(link.Query("FREQ?\n")), QStringLiteral("500000000"));
    // SIM:PROBE:POS, sent on the generator link, moves the simulated probe to position 4, and the
    // model below mirrors that position.
    link.Send("SIM:PROBE:POS 4\n");
    EXPECT_EQ(ReplyText(link.Query("SIM:PROBE:POS?\n")), QStringLiteral("4"));

    auto port = MakeQtSerialPort();
    SerialSettings settings;
    settings.port = ptyPath;
    port->SetSettings(settings);
    ASSERT_TRUE(port->Open()) << port->ErrorString().toStdString();
    CDataEP600 data;
    port->Write(kQueryTotal);
    // The same wait as ReadTotal but in 5 ms steps, about 1 s in all; the reply must decode as a
    // total, type 'T'.
    for (int i = 0; i < 200 && port->BytesWaiting() == 0; ++i) QTest::qWait(5);
    const ProbeReply r = DispatchProbeReply(data, *port, port->BytesWaiting());
    EXPECT_EQ(r.type, 'T');

    CSimStand model;  // the same default model, without the noise
    model.SetProbePosition(4);
    // Level 100 puts -12.55 dBm into the amplifier at 500 MHz; the field at position 4 from that
    // output gets a 5% margin because the process adds noise that the model lacks.
    const double expected =
        model.FieldAt(4, 500, model.AmplifierOutputDbm(-40.0 + 70.0 * 100 / 255, 500));
    EXPECT_NEAR(data.GetTotal(), expected, expected * 0.05);

    // The two-channel meter on the coupler reads what the model delivers.
    CPowerMeter meter;
    PowerMeterConfig pm;
    // "power meter: " is 13 characters, so mid(13) leaves the meter's resource.
    pm.resource = lines[2].mid(13);
    pm.twoChannels = true;
    QString error;
    ASSERT_TRUE(meter.Connect(pm, &error)) << error.toStdString();
    EXPECT_TRUE(meter.Identity().startsWith(QStringLiteral("ZUVA,SIM-PM2")));
    ASSERT_TRUE(meter.SetFrequencyHz(500e6));
    const double forward = model.AmplifierOutputDbm(-40.0 + 70.0 * 100 / 255, 500);
    const std::optional<double> fwd = meter.Fetch(PowerChannel::Forward);
    const std::optional<double> rev = meter.Fetch(PowerChannel::Reflected);
    ASSERT_TRUE(fwd && rev) << meter.LastError().toStdString();
    // Forward reads the amplifier output less the forward coupling; reflected is lower again by
    // the return loss at 500 MHz and uses the reflected coupling, each within 0.001 dB.
    EXPECT_NEAR(*fwd, forward - model.Parameters().forwardCouplingDb, 1e-3);
    EXPECT_NEAR(*rev, forward - model.ReturnLossDb(500) - model.Parameters().reflectedCouplingDb,
                1e-3);

    port->Close();
    link.Disconnect();
    sim.kill();
    sim.waitForFinished(3000);
}

// The coupler and the meter on the model: forward power less the coupling,
// reflected power lower by the antenna's return loss, the sensor's floor
// with the output off.
TEST(StandModel, ThePowerMeterSeesTheCouplersPorts) {
    CSimStand stand;
    const StandParameters& p = stand.Parameters();
    auto meter = stand.Meter();
    // Before any command turns the output on, both channels read exactly the sensor floor from the
    // parameters.
    EXPECT_DOUBLE_EQ(meter->power(1), p.meterFloorDbm);
    EXPECT_DOUBLE_EQ(meter->power(2), p.meterFloorDbm);
    // FREQ 150000 KHz is 150 MHz, the frequency passed to AmplifierOutputDbm together with the -10
    // dBm level set by POW.
    stand.Generator()->Handle("FREQ 150000 KHz");
    stand.Generator()->Handle("POW -10");
    stand.Generator()->Handle("OUTPut:STATe ON");
    const double forward = stand.AmplifierOutputDbm(-10, 150);
    EXPECT_NEAR(stand.ForwardDbm(), forward, 1e-9);
    EXPECT_NEAR(meter->power(1), forward - p.forwardCouplingDb, 1e-9);
    EXPECT_NEAR(meter->power(2), forward - stand.ReturnLossDb(150) - p.reflectedCouplingDb, 1e-9);
    // The return loss keeps the VSWR of a real antenna: 1.2 to 2.
    for (double f : {80.0, 150.0, 400.0, 1000.0, 3000.0, 6000.0}) {
        // From return loss to VSWR: a 20 dB return loss gives gamma 0.1 and VSWR 1.22; the bounds
        // 1.2 and 2 allow return losses between about 9.5 dB and 20.8 dB.
        const double gamma = std::pow(10.0, -stand.ReturnLossDb(f) / 20.0);
        const double vswr = (1 + gamma) / (1 - gamma);
        EXPECT_GT(vswr, 1.2) << f;
        EXPECT_LT(vswr, 2.0) << f;
    }
    // Installed, it is the program's meter resource.
    const StandConfig config = stand.Install();
    EXPECT_EQ(config.powerMeterResource, QStringLiteral("SIM::PM::INSTR"));
    CPowerMeter program;
    PowerMeterConfig pm;
    pm.resource = config.powerMeterResource;
    pm.twoChannels = true;
    EXPECT_TRUE(program.Connect(pm, nullptr));
    EXPECT_NEAR(*program.Fetch(PowerChannel::Forward), forward - p.forwardCouplingDb, 1e-3);
    CSimStand::Uninstall();
}

// A lab's own scripts reach the simulated meter as they reach a real one:
// pyvisa-py over the raw socket, short and long command forms.
TEST(StandProcess, PyvisaReadsThePowerMeter) {
    QProcess sim;
    StandSimAddress at;
    // StartStandSim starts the stand process and fills at with the resources it announces; the
    // meter's resource reaches the script as sys.argv[1].
    ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH), {}, &at));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, pyvisa\n"
                             "rm = pyvisa.ResourceManager('@py')\n"
                             "m = rm.open_resource(sys.argv[1], read_termination='\\n',\n"
                             "                     write_termination='\\n', timeout=3000)\n"
                             "print(m.query('*IDN?'))\n"
                             "m.write('SENSe1:FREQuency 80000000')\n"
                             "print(m.query('FETCh?'))\n"
                             "print(m.query('FETCh2?'))\n"
                             "print(m.query('SYST:ERR?'))\n"),
              at.powerMeter});
    ASSERT_TRUE(py.waitForFinished(30000));
    // Splitting on newlines and dropping empty parts leaves one entry per print: identity, both
    // fetches and the error queue.
    const QStringList out = QString::fromLatin1(py.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A script failure, such as a missing pyvisa module, fails the exit code check and shows the
    // script's stderr in the message.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], QStringLiteral("ZUVA,SIM-PM2,SIM0002,1.0"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(out[1].toDouble(&ok), StandParameters{}.meterFloorDbm);  // RF off
    EXPECT_TRUE(ok) << out[1].toStdString();
    EXPECT_DOUBLE_EQ(out[2].toDouble(&ok), StandParameters{}.meterFloorDbm);
    // With every command understood, the error queue reports 0, "No error".
    EXPECT_EQ(out[3], QStringLiteral("0,\"No error\""));
    sim.kill();
    sim.waitForFinished(3000);
}

// The stand process's second, generic SCPI generator, driven by pyvisa-py as
// a lab's script would: it drives the amplifier, so the meter sees its power.
TEST(StandProcess, PyvisaDrivesTheGenericScpiGenerator) {
    QProcess sim;
    StandSimAddress at;
    ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH), {}, &at));
    ASSERT_TRUE(at.scpiGenerator.startsWith(QStringLiteral("TCPIP::127.0.0.1::")));
    QProcess py;
    // The script sets the frequency with a unit and the power in DBM, turns the output on and
    // checks the error queue. It then sends the unknown FREQ:SWEEP, checks the queue again, and
    // reads the meter's first channel at the same 500 MHz.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, pyvisa\n"
                             "rm = pyvisa.ResourceManager('@py')\n"
                             "def open(r):\n"
                             "    return rm.open_resource(r, read_termination='\\n',\n"
                             "                            write_termination='\\n', timeout=3000)\n"
                             "g = open(sys.argv[1])\n"
                             "m = open(sys.argv[2])\n"
                             "print(g.query('*IDN?'))\n"
                             "g.write('SOURce:FREQuency:CW 500 MHz')\n"
                             "g.write('POWer -10 DBM')\n"
                             "g.write('OUTPut:STATe ON')\n"
                             "print(g.query('SYST:ERR?'))\n"
                             "g.write('FREQ:SWEEP 5')\n"
                             "print(g.query('SYST:ERR?'))\n"
                             "m.write('SENS1:FREQ 500000000')\n"
                             "print(m.query('FETC1?'))\n"),
              at.scpiGenerator, at.powerMeter});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList out = QString::fromLatin1(py.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], QStringLiteral("ZUVA,SIM-SG6,SIM0003,2.1"));
    EXPECT_EQ(out[1], QStringLiteral("0,\"No error\""));
    // -113, "Undefined header" is the generator's answer to FREQ:SWEEP.
    EXPECT_EQ(out[2], QStringLiteral("-113,\"Undefined header\""));
    CSimStand model;
    // The meter must see the model's amplifier output for -10 dBm at 500 MHz less the forward
    // coupling, so the SCPI generator feeds the same amplifier.
    EXPECT_NEAR(out[3].toDouble(),
                model.AmplifierOutputDbm(-10, 500) - model.Parameters().forwardCouplingDb, 1e-3);
    sim.kill();
    sim.waitForFinished(3000);
}

// lxi-tools' "lxi scpi" over raw TCP, as a lab checks an instrument by hand.
TEST(StandProcess, LxiDrivesTheGenericScpiGenerator) {
    QProcess sim;
    StandSimAddress at;
    ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH), {}, &at));
    const QString port = at.scpiGenerator.section(QStringLiteral("::"), 2, 2);
    auto lxi = [&port](const QString& command) {
        QProcess p;
        p.start(QStringLiteral("lxi"),
                {QStringLiteral("scpi"), QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("-p"), port, QStringLiteral("-r"), command});
        EXPECT_TRUE(p.waitForFinished(10000)) << command.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(lxi(QStringLiteral("*IDN?")), QStringLiteral("ZUVA,SIM-SG6,SIM0003,2.1"));
    lxi(QStringLiteral("FREQ 150 MHz"));
    // 150 MHz, given with a unit, reads back as 150000000 Hz.
    EXPECT_EQ(lxi(QStringLiteral("FREQ?")), QStringLiteral("150000000"));
    // The queue must keep FOO's error across lxi's separate connections, because the SYST:ERR?
    // query that reads it comes in a new process.
    lxi(QStringLiteral("FOO"));
    EXPECT_EQ(lxi(QStringLiteral("SYST:ERR?")), QStringLiteral("-113,\"Undefined header\""));
    sim.kill();
    sim.waitForFinished(3000);
}

// A warming amplifier: the gain drifts slowly with time, a seeded phase, at
// most the amount set; none unless asked for.
TEST(StandModel, TheAmplifiersGainDriftsSlowlyWhenAskedTo) {
    StandParameters p;
    CSimStand still(p);
    // testenv::Clock only moves when advanced by hand; with default parameters a minute passes and
    // the drift stays exactly 0.
    testenv::Clock().Advance(60000);
    EXPECT_DOUBLE_EQ(still.GainDriftDb(), 0.0);
    p.gainDriftDb = 0.5;
    p.gainDriftPeriodS = 120;
    CSimStand warming(p);
    // lowest and highest start at 0, so the measured range always includes 0.
    double lowest = 0, highest = 0;
    // Twenty-four samples 5 s apart span 115 s of the 120 s period, enough to come close to both
    // extremes.
    for (int s = 0; s < 120; s += 5) {
        lowest = std::min(lowest, warming.GainDriftDb());
        highest = std::max(highest, warming.GainDriftDb());
        testenv::Clock().Advance(5000);
    }
    EXPECT_GT(highest - lowest, 0.9);  // it swings through nearly all of +-0.5 dB
    EXPECT_LE(highest, 0.5 + 1e-9);
    EXPECT_GE(lowest, -0.5 - 1e-9);
    // Over one second it moves by hundredths: the readings of a dwell see it slowly.
    const double before = warming.AmplifierOutputDbm(-20, 300);
    testenv::Clock().Advance(1000);
    EXPECT_LT(std::abs(warming.AmplifierOutputDbm(-20, 300) - before), 0.03);
    // Another seed, another phase.
    p.seed = 99;
    CSimStand other(p);
    // Both stands are read at the same clock time and differ only in seed, so different values
    // mean a different phase.
    EXPECT_NE(other.GainDriftDb(), warming.GainDriftDb());
}

TEST(StandProcess, RefusesBadArguments) {
    // Each case is one bad argument: a port above 65535, a non-numeric port, a negative port, a
    // non-numeric seed, a probe delay of 99999, a stray positional word and a drift of 301.
    const QList<QStringList> cases = {
        {"--port", "70000"},        {"--port", "abc"}, {"--port", "-5"},      {"--seed", "xyz"},
        {"--probe-delay", "99999"}, {"stray"},         {"--drift-db", "301"},
    };
    for (const QStringList& args : cases) {
        QProcess sim;
        sim.start(QStringLiteral(ZUVA_STAND_SIM_PATH), args);
        ASSERT_TRUE(sim.waitForFinished(5000)) << args.join(' ').toStdString();
        // Each must make the process exit on its own within 5 s, with code 2 and some text on
        // stderr.
        EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(sim.readAllStandardError().isEmpty()) << args.join(' ').toStdString();
    }
}
