// The fast level regulator: the prediction alone, and whole calibrations on
// the simulated stand against the step-table regulator.
#include "app/fmain.h"
#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "calibration/fastlevel.h"
#include "instruments/generatorvkg.h"
#include "calibration/fautocal.h"
#include "calibration/headlessrun.h"
#include "platform/journal.h"
#include "platform/propstorage.h"
#include "support/appfixture.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace zuva;

namespace {

double Db(double v) {
    return 20.0 * std::log10(v);
}

// A generator and a linear amplifier: field = k * 10^(level * 0.2745 / 20).
float LinearField(int level, double at0 = 0.2) {
    return float(at0 * std::pow(10.0, level * kVkgDbPerLevel / 20.0));
}

}  // namespace

TEST(FastLevel, OneLinearStepLandsInTheWindowAndTheNoiseFloorIsClimbed) {
    CFastLevel f(kVkgDbPerLevel);
    f.BeginCell(0, 1);
    const float target = 5.4f;
    // From a measurable reading far below: one prediction lands within the
    // window; from one near the noise floor it lands a little short, never over.
    for (int start : {20, 60, 100, 130}) {
        CFastLevel g(kVkgDbPerLevel);
        g.BeginCell(0, 1);
        const int next = g.Next(start, LinearField(start), target, start + 40);
        const double landed = Db(LinearField(next) / target);
        if (LinearField(start) >= CFastLevel::kNearFloorVm)
            EXPECT_LE(std::abs(landed), 0.25) << start << " -> " << next;
        else
            EXPECT_TRUE(landed <= 0 && landed >= -0.75) << start << " -> " << next;
    }
    // Readings at the noise floor are no measurement: the fixed climb is kept.
    EXPECT_EQ(f.Next(0, 0.02f, target, 40), 40);
    EXPECT_EQ(f.Next(40, 0.1f, target, 80), 80);
    // Above the target it comes down, and never stays put outside the window.
    EXPECT_LT(f.Next(150, LinearField(150), target, 151), 150);
    EXPECT_NE(f.Next(119, target * 1.04f, target, 120), 119);
}

TEST(FastLevel, TheSlopeIsLearnedFromReadingsLevelsApartNotFromNoise) {
    const float target = 5.4f;
    // A compressed amplifier: the field grows half as fast as the drive.
    auto compressed = [](int level) {
        return float(2.0 * std::pow(10.0, level * kVkgDbPerLevel * 0.5 / 20.0));
    };
    CFastLevel f(kVkgDbPerLevel);
    f.BeginCell(0, 1);
    const int first = f.Next(60, compressed(60), target, 100);
    // The nominal slope undershoots (safe) ...
    EXPECT_LT(Db(compressed(first) / target), -0.25);
    // ... and the slope measured between the two readings lands it.
    const int second = f.Next(first, compressed(first), target, first + 1);
    EXPECT_LE(std::abs(Db(compressed(second) / target)), 0.25) << first << " " << second;
    // Two readings one level apart with noise do not make a slope: the
    // nominal one is kept, so the step stays small.
    CFastLevel g(kVkgDbPerLevel);
    g.BeginCell(0, 1);
    g.Next(120, target * 0.95f, target, 121);
    const int next = g.Next(121, target * 0.955f, target, 122);
    EXPECT_LE(next - 121, 2);
}

