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
    // From any measurable reading below or above, one prediction lands
    // within the window.
    for (int start : {10, 20, 60, 100, 130, 160}) {
        CFastLevel g(kVkgDbPerLevel);
        g.BeginCell(0, 1);
        const int next = g.Next(start, LinearField(start), target, start + 40);
        EXPECT_LE(std::abs(Db(LinearField(next) / target)), 0.25) << start << " -> " << next;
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

TEST(FastLevel, ANewFrequencyStartsWhereTheEarlierPointsSayItsFieldIs) {
    const float target = 5.4f;
    const int blind = int(std::lround(CFastLevel::kBlindMarginDb / kVkgDbPerLevel));
    // Point p needs level base[p] + change[row] at grid row `row`.
    const int base[] = {0, 100, 104, 96, 102, 98, 101};
    auto store = [&](CFastLevel& f, int row, int point, int level) {
        f.BeginCell(row, point);
        f.Reached(level, target, target);
    };
    CFastLevel f(kVkgDbPerLevel);
    // The first point, nothing known: the caller's start.
    f.BeginCell(0, 1);
    EXPECT_EQ(f.StartLevel(7), 7);
    f.Reached(100, target, target);
    // Its next frequency: well below its own last target level, since the
    // field may jump from one frequency to the next.
    f.BeginCell(1, 1);
    EXPECT_EQ(f.StartLevel(0), 100 - blind);
    // A reading just off the target tells the level that would have hit it.
    f.Reached(103, target * 1.02f, target);
    EXPECT_NEAR(f.TargetLevel(1, 1), 103 - Db(1.02) / kVkgDbPerLevel, 1e-4);
    // Points 2 to 6 over rows 0..3, where every point's level moves by the
    // same 0, +3, +5, +4: from the fifth point on, the common change is
    // trusted and the cell starts exactly on it.
    const int change[] = {0, 3, 5, 4};
    CFastLevel g(kVkgDbPerLevel);
    for (int p = 1; p <= 5; ++p)
        for (int row = 0; row < 4; ++row) store(g, row, p, base[p] + change[row]);
    for (int row = 0; row < 3; ++row) store(g, row, 6, base[6] + change[row]);
    g.BeginCell(3, 6);
    EXPECT_EQ(g.StartLevel(0), base[6] + change[3]);
    // Where the earlier points went different ways, the start is below the
    // guess by their worst miss.
    CFastLevel h(kVkgDbPerLevel);
    const int uneven[] = {0, 10, 14, 18, 22, 26};  // row 3 change per point
    for (int p = 1; p <= 5; ++p) {
        for (int row = 0; row < 3; ++row) store(h, row, p, base[p] + change[row]);
        store(h, 3, p, base[p] + change[2] + uneven[p]);
    }
    for (int row = 0; row < 3; ++row) store(h, row, 6, base[6] + change[row]);
    h.BeginCell(3, 6);
    EXPECT_LT(h.StartLevel(0), base[6] + change[2] + 10);
    // A point that reached the power limit between the two frequencies
    // marks a band edge: the start is the limit margin below the guess.
    CFastLevel k(kVkgDbPerLevel);
    for (int p = 1; p <= 5; ++p)
        for (int row = 0; row < 4; ++row)
            if (p != 2 || row != 3) store(k, row, p, base[p] + change[row]);
    k.BeginCell(3, 2);
    k.Reached(138, target * 0.7f, target);  // point 2 left below the target at row 3
    for (int row = 0; row < 3; ++row) store(k, row, 6, base[6] + change[row]);
    k.BeginCell(3, 6);
    EXPECT_LE(k.StartLevel(0),
              base[6] + change[3] - int(CFastLevel::kLimitMarginDb / kVkgDbPerLevel));
    EXPECT_TRUE(std::isnan(k.TargetLevel(3, 2)));
}

// ------------------------------------------------- whole calibrations

namespace {

struct Outcome {
    CDataSet table{AutoTableFields()};
    HeadlessResult result;
    Journal journal;
};

void Calibrate(Outcome* o, CalibrationMethod method, int points, double start, double end,
               bool fast, const QString& dir, unsigned seed = StandParameters{}.seed) {
    StandParameters params;
    params.seed = seed;
    CSimStand stand(params);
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
                // within 3 dB above the target (no equipment is in the
                // chamber); a stored one is in the window unless the
                // power-limit question came for its cell.
                QSet<QPair<int, int>> limited;
                for (const QJsonObject& rec : fast.journal.records)
                    if (rec.value(QStringLiteral("e")).toString() == QLatin1String("limit"))
                        limited.insert({rec.value(QStringLiteral("row")).toInt(),
                                        rec.value(QStringLiteral("point")).toInt()});
                for (const QJsonObject& rec : fast.journal.records) {
                    const QString e = rec.value(QStringLiteral("e")).toString();
                    const int point = rec.value(QStringLiteral("point")).toInt();
                    // No guess takes the generator past the power limit.
                    if (e == QLatin1String("step") || e == QLatin1String("reading")) {
                        EXPECT_LE(rec.value(QStringLiteral("level")).toInt(),
                                  DbmToLevel(RunSettings{}.maxPowerDbm))
                            << name;
                    }
                    if ((e != QLatin1String("step") && e != QLatin1String("reading")) ||
                        !regulated(point))
                        continue;
                    const double field =
                        e == QLatin1String("step")
                            ? rec.value(QStringLiteral("field")).toDouble()
                            : rec.value(QStringLiteral("field")).toArray().first().toDouble();
                    EXPECT_LE(Db(field / target), 3.0)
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
                EXPECT_LE(fast.result.regulation.maxOvershootDb, 3.0) << name;
            }
}

TEST(FastLevel, WholeSixteenPointRunsAgreeWithTheStepTableInAFractionOfTheReadings) {
    // Stands of three seeds, 80-1000 MHz: each has the compression bands,
    // the bands of wide spread and their edges. Over the three, 95 % of the
    // rows are evaluated within two levels of the step table's (a row at the
    // 6 dB boundary flips with a one-level difference at one point).
    int agreeing = 0, all = 0;
    for (unsigned seed : {3u, 17u, 2026u}) {
        QTemporaryDir dir;
        Outcome fast, steps;
        Calibrate(&fast, CalibrationMethod::ConstField, 16, 80, 1000, true, dir.path(), seed);
        Calibrate(&steps, CalibrationMethod::ConstField, 16, 80, 1000, false, dir.path(), seed);
        ASSERT_TRUE(fast.result.completed) << seed;
        ASSERT_TRUE(steps.result.completed) << seed;
        // Where the amplifier compresses, a 0.5 dB window spans many levels
        // and the two regulators stop at different ones of them: the
        // evaluated level is compared within two level steps.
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
        EXPECT_GE(agree * 100, rows * 94) << seed << ": " << agree << " of " << rows;
        agreeing += agree;
        all += rows;
        EXPECT_LE(fast.result.regulation.MeanReadings(), 1.4) << seed;
        EXPECT_GT(steps.result.regulation.MeanReadings(), 10.0) << seed;
        EXPECT_LE(fast.result.regulation.maxOvershootDb, 3.0) << seed;
        EXPECT_LT(fast.result.machineMs * 5, steps.result.machineMs) << seed;
    }
    EXPECT_GE(agreeing * 100, all * 95) << agreeing << " of " << all;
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
