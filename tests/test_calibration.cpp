/*
 * Tests the calibration core against worked figures: decimal rounding and fixed formatting, the
 * two frequency-grid builders, row evaluation for the constant-power and constant-field methods,
 * the required-point rule, the CDataSet cursor model and its signals, table-wide evaluation,
 * simulated filling, and the command-line tool run as its own process. The row and dB helpers
 * build inputs for EvaluateRow, whose results are read back as a best point number and a level.
 * cli() starts the tool built at ZUVA_CLI_PATH and returns its exit status and both output
 * streams.
 */
#include "calibration/acvclutils.h"
#include "calibration/autotable.h"
#include "calibration/cfindbestvalue.h"
#include "instruments/generatorvkg.h"
#include "tables/dataset.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zuva;

// Negative digit counts mean decimal places, so -3 keeps three decimals. Halves go away from zero
// (2.5 to 3, -2.5 to -3). The float literals check that 80.8f, widened with its binary noise,
// still comes back as 80.8.
TEST(RoundDecimalTest, RoundsLikeAFormattedNumber) {
    struct Case {
        double value;
        int digits;
        double expected;
    };
    const Case cases[] = {
        {2.5, 0, 3},        {-2.5, 0, -3},         {3.5, 0, 4},        {0.4999, 0, 0},
        {199.7, 0, 200},    {200.4, 0, 200},       {1.2345, -2, 1.23}, {0.0005, -3, 0.001},
        {80.8f, -3, 80.8},  {81.608f, -3, 81.608}, {6000, -3, 6000},   {-0.0004, -3, 0},
        {9.9996, -3, 10.0}, {12, 0, 12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundDecimal(c.value, c.digits), c.expected) << c.value << " " << c.digits;
    // 197.84700012207031 is the float 197.847 widened to double, so formatting must not leak the
    // extra digits.
    EXPECT_EQ(FormatFixed(197.84700012207031, 3), QStringLiteral("197.847"));
    // A value that rounds to zero prints without a minus sign.
    EXPECT_EQ(FormatFixed(-0.0004, 3), QStringLiteral("0.000"));
}

// With percent steps, each row is the previous row times (1 + step/100), rounded to three
// decimals, and the last row is clamped to the end. Absolute steps instead keep the first value
// past the end, so 80..200 by 7 ends at 206 and has 19 rows.
TEST(FrequencyGrid, FiguresOfTheStandard) {
    struct Case {
        double start, end, step;
        bool percent;
        int rows;
        QList<double> tail;
    };
    const Case cases[] = {
        {80, 200, 1, true, 94, {197.847, 199.825, 200}},
        {80, 1000, 1, true, 255, {1000}},
        {80, 6000, 1, true, 435, {6000}},
        {30, 6000, 0.1, true, 5302, {6000}},
        {80, 200, 7, false, 19, {192, 199, 206}},
        {80, 200, 10, false, 13, {190, 200}},
        {100, 100, 1, true, 1, {100}},
        {150, 100, 1, true, 1, {150}},  // end below start: one row at the start
    };
    for (const Case& c : cases) {
        const QList<double> g = BuildFrequencyGrid(c.start, c.end, c.step, c.percent);
        ASSERT_EQ(g.size(), c.rows) << c.start << "-" << c.end << " step " << c.step;
        for (int i = 0; i < c.tail.size(); ++i)
            EXPECT_DOUBLE_EQ(g[g.size() - c.tail.size() + i], c.tail[i]);
    }
    const QList<double> head = BuildFrequencyGrid(80, 200, 1, true);
    // Rounding happens at every step: 81.608 × 1.01 = 82.42408, stored as 82.424, and 83.248 ×
    // 1.01 = 84.08048 gives 84.080.
    EXPECT_EQ(head.mid(0, 5), (QList<double>{80, 80.8, 81.608, 82.424, 83.248}));
    EXPECT_DOUBLE_EQ(head[5], 84.080);
    // The smallest steps still advance.
    EXPECT_EQ(BuildFrequencyGrid(30, 30.3, 0.1, true).size(), 11);
    // Eleven rows from 30 to 31 by 0.1: accumulated error must not add a twelfth row.
    EXPECT_EQ(BuildFrequencyGrid(30, 31, 0.1, false).size(), 11);
}

// Here each row is start × (1 + step/100)^k rounded only for output: 80 × 1.01^5 = 84.0808 gives
// 84.081, where the rounded-per-step grid has 84.080.
TEST(FrequencyGrid, ManualVariantCarriesTheUnroundedValue) {
    const QList<double> g = BuildManualGrid(80, 200, 1, true);
    EXPECT_EQ(g.mid(5, 3), (QList<double>{84.081, 84.922, 85.771}));
    EXPECT_DOUBLE_EQ(g.last(), 200);
    // The absolute-step variant also keeps the first value past the end (101).
    EXPECT_EQ(BuildManualGrid(80, 100, 7, false), (QList<double>{80, 87, 94, 101}));
    EXPECT_EQ(BuildManualGrid(80, 80, 1, true).size(), 1);
    // A start at or above the end gives a single row.
    EXPECT_EQ(BuildManualGrid(90, 80, 1, true).size(), 1);
}

namespace {

double nan() {
    return std::numeric_limits<double>::quiet_NaN();
}

EvaluationRow row(QList<double> points, double constValue) {
    EvaluationRow r;
    r.points = std::move(points);
    r.constValue = constValue;
    return r;
}

// Amplitude ratio for a dB offset (20·log10), so 6 dB is a factor of about 1.995.
double dbAbove(double base, double db) {
    return base * std::pow(10.0, db / 20.0);
}

}  // namespace

TEST(Evaluation, ConstantPowerCases) {
    const CalibrationMethod P = CalibrationMethod::ConstPower;
    // 12 readings within 6 dB, 4 far below: the group starts at the lowest of the 12.
    QList<double> sixteen;
    // Points 1..4 are 0.6..0.9; points 5..16 are 5.0..7.2, a span of only about 3.2 dB.
    for (int k = 1; k <= 16; ++k) sixteen << (k <= 4 ? 0.5 + k * 0.1 : 5.0 + (k - 5) * 0.2);
    EvaluationResult r = EvaluateRow(row(sixteen, 150), P, false, 6, false, kVkgDbPerLevel);
    EXPECT_EQ(r.best, 5);
    // The level is const + 20·log10(point 1 / lowest of the group): 150 + 20·log10(0.6/5.0) ≈
    // 131.6, rounded to 132.
    EXPECT_EQ(r.level, int(RoundDecimal(150 + 20 * std::log10(sixteen[0] / 5.0), 0)));

    // A group spanning 6.3 dB fits only with tolerant rounding.
    const QList<double> wide{10, 10.5, dbAbove(10, 6.3), 1};
    // Without tolerance, the group from point 1 holds only 10 and 10.5, two of the three required
    // readings, so there is no group: best 0 and level 255.
    EXPECT_EQ(EvaluateRow(row(wide, 100), P, false, 6, false, kVkgDbPerLevel).best, 0);
    EXPECT_EQ(EvaluateRow(row(wide, 100), P, false, 6, false, kVkgDbPerLevel).level, 255);
    EXPECT_EQ(EvaluateRow(row(wide, 100), P, false, 6, true, kVkgDbPerLevel).best, 1);

    // Candidates 201.2 then 199.7: the second group wins with 200.
    r = EvaluateRow(row({10, dbAbove(10, 1.5), 12, 13}, 201.2), P, false, 6, false, kVkgDbPerLevel);
    // 201.2 + 20·log10(10/11.885) ≈ 199.7, which is below the stored 201 and rounds to 200.
    EXPECT_EQ(r.level, 200);
    EXPECT_EQ(r.best, 2);
    // Candidates 200.4 then 200.3: the stored 200 stays with the first group.
    r = EvaluateRow(row({10, dbAbove(10, 0.1), 12, 13}, 200.4), P, false, 6, false, kVkgDbPerLevel);
    EXPECT_EQ(r.level, 200);
    EXPECT_EQ(r.best, 1);
    // Point 1 the lowest of the group: the level is the reference level.
    r = EvaluateRow(row({5, 6, 7, 30}, 137), P, false, 6, false, kVkgDbPerLevel);
    // Point 1 is itself the lowest reading of the group, so the log ratio is 0 and the const value
    // passes through.
    EXPECT_EQ(r.level, 137);
    EXPECT_EQ(r.best, 1);
    // 10 dB window: 9.9 dB fits, 10.2 only with tolerant rounding.
    EXPECT_EQ(
        EvaluateRow(row({10, 11, dbAbove(10, 9.9), 1}, 100), P, false, 10, false, kVkgDbPerLevel)
            .best,
        1);
    EXPECT_EQ(
        EvaluateRow(row({10, 11, dbAbove(10, 10.2), 1}, 100), P, false, 10, false, kVkgDbPerLevel)
            .best,
        0);
    EXPECT_EQ(
        EvaluateRow(row({10, 11, dbAbove(10, 10.2), 1}, 100), P, false, 10, true, kVkgDbPerLevel)
            .best,
        1);
    // Missing readings take part as 0.01; an empty "const" counts as 0.
    r = EvaluateRow(row({5, nan(), 5.5, 6}, nan()), P, false, 6, false, kVkgDbPerLevel);
    // The 0.01 at point 2 is far below the rest and joins no group. The group 5, 5.5, 6 from point
    // 1 gives 0 + 20·log10(5/5) = 0.
    EXPECT_EQ(r.best, 1);
    EXPECT_EQ(r.level, 0);
    // One window: all four must fit.
    EXPECT_EQ(EvaluateRow(row({5, 5.5, 6, 1}, 100), P, true, 6, false, kVkgDbPerLevel).best, 0);
}

// Here readings are levels, and the window in levels is the window in dB divided by the dB per
// level. The result is the group's highest point and that point's level.
TEST(Evaluation, ConstantFieldCases) {
    const CalibrationMethod F = CalibrationMethod::ConstField;
    // The worked examples hold where a level is 0.25 dB (the window is 24
    // levels wide, 40 for 10 dB).
    const double q = 0.25;
    // Top 120 spans 96..120, which holds 100, 110 and 120 (three of four), so point 3 wins. Top
    // 150 holds only itself.
    EvaluationResult r = EvaluateRow(row({100, 110, 120, 150}, 5.4), F, false, 6, false, q);
    EXPECT_EQ(r.level, 120);
    EXPECT_EQ(r.best, 3);
    r = EvaluateRow(row({100, 110, 120, 150}, 5.4), F, true, 6, false, q);
    EXPECT_EQ(r.level, 255);
    EXPECT_EQ(r.best, 0);
    // Equal tops: the highest point number.
    r = EvaluateRow(row({120, 120, 120, 50}, 5.4), F, false, 6, false, q);
    EXPECT_EQ(r.level, 120);
    EXPECT_EQ(r.best, 3);
    // 16 points, only the 12 lowest fit together: the fifth group is found.
    QList<double> levels;
    for (int k = 1; k <= 12; ++k) levels << 100 + k;        // 101..112
    for (int k = 13; k <= 16; ++k) levels << 200 + k * 10;  // far above
    // The 12 readings 101..112 span 11 levels, inside the 24-level window; required points for 16
    // is 12.
    r = EvaluateRow(row(levels, 5.4), F, false, 6, false, q);
    EXPECT_EQ(r.level, 112);
    EXPECT_EQ(r.best, 12);
    // 10 dB: 40 levels below the top still count.
    EXPECT_EQ(EvaluateRow(row({100, 140, 140, 10}, 5.4), F, false, 10, false, q).level, 140);
    EXPECT_EQ(EvaluateRow(row({99, 140, 130, 10}, 5.4), F, false, 10, false, q).level, 255);
    // The spread is exactly 24 levels, which equals the 6 dB limit at 0.25 dB a level and is
    // accepted.
    EXPECT_EQ(EvaluateRow(row({100, 100, 100, 124}, 3), F, true, 6, false, q).level, 124);

    // The generator's own figure: a level is 70/255 = 0.2745 dB, so the
    // 6 dB window holds 21 levels (5.76 dB) and not 22 (6.04 dB).
    const double g = kVkgDbPerLevel;
    // 21 × 0.27451 ≈ 5.765 dB fits 6 dB; 22 × 0.27451 ≈ 6.039 dB does not.
    const struct {
        int spreadLevels;  // 5.8, 6.0 and 6.2 dB in whole levels, and around them
        bool uniform;
    } spreads[] = {{20, true}, {21, true}, {22, false}, {23, false}, {24, false}};
    for (const auto& c : spreads) {
        const double top = 100 + c.spreadLevels;
        r = EvaluateRow(row({100, 100, 100, top}, 3), F, true, 6, false, g);
        EXPECT_EQ(r.level, c.uniform ? int(top) : 255) << c.spreadLevels << " levels";
        // spreadDb is reported as the level spread times the dB per level.
        if (c.uniform) EXPECT_NEAR(r.spreadDb, c.spreadLevels * g, 1e-4);
    }
    // 10 dB: 36 levels (9.88 dB) fit, 37 (10.16 dB) do not.
    EXPECT_EQ(EvaluateRow(row({100, 100, 100, 136}, 3), F, true, 10, false, g).level, 136);
    EXPECT_EQ(EvaluateRow(row({100, 100, 100, 137}, 3), F, true, 10, false, g).level, 255);
}

// The cases match three quarters of the point count rounded up: 5 × 0.75 = 3.75 becomes 4, and 9 ×
// 0.75 = 6.75 becomes 7.
TEST(Evaluation, RequiredPoints) {
    for (auto [n, required] : {std::pair{4, 3}, {5, 4}, {9, 7}, {16, 12}}) {
        CFindBestConstPower e(0, false, 6);
        for (int k = 1; k <= n; ++k) e.AddPoint(k, 1);
        EXPECT_EQ(e.RequiredPoints(), required) << n;
    }
    CFindBestConstPower one(0, true, 6);
    one.AddPoint(1, 1);
    one.AddPoint(1, 2);  // the same point again only changes its value
    EXPECT_EQ(one.PointCount(), 1);
    // In one-window mode the required count is 4 although PointCount is 1, so it does not follow
    // the points added.
    EXPECT_EQ(one.RequiredPoints(), 4);
}

// FillFrequencies builds the rows detached, so views get one reset and no per-row append signals.
// Edits are buffered until Post, which reports the row index through afterPost.
TEST(DataSet, CursorEditPostAndDetachedViews) {
    CDataSet t(AutoTableFields());
    QSignalSpy posted(&t, &CDataSet::afterPost);
    QSignalSpy resets(&t, &CDataSet::reset);
    QSignalSpy appended(&t, &CDataSet::rowAppended);
    FillFrequencies(t, {80, 81, 82});
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(resets.count(), 1);  // one refresh for the whole detached build
    EXPECT_EQ(appended.count(), 0);
    EXPECT_TRUE(t.IsNull(1, QStringLiteral("Point1")));
    t.MoveTo(1);
    t.Edit();
    EXPECT_TRUE(t.SetFieldValue(QStringLiteral("Point1"), 3.5));
    // Non-numeric text for a numeric field is refused and does not overwrite the buffered 3.5, as
    // the read after Post shows.
    EXPECT_FALSE(t.SetFieldValue(QStringLiteral("Point1"), QStringLiteral("abc")));
    EXPECT_TRUE(t.IsNull(1, QStringLiteral("Point1")));  // not before the post
    t.Post();
    EXPECT_EQ(t.Value(1, QStringLiteral("Point1")).toDouble(), 3.5);
    EXPECT_EQ(posted.last().at(0).toInt(), 1);
    t.Append();
    t.SetFieldValue(QStringLiteral("frequency"), 83);
    t.Post();
    EXPECT_EQ(appended.count(), 1);
    int n = 0;
    // A First/Eof/Next walk visits each row once, including the appended one.
    for (t.First(); !t.Eof(); t.Next()) ++n;
    EXPECT_EQ(n, 4);
    t.EmptyTable();
    EXPECT_EQ(t.RecordCount(), 0);
    t.First();
    // After EmptyTable, First lands directly on Eof.
    EXPECT_TRUE(t.Eof());
}

TEST(DataSet, EvaluateTableWritesEveryRow) {
    CDataSet t(AutoTableFields());
    FillFrequencies(t, {80, 81});
    // Row 0 holds 5.1..5.4; row 1 holds 5 followed by 200, 300, 400, readings far apart.
    for (int r = 0; r < 2; ++r) {
        t.SetValue(r, t.FieldIndex(QStringLiteral("const")), 150);
        for (int k = 1; k <= 4; ++k)
            t.SetValue(r, t.FieldIndex(PointField(k)),
                       r == 0 ? 5.0 + k * 0.1 : (k == 1 ? 5.0 : 100.0 * k));
    }
    EvaluationOptions o;
    o.points = 4;
    int steps = 0;
    // The progress callback runs once per row.
    EvaluateTable(t, o, [&](int) { ++steps; });
    EXPECT_EQ(steps, 2);
    // Both groups fit; the later one (from point 2, candidate 149.8) replaces the first.
    EXPECT_EQ(t.Value(0, QStringLiteral("best")).toInt(), 2);
    EXPECT_EQ(t.Value(0, QStringLiteral("level")).toInt(), 150);
    EXPECT_EQ(t.Value(1, QStringLiteral("best")).toInt(), 0);
    // In row 1 no three readings lie within the window, so it gets the no-group values.
    EXPECT_EQ(t.Value(1, QStringLiteral("level")).toInt(), 255);
}

TEST(DataSet, SimulatedFillFollowsTheGridAndTheMethod) {
    CDataSet t(AutoTableFields());
    // A fixed seed makes the simulated values repeatable from run to run.
    std::mt19937 rng(1);
    SimulatedFillOptions o;
    o.points = 9;
    SimulatedFill(t, o, rng);
    // The default grid is 80..200 MHz by 1%, the same 94 rows as the grid test.
    EXPECT_EQ(t.RecordCount(), 94);
    EXPECT_DOUBLE_EQ(t.Value(93, QStringLiteral("frequency")).toDouble(), 200);
    for (int r = 0; r < t.RecordCount(); ++r) {
        const double c = t.Value(r, QStringLiteral("const")).toDouble();
        EXPECT_GE(c, 150);
        EXPECT_LT(c, 190);
        // Only the first o.points point fields are filled, and the level is left for evaluation.
        EXPECT_FALSE(t.IsNull(r, PointField(9)));
        EXPECT_TRUE(t.IsNull(r, PointField(10)));
        EXPECT_TRUE(t.IsNull(r, QStringLiteral("level")));
    }
    o.method = CalibrationMethod::ConstField;
    SimulatedFill(t, o, rng);
    for (int r = 0; r < t.RecordCount(); ++r) {
        EXPECT_GE(t.Value(r, PointField(1)).toDouble(), 150);
        // For constant field, readings are levels of at least 150, and const lies within 0.76 of
        // 5.4.
        EXPECT_NEAR(t.Value(r, QStringLiteral("const")).toDouble(), 5.4, 0.76);
    }
}

namespace {
struct CliRun {
    int code;
    QString out;
    QString err;
};
CliRun cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ZUVA_CLI_PATH), args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    // Closing stdin lets a tool that reads its table from standard input see the end of the data
    // instead of waiting until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

TEST(ZuvaCli, GridAndEvaluationFromTheCommandLine) {
    CliRun r = cli({"grid", "--start", "80", "--end", "200", "--step", "1"});
    EXPECT_EQ(r.code, 0);
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 94);
    EXPECT_EQ(lines.mid(91), (QStringList{"197.847", "199.825", "200.000"}));
    r = cli({"grid", "--start", "80", "--end", "200", "--step", "7", "--mhz"});
    // --mhz makes the step absolute, so the grid keeps 206 past the end as in BuildFrequencyGrid.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("206.000\n")));
    r = cli({"grid", "--start", "80", "--end", "200", "--step", "1", "--manual"});
    EXPECT_EQ(r.out.split(QLatin1Char('\n')).value(5), QStringLiteral("84.081"));

    // Rows 80 and 81 repeat the dbAbove(10, 1.5) and dbAbove(10, 0.1) evaluation cases, and row 82
    // repeats the missing-readings case with an empty const.
    const QByteArray csv =
        "frequency,const,Point1,Point2,Point3,Point4\n"
        "80,201.2,10,11.885022274370183,12,13\n"
        "81,200.4,10,10.115794542598986,12,13\n"
        "82,,5,,5.5,6\n";
    r = cli({"evaluate", "--method", "power", "--points", "4", "--window", "6"}, csv);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The expected dBm column fits -40 + level × 70/255: level 200 gives 14.90 and level 0 gives
    // -40.00.
    EXPECT_EQ(r.out, QStringLiteral(
                         "frequency,level,best,level_dbm\n80.000,200,2,14.90\n81.000,200,1,14.90\n"
                         "82.000,0,1,-40.00\n"));

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("field.csv")));
    f.open(QIODevice::WriteOnly);
    f.write("frequency,const,Point1,Point2,Point3,Point4\n80,5.4,100,110,120,150\n");
    f.close();
    r = cli({"evaluate", "--method", "field", "--points", "4", "--window", "6", f.fileName()});
    // The input file is passed as a positional argument instead of on stdin. Level 120 gives -40 +
    // 120 × 70/255 ≈ -7.06.
    EXPECT_EQ(r.out, QStringLiteral("frequency,level,best,level_dbm\n80.000,120,3,-7.06\n"));
    r = cli({"evaluate", "--method", "field", "--points", "4", "--window", "6", "--one-window",
             f.fileName()});
    // With no group, the dBm cell is left empty instead of being computed from 255.
    EXPECT_EQ(r.out, QStringLiteral("frequency,level,best,level_dbm\n80.000,255,0,\n"));
}