TEST(FastLevel, ANewFrequencyStartsAtOrBelowItsNeighboursLevel) {
    const float target = 5.4f;
    const int blind = int(std::ceil(CFastLevel::kBlindMarginDb / kVkgDbPerLevel));
    CFastLevel f(kVkgDbPerLevel);
    // Point 1 of the run: nothing is known of any frequency, the wide margin.
    f.BeginCell(0, 1);
    EXPECT_EQ(f.StartLevel(0), 0);
    f.Reached(120, target, target);
    f.BeginCell(1, 1);
    EXPECT_EQ(f.StartLevel(0), 120 - blind);
    f.Reached(121, target, target);
    // Point 2: a smooth neighbour at or below the target gives its level,
    // one above the target gives one less.
    f.BeginCell(0, 2);
    EXPECT_EQ(f.StartLevel(0), 0);  // nothing at this point yet
    f.Reached(110, target * 0.99f, target);
    f.BeginCell(1, 2);
    EXPECT_EQ(f.StartLevel(0), 110);
    f.Reached(111, target * 1.01f, target);
    f.BeginCell(2, 2);
    EXPECT_EQ(f.StartLevel(0), 110);
    // A jump at row 2 (8 levels, 2.2 dB): the next row of this point and row
    // 2 of every later point start with the wide margin.
    f.Reached(103, target, target);
    EXPECT_TRUE(f.JumpRows().contains(2));
    f.BeginCell(3, 2);
    EXPECT_EQ(f.StartLevel(0), 103 - blind);
    f.Reached(104, target, target);
    f.BeginCell(1, 3);
    f.Reached(100, target, target);
    f.BeginCell(2, 3);
    EXPECT_EQ(f.StartLevel(0), 100 - blind);
    // A neighbour left at the limit below the target says nothing safe.
    f.Reached(130, target * 0.5f, target);
    f.BeginCell(3, 3);
    EXPECT_EQ(f.StartLevel(0), 130 - blind);
}

// ------------------------------------------------- whole calibrations

namespace {

struct Outcome {
    CDataSet table{AutoTableFields()};
    HeadlessResult result;
    Journal journal;
};

void Calibrate(Outcome* o, CalibrationMethod method, int points, double start, double end,
               bool fast, const QString& dir) {
    CSimStand stand;
    HeadlessOptions h;
    h.settings.method = method;
    h.settings.points = points;
    h.settings.start = start;
    h.settings.end = end;
    h.settings.oneWindow = points == 4;
    h.settings.fastLevel = fast;
    h.journalDir = dir;
    o->result = RunHeadlessCalibration(stand, o->table, h);
    QString error;
    ASSERT_TRUE(ReadJournal(o->result.journal, &o->journal, &error)) << error.toStdString();
}

}  // namespace

TEST(FastLevel, WholeRunsHitTheWindowWithoutOvershootInEveryBand) {
    const double target = 3 * 1.8;
    const struct {
        double start, end;
        const char* what;
    } ranges[] = {
        {80, 140, "smooth"},
        {140, 190, "compression band"},
        {300, 400, "wide spread band"},
        {690, 770, "very wide spread band"},
        {880, 1000, "compression band at the top"},
    };
    for (const auto& r : ranges)
        for (CalibrationMethod method :
             {CalibrationMethod::ConstPower, CalibrationMethod::ConstField})
            for (int points : {4, 16}) {
                const std::string name =
                    std::string(r.what) +
                    (method == CalibrationMethod::ConstField ? " field " : " power ") +
                    std::to_string(points);
                QTemporaryDir dir;
                Outcome fast, steps;
                Calibrate(&fast, method, points, r.start, r.end, true, dir.path());
                Calibrate(&steps, method, points, r.start, r.end, false, dir.path());
                ASSERT_TRUE(fast.result.completed) << name << fast.result.error.toStdString();
                ASSERT_TRUE(steps.result.completed) << name;
                auto regulated = [&](int point) {
                    return method == CalibrationMethod::ConstField || point == 1;
                };
                // Every reading at a regulated point, stored or not, stays
                // within 1 dB above the target; a stored one is in the window
                // unless the power-limit question came for its cell.
                QSet<QPair<int, int>> limited;
                for (const QJsonObject& rec : fast.journal.records)
                    if (rec.value(QStringLiteral("e")).toString() == QLatin1String("limit"))
                        limited.insert({rec.value(QStringLiteral("row")).toInt(),
                                        rec.value(QStringLiteral("point")).toInt()});
                for (const QJsonObject& rec : fast.journal.records) {
                    const QString e = rec.value(QStringLiteral("e")).toString();
                    const int point = rec.value(QStringLiteral("point")).toInt();
                    if ((e != QLatin1String("step") && e != QLatin1String("reading")) ||
                        !regulated(point))
                        continue;
                    const double field =
                        e == QLatin1String("step")
                            ? rec.value(QStringLiteral("field")).toDouble()
                            : rec.value(QStringLiteral("field")).toArray().first().toDouble();
                    EXPECT_LE(Db(field / target), 1.0)
                        << name << " row " << rec.value(QStringLiteral("row")).toInt();
                    if (e == QLatin1String("reading") &&
                        !limited.contains({rec.value(QStringLiteral("row")).toInt(), point})) {
                        EXPECT_LE(std::abs(Db(field / target)), 0.25 + 1e-6) << name;
                    }
                }
                // Far fewer readings where every point is regulated; never more.
                if (method == CalibrationMethod::ConstField) {
                    EXPECT_LT(fast.result.regulation.MeanReadings() * 3,
                              steps.result.regulation.MeanReadings())
                        << name;
                }
                EXPECT_LE(
                    fast.result.stepsPerPoint.value(0) + fast.result.readingsPerPoint.value(0),
                    steps.result.stepsPerPoint.value(0) + steps.result.readingsPerPoint.value(0))
                    << name;
                EXPECT_LE(fast.result.regulation.maxOvershootDb, 1.0) << name;
            }
}

