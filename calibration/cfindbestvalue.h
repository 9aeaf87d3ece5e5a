#pragma once

// Uniform-field evaluation of one calibration row: find a group of the
// required number of points (75 %, or all 4 in the one-window method) whose
// values fit in a 6 dB (or 10 dB) window, and from it the calibration level
// and the point that fixes it.

#include <QList>

namespace zuva {

struct ST_POINTS {
    int index = 0;    // point number 1..16
    float value = 0;  // field V/m (constant power) or generator level (constant field)
};

// Constant power: the points hold fields measured at one level, refLevel is
// that level.
class CFindBestConstPower {
public:
    CFindBestConstPower(float refLevel, bool oneWindow, int windowDb);
    virtual ~CFindBestConstPower() = default;

    void AddPoint(int index, float value);
    int PointCount() const { return static_cast<int>(points.size()); }
    int RequiredPoints() const;
    bool Calculate(bool tolerantRounding);
    float GetResult() const { return result; }
    int GetBestPoint() const { return bestPoint; }
    // The uniform group the result came from (point numbers), and its spread
    // in dB; empty when none was found.
    const QList<int>& Group() const { return group; }
    float GroupSpreadDb() const { return groupSpreadDb; }

protected:
    void SortPoints();

    float firstValue = 0;
    float refLevel = 0;
    int bestPoint = 0;
    float result = 255;
    bool oneWindow = false;
    float windowDb = 6;
    QList<ST_POINTS> points;
    QList<int> group;
    float groupSpreadDb = 0;
};

// Constant field: the points hold the levels that brought each point to the
// target field. A point fits when its level lies within the window below the
// top, the window's dB turned into levels at the generator's dB per level
// (inclusive).
class CFindBestConstField : public CFindBestConstPower {
public:
    CFindBestConstField(float refLevel, bool oneWindow, int windowDb, double dbPerLevel)
        : CFindBestConstPower(refLevel, oneWindow, windowDb), dbPerLevel_(dbPerLevel) {}
    bool Calculate();

private:
    double dbPerLevel_;
};

// One row of a table, as the evaluation reads it: empty cells are null.
struct EvaluationRow {
    QList<double> points;   // Point1..PointN; NaN for an empty cell
    double constValue = 0;  // "const"; NaN for an empty cell
};

struct EvaluationResult {
    int level = 255;
    int best = 0;
    QList<int> group;     // the points of the uniform group (none: not found)
    double spreadDb = 0;  // the group's spread
    double marginDb = 0;  // what the window left over it
};

enum class CalibrationMethod { ConstField = 0, ConstPower = 1 };

// Evaluates one row: a point that is empty or not above 0 takes part as
// 0.01 (a missing reading); an empty "const" counts as 0. `dbPerLevel` is
// the generator's (constant field: levels are turned into dB with it).
EvaluationResult EvaluateRow(const EvaluationRow& row, CalibrationMethod method, bool oneWindow,
                             int windowDb, bool tolerantRounding, double dbPerLevel);

}  // namespace zuva