// Each case breaks one thing: a missing or unknown command or option, text or zero where a number
// is needed, an unknown method, point count or window, a wrong header, a non-numeric cell, or an
// absent file.
TEST(ZuvaCli, BadInputGivesStatusTwoAndAMessage) {
    const QList<QPair<QStringList, QByteArray>> cases = {
        {{}, {}},
        {{"frobnicate"}, {}},
        {{"grid", "--start", "80"}, {}},
        {{"grid", "--start", "abc", "--end", "200", "--step", "1"}, {}},
        {{"grid", "--start", "80", "--end", "200", "--step", "0"}, {}},
        {{"evaluate", "--method", "magic", "--points", "4", "--window", "6"}, "x"},
        {{"evaluate", "--method", "power", "--points", "7", "--window", "6"}, "x"},
        {{"evaluate", "--method", "power", "--points", "4", "--window", "8"}, "x"},
        {{"evaluate", "--method", "power", "--points", "4", "--window", "6"}, "freq,a,b\n1,2,3\n"},
        {{"evaluate", "--method", "power", "--points", "4", "--window", "6"},
         "frequency,const,Point1,Point2,Point3,Point4\n80,1,2,x,4,5\n"},
        {{"evaluate", "--method", "power", "--points", "4", "--window", "6", "/nonexistent.csv"},
         {}},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.first, c.second);
        EXPECT_EQ(r.code, 2) << c.first.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.first.join(' ').toStdString();
    }
}