TEST(FastLevel, AWholeSixteenPointRunAgreesWithTheStepTableInAFractionOfTheReadings) {
    QTemporaryDir dir;
    Outcome fast, steps;
    Calibrate(&fast, CalibrationMethod::ConstField, 16, 80, 1000, true, dir.path());
    Calibrate(&steps, CalibrationMethod::ConstField, 16, 80, 1000, false, dir.path());
    ASSERT_TRUE(fast.result.completed);
    ASSERT_TRUE(steps.result.completed);
    // Where the amplifier compresses, a 0.5 dB window spans many levels and
    // the two regulators stop at different ones of them: the evaluated level
    // is compared within two level steps.
    const int rows = fast.table.RecordCount();
    ASSERT_EQ(rows, steps.table.RecordCount());
    int agree = 0;
    for (int row = 0; row < rows; ++row) {
        const QVariant a = fast.table.Value(row, QStringLiteral("level"));
        const QVariant b = steps.table.Value(row, QStringLiteral("level"));
        agree += (a.isValid() == b.isValid() &&
                  (!a.isValid() || std::abs(a.toDouble() - b.toDouble()) <= 2))
                     ? 1
                     : 0;
    }
    EXPECT_GE(agree * 100, rows * 93) << agree << " of " << rows;
    EXPECT_LE(fast.result.regulation.MeanReadings(), 2.0);
    EXPECT_GT(steps.result.regulation.MeanReadings(), 10.0);
    EXPECT_LE(fast.result.regulation.maxOvershootDb, 1.0);
    EXPECT_LT(fast.result.machineMs * 5, steps.result.machineMs);
}

class FastLevelOption : public AppFixture {};

TEST_F(FastLevelOption, OffOnAFreshInstallationAndKeptInTheAutoTableSection) {
    fmMain->acAutoCal->trigger();
    EXPECT_FALSE(pages::AutoCal::FastLevelChecked());
    EXPECT_FALSE(fmAutoCal->Settings().fastLevel);
    pages::AutoCal::SetFastLevel(true);
    EXPECT_TRUE(fmAutoCal->Settings().fastLevel);
    fmMain->acGen->trigger();  // leaving writes the section
    EXPECT_TRUE(SettingsStore::ReadSection(QStringLiteral("AutoTable"))
                    .contains(QStringLiteral(
                        "GroupChart.GroupSettings.GroupTime.cbFastLevel.<P>.Checked=true")))
        << SettingsStore::ReadSection(QStringLiteral("AutoTable")).join('\n').toStdString();
}
