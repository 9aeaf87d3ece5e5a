/*
 * Finds the uniform group of one calibration row. The points are loaded with AddPoint and sorted
 * by value, and a run of neighbouring sorted values that fits inside the dB window gives the level
 * and the point that fixes it. The constant-field class keeps the base class's storage but hides
 * Calculate with a scan over generator levels. EvaluateRow builds the object for the method, feeds
 * it the row and copies the result, group and margin out.
 */
#include "cfindbestvalue.h"

#include "acvclutils.h"

#include <algorithm>
#include <cmath>

namespace zuva {

CFindBestConstPower::CFindBestConstPower(float ref, bool one, int window)
    : refLevel(ref), oneWindow(one), windowDb(static_cast<float>(window)) {}

// Point 1's value is kept as the reference for the constant-power ratio; a repeated index
// overwrites its value instead of adding a point.
void CFindBestConstPower::AddPoint(int index, float value) {
    if (index == 1) firstValue = value;
    bool found = false;
    for (ST_POINTS& p : points) {
        if (p.index == index) {
            p.value = value;
            found = true;
        }
    }
    if (!found) points.append(ST_POINTS{index, value});
}

int CFindBestConstPower::RequiredPoints() const {
    if (oneWindow) return 4;
    // 75 % of the points, rounded: 16 points need 12.
    return static_cast<int>(RoundDecimal(PointCount() * 75 * 0.01, 0));
}

void CFindBestConstPower::SortPoints() {
    std::stable_sort(points.begin(), points.end(),
                     [](const ST_POINTS& a, const ST_POINTS& b) { return a.value < b.value; });
}

bool CFindBestConstPower::Calculate(bool tolerantRounding) {
    SortPoints();
    const int r = RequiredPoints();
    const int n = PointCount();
    // 255 stays as the result when no window fits.
    result = 255;
    group.clear();
    bool found = false;
    const float limit = tolerantRounding ? windowDb + 0.5f : windowDb;
    // Since the points ascend, the window of r neighbours starting at i fits when every member
    // lies less than the limit above point i. With tolerant rounding, a 6 dB window accepts up to
    // 6.5 dB.
    for (int i = 0; i + r <= n && r > 0; ++i) {
        bool fits = true;
        for (int j = i; j < i + r; ++j) {
            const float d =
                static_cast<float>(-20.0 * std::log10(points[i].value / points[j].value));
            if (!(d >= 0 && d < limit)) {
                fits = false;
                break;
            }
        }
        if (!fits) continue;
        // The reference level moved by the dB between point 1 and the window's lowest value.
        // Example: point 1 at 10 V/m, lowest at 5 V/m and reference 20 give 26.02, kept as 26; a
        // later window replaces it when its candidate is at or below that.
        const float ratio = static_cast<float>(20.0 * std::log10(firstValue / points[i].value));
        const float candidate = ratio + refLevel;
        if (result >= candidate) {
            result = static_cast<float>(RoundDecimal(candidate, 0));
            bestPoint = points[i].index;
            found = true;
            group.clear();
            for (int j = i; j < i + r; ++j) group << points[j].index;
            groupSpreadDb =
                static_cast<float>(20.0 * std::log10(points[i + r - 1].value / points[i].value));
        }
    }
    return found;
}

bool CFindBestConstField::Calculate() {
    SortPoints();
    const int r = RequiredPoints();
    const int n = PointCount();
    // Scans from the highest level down and returns at the first top whose r−1 lower neighbours
    // lie within the window. With 6 dB at 0.25 dB per level, a top of 100 accepts levels down to
    // 76.
    for (int c = n - 1; c >= r - 1 && r > 0; --c) {
        const float top = points[c].value;
        int count = 1;
        // The window in levels; a level on its lower edge still fits.
        const double window = windowDb / dbPerLevel_;
        for (int i = c - 1; i >= c - r + 1; --i)
            if (points[i].value >= top - window - 1e-9) ++count;
        if (count >= r) {
            result = top;
            bestPoint = points[c].index;
            group.clear();
            for (int i = c - r + 1; i <= c; ++i) group << points[i].index;
            groupSpreadDb = static_cast<float>((top - points[c - r + 1].value) * dbPerLevel_);
            return true;
        }
    }
    return false;
}

EvaluationResult EvaluateRow(const EvaluationRow& row, CalibrationMethod method, bool oneWindow,
                             int windowDb, bool tolerantRounding, double dbPerLevel) {
    const float ref = std::isnan(row.constValue) ? 0.0f : static_cast<float>(row.constValue);
    auto add = [&](CFindBestConstPower& e) {
        for (int i = 0; i < row.points.size(); ++i) {
            const double v = row.points[i];
            e.AddPoint(i + 1, (std::isnan(v) || !(v > 0)) ? 0.01f : static_cast<float>(v));
        }
    };
    EvaluationResult out;
    if (method == CalibrationMethod::ConstPower) {
        CFindBestConstPower e(ref, oneWindow, windowDb);
        add(e);
        e.Calculate(tolerantRounding);
        out.level = static_cast<int>(e.GetResult());
        out.best = e.GetBestPoint();
        out.group = e.Group();
        out.spreadDb = e.GroupSpreadDb();
    } else {
        CFindBestConstField e(ref, oneWindow, windowDb, dbPerLevel);
        add(e);
        e.Calculate();
        out.level = static_cast<int>(e.GetResult());
        out.best = e.GetBestPoint();
        out.group = e.Group();
        out.spreadDb = e.GroupSpreadDb();
    }
    // The margin is what the window leaves above the group's spread. The group, collected in value
    // order, is then sorted by point number.
    if (!out.group.isEmpty()) out.marginDb = windowDb - out.spreadDb;
    std::sort(out.group.begin(), out.group.end());
    return out;
}

}  // namespace zuva
