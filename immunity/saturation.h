#pragma once

// The saturation check's table and arithmetic, without widgets.

#include "tables/dataset.h"

#include <functional>

namespace zuva {

constexpr int kSaturationLevelDrop = 20;  // the second pass is this many levels lower
constexpr float kSaturationLow = 3.0f;    // below: compressed (mark 2)
constexpr float kSaturationHigh = 5.0f;   // above: mark 1
constexpr double kToleranceMin = 3.1;     // the chart's tolerance lines
constexpr double kToleranceMax = 5.1;
// The ratio stored when one of the fields is zero (the table keeps finite
// numbers only): the lowest figure for no field at the calibrated level, the
// highest for none at the lower level.
constexpr float kSaturationFloorDb = -99.0f;
constexpr float kSaturationCeilingDb = 99.0f;

// "frequency", "level", "FieldCalc", "FieldTest", "Saturation",
// "ToleransMin", "ToleransMax", "IS_SEL".
QList<FieldDef> SaturationTableFields();

// 20 log10(calc / test) in single precision.
float SaturationDb(float fieldCalc, float fieldTest);

// The verdict mark for a saturation value: 2 below 3.0 dB, 1 above 5.0 dB,
// otherwise `current` (a verdict of an earlier run stays).
int SaturationMark(float saturationDb, int current);

// Copies "frequency" and "level" of the manual table, mark 0.
void CopyFromManualTable(CDataSet& saturation, const CDataSet& manual,
                         const std::function<void(int)>& progress = {});

// Stores one reading of a row in the given pass (1: at the calibrated level,
// 0: the lower one, which also computes the ratio, verdict and tolerances);
// returns the next pass. A zero field at the calibrated level gives the floor
// (red); a zero field at the lower level only gives the ceiling.
int StoreSaturationReading(CDataSet& table, int row, int pass, float total);

}  // namespace zuva
