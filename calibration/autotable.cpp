/*
 * Builds, fills and evaluates the automatic calibration table held in a CDataSet. FillFrequencies
 * and SimulatedFill empty the table and append one record per grid frequency. EvaluateTable then
 * reads each row's point and const cells through ReadEvaluationRow, passes them to EvaluateRow,
 * and writes back level and best. It also writes the forward and reflected power that PowerAtLevel
 * derives for that level. Column names come only from PointField, ForwardField and ReflectedField,
 * and ReadEvaluationRow's index arithmetic relies on the column order that AutoTableFields sets.
 */
#include "autotable.h"

#include "instruments/generatorvkg.h"

#include "acvclutils.h"

#include <cmath>
#include <limits>

namespace zuva {

QString PointField(int k) {
    return QStringLiteral("Point%1").arg(k);
}

QString ForwardField(int k) {
    return QStringLiteral("Fwd%1").arg(k);
}

QString ReflectedField(int k) {
    return QStringLiteral("Ref%1").arg(k);
}

QList<FieldDef> AutoTableFields() {
    QList<FieldDef> f{{QStringLiteral("frequency"), FieldType::Double}};
    // The Point columns follow "frequency" without a gap, so Point k sits at FieldIndex(Point1) +
    // k - 1.
    for (int k = 1; k <= kMaxPoints; ++k) f.append({PointField(k), FieldType::Double});
    f.append({QStringLiteral("const"), FieldType::Double});
    f.append({QStringLiteral("level"), FieldType::Integer});
    f.append({QStringLiteral("best"), FieldType::Integer});
    for (int k = 1; k <= kMaxPoints; ++k) f.append({ForwardField(k), FieldType::Double});
    for (int k = 1; k <= kMaxPoints; ++k) f.append({ReflectedField(k), FieldType::Double});
    f.append({QStringLiteral("fwd"), FieldType::Double});
    f.append({QStringLiteral("ref"), FieldType::Double});
    return f;
}

// Stops at the first valid Fwd cell found; an empty table gives false.
bool HasForwardPower(const CDataSet& table) {
    for (int row = 0; row < table.RecordCount(); ++row)
        for (int k = 1; k <= kMaxPoints; ++k)
            if (table.Value(row, ForwardField(k)).isValid()) return true;
    return false;
}

double PowerAtLevel(const CDataSet& table, int row, CalibrationMethod method, int points, int level,
                    double* reflectedDbm) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (reflectedDbm) *reflectedDbm = none;
    // Points are numbered from 1, so nearest = 0 means no point with forward power has been found
    // yet.
    int nearest = 0;
    double nearestLevel = 0;
    for (int k = 1; k <= points; ++k) {
        if (!table.Value(row, ForwardField(k)).isValid()) continue;
        // Constant power: every point at the row's one level; constant
        // field: the point's column is its level.
        const QVariant at = method == CalibrationMethod::ConstPower
                                ? table.Value(row, QStringLiteral("const"))
                                : table.Value(row, PointField(k));
        if (!at.isValid()) continue;
        // The comparison is strict, so on a tie the lower-numbered point is kept: for level 160,
        // points read at 150 and 170 are both 10 away and the one read at 150 stays.
        if (nearest == 0 || std::abs(at.toDouble() - level) < std::abs(nearestLevel - level)) {
            nearest = k;
            nearestLevel = at.toDouble();
        }
    }
    if (nearest == 0) return none;
    // Example: the nearest point was read at level 158 and level 160 is asked for; both powers are
    // raised by 2 * kVkgDbPerLevel dB.
    const double shift = (level - nearestLevel) * kVkgDbPerLevel;
    const QVariant ref = table.Value(row, ReflectedField(nearest));
    // Only the nearest point's Ref cell is used; if that cell is empty, the reflected value stays
    // NaN even when other points have one.
    if (ref.isValid() && reflectedDbm) *reflectedDbm = ref.toDouble() + shift;
    return table.Value(row, ForwardField(nearest)).toDouble() + shift;
}

namespace {

void StorePowerAtLevel(CDataSet& table, int row, const EvaluationOptions& o, int level) {
    double ref = 0;
    // PowerAtLevel overwrites ref with NaN before anything else, so its initial 0 is never stored.
    const double fwd = PowerAtLevel(table, row, o.method, o.points, level, &ref);
    // NaN is stored as a null QVariant, so the cell reads as empty rather than as a number.
    table.SetValue(row, table.FieldIndex(QStringLiteral("fwd")),
                   std::isfinite(fwd) ? QVariant(fwd) : QVariant());
    table.SetValue(row, table.FieldIndex(QStringLiteral("ref")),
                   std::isfinite(ref) ? QVariant(ref) : QVariant());
}

}  // namespace

