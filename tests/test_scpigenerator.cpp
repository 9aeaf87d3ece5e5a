// The generic SCPI generator: the commands on the wire, the error queue read
// after every step, the per-model limits, and its simulated twin.

#include "calibration/autotable.h"
#include "calibration/headlessrun.h"
#include "immunity/headlessimmunity.h"
#include "instruments/generatorvkg.h"
#include "instruments/scpigenerator.h"
#include "instruments/simstand.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "instruments/visa.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zuva;

namespace {

// A simulated generic generator as "SIM::SG::INSTR", and the driver on it.
struct SimScpi {
    std::shared_ptr<CSimScpiGenerator> sim = std::make_shared<CSimScpiGenerator>();
    CScpiGenerator gen;
    SimScpi() {
        RegisterSimulatedResource(QStringLiteral("SG"),
                                  [s = sim] { return MakeSimScpiGeneratorTransport(s); });
    }
    ~SimScpi() {
        gen.Disconnect();
        UnregisterSimulatedResource(QStringLiteral("SG"));
    }
    QList<QByteArray> Sent() {
        QList<QByteArray> out = sim->received;
        sim->received.clear();
        return out;
    }
};

}  // namespace

TEST(ScpiGenerator, EveryStepIsStandardScpiFollowedByItsErrorQueue) {
    SimScpi s;
    QString error;
    ASSERT_TRUE(s.gen.Connect(QStringLiteral("SIM::SG::INSTR"), nullptr, &error))
        << error.toStdString();
    EXPECT_EQ(s.gen.Identity().maker, QStringLiteral("ZUVA"));
    EXPECT_EQ(s.gen.Identity().model, QStringLiteral("SIM-SG6"));
    EXPECT_EQ(s.gen.Identity().serial, QStringLiteral("SIM0003"));
    EXPECT_EQ(s.gen.Identity().firmware, QStringLiteral("2.1"));
    EXPECT_EQ(s.Sent(), (QList<QByteArray>{"*IDN?", "*CLS"}));

    ASSERT_TRUE(s.gen.SetFrequencyHz(80e6));
    EXPECT_EQ(s.Sent(), (QList<QByteArray>{"FREQ 80000000", "SYST:ERR?"}));
    EXPECT_DOUBLE_EQ(s.sim->frequencyHz, 80e6);
    // The power at the instrument's resolution (0.01 dB by default).
    ASSERT_TRUE(s.gen.SetPowerDbm(-12.346));
    EXPECT_EQ(s.Sent(), (QList<QByteArray>{"POW -12.35", "SYST:ERR?"}));
    EXPECT_DOUBLE_EQ(s.sim->powerDbm, -12.35);
    EXPECT_EQ(s.gen.PowerText(-0.001), QByteArray("0.00"));
    ASSERT_TRUE(s.gen.Output(true));
    EXPECT_EQ(s.Sent(), (QList<QByteArray>{"OUTP ON", "SYST:ERR?"}));
    EXPECT_TRUE(s.sim->outputOn);
    ASSERT_TRUE(s.gen.ModulationOff());
    EXPECT_EQ(s.Sent(), (QList<QByteArray>{"AM:STAT OFF", "PULM:STAT OFF", "SYST:ERR?"}));
}

