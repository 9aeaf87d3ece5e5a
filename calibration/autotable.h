#pragma once

// The automatic calibration table: its columns, the grid build into it, the
// evaluation of every row, and the made-up fill for trying the page.

#include "cfindbestvalue.h"
#include "tables/dataset.h"

#include <functional>
#include <random>

namespace zuva {

constexpr int kMaxPoints = 16;

// "frequency", "Point1".."Point16", "const", "level", "best".
QList<FieldDef> AutoTableFields();
QString PointField(int k);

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

// Writes "level" and "best" of every row; `progress` gets the row number.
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