void FillFrequencies(CDataSet& table, const QList<double>& frequencies) {
    table.DisableControls();
    table.EmptyTable();
    for (double f : frequencies) {
        table.Append();
        table.SetFieldValue(QStringLiteral("frequency"), f);
        table.Post();
    }
    table.First();
    table.EnableControls();
}

namespace {
double cell(const CDataSet& table, int row, int field) {
    const QVariant v = table.Value(row, field);
    // An empty cell becomes NaN, which is how EvaluateRow receives a missing reading.
    return v.isValid() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

EvaluationRow ReadEvaluationRow(const CDataSet& table, int row, int points) {
    EvaluationRow r;
    r.points.reserve(points);
    const int first = table.FieldIndex(PointField(1));
    // This relies on the Point columns being contiguous; the first `points` of them are read.
    for (int k = 0; k < points; ++k) r.points.append(cell(table, row, first + k));
    r.constValue = cell(table, row, table.FieldIndex(QStringLiteral("const")));
    return r;
}

void EvaluateTable(CDataSet& table, const EvaluationOptions& o,
                   const std::function<void(int)>& progress) {
    table.DisableControls();
    const int level = table.FieldIndex(QStringLiteral("level"));
    const int best = table.FieldIndex(QStringLiteral("best"));
    for (int row = 0; row < table.RecordCount(); ++row) {
        // Progress gets 1-based row numbers, before that row is evaluated.
        if (progress) progress(row + 1);
        const EvaluationResult r =
            EvaluateRow(ReadEvaluationRow(table, row, o.points), o.method, o.oneWindow, o.windowDb,
                        o.tolerantRounding, o.dbPerLevel);
        table.SetValue(row, level, r.level);
        table.SetValue(row, best, r.best);
        // Uses the level just evaluated; a row without forward power gets empty "fwd" and "ref".
        StorePowerAtLevel(table, row, o, r.level);
    }
    table.First();
    table.EnableControls();
}

void SimulatedFill(CDataSet& table, const SimulatedFillOptions& o, std::mt19937& rng,
                   const std::function<void(int)>& progress) {
    // Gives 0..n-1, and 0 for any n <= 0.
    auto rnd = [&rng](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % unsigned(n)); };
    table.DisableControls();
    table.EmptyTable();
    // Example: limit 3 and factor 1.8 give a target of 5.4.
    const double target = o.limit * double(o.fieldFactor);
    const bool power = o.method == CalibrationMethod::ConstPower;
    auto fillRow = [&](double frequency, bool first) {
        table.Append();
        table.SetFieldValue(QStringLiteral("frequency"), frequency);
        // Adds up to a quarter of the limit in 0.01 steps: for limit 3, rnd(75) makes it 5.40 to
        // 6.14.
        const double near = target + rnd(int(o.limit * 0.25 * 100)) * 0.01;
        table.SetFieldValue(QStringLiteral("const"), power ? double(rnd(40) + 150) : near);
        for (int k = 1; k <= o.points; ++k) {
            double v;
            // Constant field: every point is a generator level from 150 to 189.
            if (!power) {
                v = rnd(40) + 150;
            } else if (k == 1) {
                v = near;
            } else if (first) {
                v = target + rnd(int(o.limit * 100)) * 0.01;
            } else if (k == 2) {
                v = target + rnd(int(o.limit * 0.5 * 100)) * 0.01;
            } else {
                // For limit 3 and target 5.4, this spans 1.66 to 5.40.
                v = target - rnd(int(o.limit * 125)) * 0.01;
                if (v < 0) v = 0.5;
            }
            table.SetFieldValue(PointField(k), v);
        }
        table.Post();
    };
    // Frequencies advance in float. Both sides of the loop test go through RoundDecimal(…, -3), so
    // float noise near the end neither adds nor drops the last row.
    float f = static_cast<float>(o.start);
    fillRow(f, true);
    const double last = RoundDecimal(o.end, -3);
    while (RoundDecimal(f, -3) < last) {
        // Progress here is the current frequency truncated to an int, not a row number.
        if (progress) progress(static_cast<int>(f));
        const float next = NextFrequency(f, float(o.end), float(o.step), o.inPercent);
        // Ends the loop if NextFrequency does not advance, so a zero step cannot loop forever.
        if (!(next > f)) break;
        // Formatting to 3 decimals and parsing back stores the decimal value rather than the
        // float's binary expansion.
        fillRow(FormatFixed(next, 3).toDouble(), false);
        f = next;
    }
    table.First();
    table.EnableControls();
}

}  // namespace zuva
