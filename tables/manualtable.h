#pragma once

// The manual calibration table: its fields and the operations of its page
// (generate, import from the automatic calibration, fill unmarked rows by
// interpolation, replace equal levels, to and from a calibration file),
// without widgets.

#include "tables/cfiledata.h"
#include "tables/dataset.h"
#include "tables/powerfile.h"

namespace zuva {

// "frequency" (double), "level" (double), "IS_SEL" (row mark); with the
// stand's power meter, "fwd" and "ref" (dBm at the coupler) measured at the
// level "fwd_level".
QList<FieldDef> ManualTableFields();

// Row marks.
constexpr int kMarkPlain = 0;
constexpr int kMarkImported = 1;
constexpr int kMarkByHand = 4;

// The levels a calibration file can hold (a 32-bit whole number).
constexpr double kFileLevelMin = -2147483648.0;
constexpr double kFileLevelMax = 2147483647.0;
// A value as the file's whole number: rounded to nearest, held at the
// file's bounds (never undefined for a value out of range).
int32_t FileInt(double value);

// A clean frequency list: level 0, mark 0 on every row.
void GenerateManualTable(CDataSet& table, double start, double end, double step, bool inPercent);

// Copies "frequency" and "level" of the automatic table up to its first row
// without "best"; mark 1 where "best" is above 0, else 0; and the forward and
// reflected power at that level where the calibration measured them.
// Returns the rows copied.
int ImportFromAutoTable(CDataSet& manual, const CDataSet& automatic);

// Fills unmarked rows between marked rows by linear interpolation over the
// row position (levels with two decimals, mark 0). A marked row without a
// level becomes level 0, mark 0, and is no anchor.
void InterpolateUnmarked(CDataSet& table);

// Replaces every level whose text equals `source` by `destination` (mark 0);
// nothing when `destination` is not a number. Returns the rows changed.
int ReplaceEqualLevels(CDataSet& table, const QString& source, const QString& destination);

// The level as the field writes it: the shortest decimal form (137, 137.5).
QString LevelText(double level);

struct ManualHeader {
    double start = 80;
    double end = 100;
    double step = 1;
    bool inPercent = true;
    double defLevel = 10;
    QString note;
};

// The file of a table (frequency narrowed to single precision, level and
// mark rounded half to even) and the table of a file.
CFileData ToFileData(const CDataSet& table, const ManualHeader& header, const QString& path);
void FromFileData(CDataSet& table, const CFileData& file);
// The forward power of the file's rows whose level is still the one it was
// measured at (the field: the file's limit).
PowerFile PowerOfTable(const CDataSet& table, const CFileData& file);
// The forward power of a file read back into its table (FromFileData's),
// so that saving it again keeps it.
void AttachPower(CDataSet& table, const PowerFile& power);

}  // namespace zuva