TEST(ScpiGenerator, TheElevenModulationsInPhysicalUnits) {
    SimScpi s;
    ASSERT_TRUE(s.gen.Connect(QStringLiteral("SIM::SG::INSTR"), nullptr, nullptr));
    struct Case {
        int index;
        bool am;
        double hz;    // AM rate, or the pulse's repetition rate
        double duty;  // pulse width / period
    };
    const Case cases[] = {
        {1, true, 1000, 0},        {2, true, 400, 0},       {3, true, 50, 0},
        {4, true, 2, 0},           {5, false, 1, 1e-6},     {6, false, 100, 0.5},
        {7, false, 100, 1.0 / 24}, {8, false, 200, 200e-6}, {9, false, 200, 0.125},
        {10, false, 217, 0.125},   {11, false, 1000, 0.5}};
    for (const Case& c : cases) {
        ASSERT_TRUE(s.gen.ModulationOn(c.index, 80)) << c.index << s.gen.LastError().toStdString();
        EXPECT_EQ(s.sim->amOn, c.am) << c.index;
        EXPECT_EQ(s.sim->pulseOn, !c.am) << c.index;
        if (c.am) {
            EXPECT_DOUBLE_EQ(s.sim->amHz, c.hz) << c.index;
            EXPECT_DOUBLE_EQ(s.sim->amDepth, 80) << c.index;
        } else {
            EXPECT_NEAR(1 / s.sim->pulsePeriodS, c.hz, 1e-6 * c.hz) << c.index;
            EXPECT_NEAR(s.sim->pulseWidthS / s.sim->pulsePeriodS, c.duty, 1e-9) << c.index;
        }
        EXPECT_EQ(s.Sent().last(), QByteArray("SYST:ERR?")) << c.index;
    }
    EXPECT_FALSE(s.gen.ModulationOn(12, 80));
    EXPECT_FALSE(s.gen.ModulationOn(0, 80));
}

TEST(ScpiGenerator, AnInstrumentErrorFailsTheStepWithItsText) {
    SimScpi s;
    s.sim->limits.maxHz = 3e9;  // the instrument goes less far than the generic table says
    ASSERT_TRUE(s.gen.Connect(QStringLiteral("SIM::SG::INSTR"), nullptr, nullptr));
    EXPECT_FALSE(s.gen.SetFrequencyHz(4e9));
    EXPECT_TRUE(s.gen.LastError().contains(QStringLiteral("-222")))
        << s.gen.LastError().toStdString();
    EXPECT_TRUE(s.gen.LastError().contains(QStringLiteral("Data out of range")));
    // The queue was read to its end: the next step is clean.
    EXPECT_TRUE(s.gen.SetFrequencyHz(2e9));
    // An unknown command: -113, as instruments answer.
    EXPECT_TRUE(s.sim->Handle("FREQ:SWEEP 5\n").isEmpty());
    EXPECT_EQ(s.sim->Handle("SYSTem:ERRor?\n"), QByteArray("-113,\"Undefined header\"\n"));
    EXPECT_EQ(s.sim->Handle("SYST:ERR?\n"), QByteArray("0,\"No error\"\n"));
    // Long forms and units as a lab's script sends them.
    s.sim->Handle("SOURce:FREQuency:CW 150 MHz\n");
    s.sim->Handle(":SOUR:POW:LEV:IMM:AMPL -20.5 DBM\n");
    s.sim->Handle("OUTPut:STATe 1\n");
    EXPECT_DOUBLE_EQ(s.sim->frequencyHz, 150e6);
    EXPECT_DOUBLE_EQ(s.sim->powerDbm, -20.5);
    EXPECT_EQ(s.sim->Handle("OUTP?\n"), QByteArray("1\n"));
    EXPECT_EQ(s.sim->Handle("SYST:ERR?\n"), QByteArray("0,\"No error\"\n"));
}

TEST(ScpiGenerator, LimitsComeFromThePerModelTableAndAreKeptBeforeSending) {
    CGeneratorModels models;
    int bad = 0;
    EXPECT_FALSE(
        models.Parse("# maker;model;min Hz;max Hz;min dBm;max dBm;resolution dB\n"
                     "ZUVA;SIM-SG6;100e3;20e9;-130;25;0.1\n"
                     "Acme;*;1e6;3e9;-100;13;0.01\n"
                     "broken;line\n"
                     "Bad;Range;5e9;1e9;-1;1;0.1\n",
                     &bad));
    EXPECT_EQ(bad, 2);
    InstrumentIdentity sim = InstrumentIdentity::Parse("ZUVA,SIM-SG6,1,2");
    EXPECT_DOUBLE_EQ(models.For(sim).maxHz, 20e9);  // beyond 6 GHz where the model goes
    EXPECT_DOUBLE_EQ(models.For(InstrumentIdentity::Parse("acme,X1,1,1")).maxDbm, 13);
    EXPECT_DOUBLE_EQ(models.For(InstrumentIdentity::Parse("Other,Y,1,1")).maxHz,
                     GeneratorLimits{}.maxHz);

    SimScpi s;
    s.sim->limits.maxHz = 20e9;
    ASSERT_TRUE(s.gen.Connect(QStringLiteral("SIM::SG::INSTR"), &models, nullptr));
    s.Sent();
    EXPECT_TRUE(s.gen.SetFrequencyHz(18e9));
    EXPECT_EQ(s.gen.PowerText(-12.346), QByteArray("-12.3"));  // the model's 0.1 dB
    s.Sent();
    // Outside the model's limits nothing goes out.
    EXPECT_FALSE(s.gen.SetPowerDbm(30));
    EXPECT_FALSE(s.gen.SetFrequencyHz(50e3));
    EXPECT_TRUE(s.Sent().isEmpty());
}

