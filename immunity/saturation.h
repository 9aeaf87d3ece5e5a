#pragma once

// The saturation check's table and arithmetic, without widgets.

#include "tables/dataset.h"

#include <functional>

namespace zuva {

// The standard's linearity check steps the drive down by 5.1 dB; the field
// must fall by no more than that and by no less than 2 dB short of it.
constexpr double kSaturationStepDb = 5.1;
constexpr double kSaturationShortfallDb = 2.0;
// The second pass is this many levels lower: the whole number of levels
// nearest to the standard's step without passing it (18 levels, 4.94 dB, at
// 70/255 dB a level; 20 at 0.25 dB).
int SaturationLevelDrop(double dbPerLevel);
// The band a row's field drop is judged in, for the drive drop actually
// applied (a row near level 0 drops less): [drive - 2 dB, drive].
struct SaturationBand {
    double driveDb = 0;
    double low = 0;
    double high = 0;
};
SaturationBand SaturationBandFor(double driveDropDb);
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

// The verdict mark for a field drop: 2 (compressed) below the band, 1 above
// it, otherwise `current` (a verdict of an earlier run stays).
int SaturationMark(float saturationDb, const SaturationBand& band, int current);

// Copies "frequency" and "level" of the manual table, mark 0.
void CopyFromManualTable(CDataSet& saturation, const CDataSet& manual,
                         const std::function<void(int)>& progress = {});

// Stores one reading of a row in the given pass (1: at the calibrated level,
// 0: the lower one, `driveDropDb` below it, which also computes the ratio,
// the verdict and the band it was judged in, "ToleransMin" and
// "ToleransMax"); returns the next pass. A zero field at the calibrated level
// gives the floor (red); a zero field at the lower level only gives the
// ceiling.
int StoreSaturationReading(CDataSet& table, int row, int pass, float total, double driveDropDb);
// With a power meter: the forward power of a pass ("FwdCalc", "FwdTest",
// dBm). After the lower pass, "FwdDrop" is their difference, and the row's
// mark is the standard's linearity verdict on it: the forward power must
// fall by no less than the drive's drop less 2 dB (3.1 dB for 5.1 dB).
void StoreSaturationPower(CDataSet& table, int row, int pass, double forwardDbm,
                          double driveDropDb);

}  // namespace zuva
