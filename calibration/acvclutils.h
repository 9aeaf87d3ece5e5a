#pragma once

// Number helpers of the calibration: decimal rounding through text, the next
// frequency of a grid, and the grid itself.

#include <QList>
#include <QString>

#include <functional>

namespace zuva {

// value rounded to 10^digits (digits 0 or negative: -3 keeps three decimals)
// the way a formatted number rounds: half away from zero on the decimal
// digits, then once more in binary to drop the noise.
double RoundDecimal(double value, int digits);

// Text of a number with `decimals` decimals, rounded half away from zero,
// "." as separator ("%.3f" of the grid).
QString FormatFixed(double value, int decimals);

// The frequency after `current`: current + current * step % (never above end)
// in percent mode, current + step in MHz mode (may pass end). Single precision.
float NextFrequency(float current, float end, float step, bool inPercent);

// The calibration grid from start to end (MHz): the first row is the start
// rounded to three decimals in single precision, every later row the value
// of its "%.3f" text. `progress` (optional) gets the whole part of the
// working frequency before each step.
QList<double> BuildFrequencyGrid(double start, double end, double step, bool inPercent,
                                 const std::function<void(int)>& progress = {});

// The manual table's grid: the same steps, but the unrounded value is
// carried and compared with the end (so the third decimal may differ).
QList<double> BuildManualGrid(double start, double end, double step, bool inPercent);

}  // namespace zuva