TEST(ScpiGenerator, SilenceLosesTheLinkAndAMissingResourceIsSaid) {
    RegisterSimulatedResource(QStringLiteral("MUTE"), [] {
        return MakeLineTransport([](const QByteArray& line) {
            return line.startsWith("*IDN?") ? QByteArray("A,B,C,D\n") : QByteArray();
        });
    });
    CScpiGenerator gen;
    ASSERT_TRUE(gen.Connect(QStringLiteral("SIM::MUTE::INSTR"), nullptr, nullptr));
    EXPECT_FALSE(gen.SetFrequencyHz(100e6));  // SYST:ERR? gets no answer
    EXPECT_TRUE(gen.LinkLost());
    EXPECT_FALSE(gen.Connected());
    EXPECT_TRUE(gen.LastError().contains(QStringLiteral("SYST:ERR?")));
    UnregisterSimulatedResource(QStringLiteral("MUTE"));
    QString error;
    EXPECT_FALSE(gen.Connect(QStringLiteral("SIM::NOTHERE::INSTR"), nullptr, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("SIM::NOTHERE::INSTR"))) << error.toStdString();
}

// The runs on the simulated stand's generic SCPI generator: the same
// calibration as on the VKG family (a level is its own dBm on both), only
// standard commands on the wire, and every step's error queue read.
TEST(ScpiGeneratorRuns, ACalibrationAndATestPlayTheSameDbmOnEitherFamily) {
    auto calibrate = [](GeneratorFamily family, CSimStand& stand) {
        stand.generatorFamily = family;
        CDataSet table(AutoTableFields());
        HeadlessOptions o;
        o.settings.method = CalibrationMethod::ConstField;
        o.settings.points = 4;
        o.settings.start = 80;
        o.settings.end = 90;
        const HeadlessResult r = RunHeadlessCalibration(stand, table, o);
        EXPECT_TRUE(r.completed) << r.error.toStdString();
        QList<int> levels;
        for (int row = 0; row < table.RecordCount(); ++row)
            levels << table.Value(row, QStringLiteral("level")).toInt();
        return levels;
    };
    CSimStand vkgStand, scpiStand;
    const QList<int> vkg = calibrate(GeneratorFamily::Vkg, vkgStand);
    const QList<int> scpi = calibrate(GeneratorFamily::Scpi, scpiStand);
    ASSERT_FALSE(vkg.isEmpty());
    EXPECT_EQ(scpi, vkg);

    // What went to the generic generator: standard SCPI only, each step
    // followed by its error-queue read.
    const QList<QByteArray> sent = scpiStand.ScpiGenerator()->received;
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(scpiStand.Generator()->received.size(), 0);  // the VKG one stayed silent
    const QList<QByteArray> standard = {"*IDN?",        "*CLS", "*RST",  "FREQ ",        "POW ",
                                        "OUTPut:STATe", "AM:",  "PULM:", "SYSTem:ERRor?"};
    int steps = 0, errorReads = 0;
    for (int i = 0; i < sent.size(); ++i) {
        const QByteArray& c = sent[i];
        EXPECT_TRUE(std::any_of(standard.begin(), standard.end(), [&c](const QByteArray& s) {
            return c.startsWith(s);
        })) << c.constData();
        EXPECT_FALSE(c.contains("KHz") || c.startsWith("ATT")) << c.constData();
        if (c.startsWith("FREQ ") || c.startsWith("POW ")) {
            ++steps;
            // The step's error queue is read before anything else is set.
            ASSERT_LT(i + 1, sent.size());
            EXPECT_EQ(sent[i + 1], QByteArray("SYSTem:ERRor?")) << c.constData();
        }
        errorReads += c == "SYSTem:ERRor?";
    }
    EXPECT_GE(errorReads, steps);

    // A level is its dBm: the test plays a row's level as "POW" of that dBm.
    CDataSet test(TestTableFields());
    test.Append();
    test.SetFieldValue(kTestFreq, 85.0);
    test.SetFieldValue(kTestLevel, 120.0);
    test.SetFieldValue(kTestMark, 0);
    test.Post();
    scpiStand.ScpiGenerator()->received.clear();
    ImmunitySettings s;
    s.dwellMs = 200;
    EXPECT_EQ(RunHeadlessTest(scpiStand, test, s, {}).end, RunEnd::Complete);
    EXPECT_TRUE(scpiStand.ScpiGenerator()->received.contains(
        "POW " + QByteArray::number(LevelToDbm(120), 'f', 2)));
    EXPECT_TRUE(scpiStand.ScpiGenerator()->received.contains("FREQ 85000000"));
}

