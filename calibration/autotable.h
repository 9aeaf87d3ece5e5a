#pragma once

// The automatic calibration table: its columns, the grid build into it, the
// evaluation of every row, and the made-up fill for trying the page.

#include "cfindbestvalue.h"
#include "tables/dataset.h"

#include <functional>
#include <random>

namespace zuva {

constexpr int kMaxPoints = 16;

// "frequency", "Point1".."Point16", "const", "level", "best"; with a power
// meter on the stand, the forward and reflected power (dBm, at the coupler)
// of each point's reading, "Fwd1".."Fwd16" and "Ref1".."Ref16", and those at
// the evaluated level, "fwd" and "ref".
QList<FieldDef> AutoTableFields();
QString PointField(int k);
QString ForwardField(int k);
QString ReflectedField(int k);
// Whether any reading of the table has its forward power.
bool HasForwardPower(const CDataSet& table);

// Empties the table and fills "frequency" with the grid (every other cell null).
void FillFrequencies(CDataSet& table, const QList<double>& frequencies);

// The row as the evaluation reads it (the first `points` point columns).
EvaluationRow ReadEvaluationRow(const CDataSet& table, int row, int points);

struct EvaluationOptions {
    CalibrationMethod method = CalibrationMethod::ConstPower;
    int points = 4;
    bool oneWindow = false;
    int windowDb = 6;
    bool tolerantRounding = false;
    // The generator's dB per level (constant field).
    double dbPerLevel = 0;
};

// Forward power at `level` (and the reflected, NaN without): the point read
// nearest to that level, moved by the generator's dB between the two; NaN
// where no point has its power.
double PowerAtLevel(const CDataSet& table, int row, CalibrationMethod method, int points, int level,
                    double* reflectedDbm = nullptr);

// Writes "level" and "best" of every row, and where the points have their
// forward power, "fwd" and "ref" at that level: from the point read nearest
// to it, moved by the generator's dB between the two levels; `progress` gets
// the row number.
void EvaluateTable(CDataSet& table, const EvaluationOptions& options,
                   const std::function<void(int)>& progress = {});

// The made-up readings of the page's hidden test fill.
struct SimulatedFillOptions {
    CalibrationMethod method = CalibrationMethod::ConstPower;
    int points = 4;
    double start = 80;
    double end = 200;
    double step = 1;
    bool inPercent = true;
    int limit = 3;
    float fieldFactor = 1.8f;
};
void SimulatedFill(CDataSet& table, const SimulatedFillOptions& options, std::mt19937& rng,
                   const std::function<void(int)>& progress = {});

}  // namespace zuva