TEST(ScpiGeneratorRuns, AnErrorTheGeneratorReportsIsAGeneratorErrorOfTheRun) {
    CSimStand stand;
    stand.generatorFamily = GeneratorFamily::Scpi;
    stand.ScpiGenerator()->limits.maxDbm = -30;  // every level above it is refused
    CDataSet test(TestTableFields());
    test.Append();
    test.SetFieldValue(kTestFreq, 85.0);
    test.SetFieldValue(kTestLevel, 200.0);
    test.SetFieldValue(kTestMark, 0);
    test.Post();
    ImmunitySettings s;
    s.dwellMs = 200;
    const HeadlessImmunityResult r = RunHeadlessTest(stand, test, s, {});
    EXPECT_TRUE(r.told.contains(QStringLiteral("generator error")))
        << r.told.join(',').toStdString();
}

// The generator page: "SCPI (общий)" at a resource the operator types; the
// choice is kept with the page's settings.
class GeneratorFamilyPage : public AppFixture {
protected:
    void SetUp() override {
        RegisterSimulatedResource(QStringLiteral("SG"),
                                  [s = sim] { return MakeSimScpiGeneratorTransport(s); });
        AppFixture::SetUp();
        pages::ShowGenerator();
    }
    void TearDown() override {
        AppFixture::TearDown();
        UnregisterSimulatedResource(QStringLiteral("SG"));
    }
    std::shared_ptr<CSimScpiGenerator> sim = std::make_shared<CSimScpiGenerator>();
};

TEST_F(GeneratorFamilyPage, TheOperatorChoosesAGenericScpiGeneratorByItsResource) {
    ASSERT_TRUE(pages::Generator::FamilyOffered());
    pages::Generator::ChooseFamily(1, QStringLiteral("SIM::SG::INSTR"));
    pages::Generator::SwitchOn(true);
    ASSERT_EQ(Generator().ConnectStatus(), 0) << pages::GeneratorLog().toStdString();
    EXPECT_EQ(Generator().Family(), GeneratorFamily::Scpi);
    EXPECT_TRUE(pages::GeneratorLog().contains(QStringLiteral("IDN:ZUVA,SIM-SG6,SIM0003,2.1")));
    CGeneratorVKG g(Generator());
    g.SetFrequency(150000);
    g.SetLevel(110);
    EXPECT_TRUE(g.Apply(GEN_ATT));
    EXPECT_DOUBLE_EQ(sim->frequencyHz, 150e6);
    EXPECT_NEAR(sim->powerDbm, LevelToDbm(110), 0.005);
    EXPECT_TRUE(sim->outputOn);
    pages::Generator::SwitchOn(false);
    EXPECT_FALSE(sim->outputOn);  // "*RST" on the way out
}
