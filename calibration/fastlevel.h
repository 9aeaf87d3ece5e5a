#pragma once

// The fast level regulator ("Быстрая регулировка"): instead of climbing a
// fixed step table on every reading, it predicts the level that puts the
// field on the target from the error in dB and the slope of field against
// level: the generator's dB per level below compression; where the amplifier
// compresses, the slope two readings of the cell a few levels apart measured,
// or until then the one an earlier point measured at this frequency nearest
// this level (the same amplifier curve).
//
// Where a frequency starts: every reading stored in the window tells the
// level that puts the field exactly on the target there (the "target level",
// the level moved by the reading's error in dB). The points are measured one
// after another over the whole grid, so from the second point on the earlier
// points have already measured how the needed level changes from one
// frequency to the next (the amplifier's gain, its compression, the antenna):
// a frequency starts at this point's target level at the previous frequency,
// moved by that change as the earlier points saw it, and where the pattern
// over the area drifts steadily, by this point's own drift last time too;
// the guess is tried on each earlier point first, and its worst miss there
// is the margin below it. Where an earlier point reached or left the power
// limit (a band edge), where few points are known, and at the first point,
// which knows only its own past while the field can jump from one frequency
// to the next without warning, the start is well below the guess and the
// first reading measures the field from there.
// During a calibration there is no equipment in the chamber, and a start
// above the target by up to 3 dB is allowed; the power limit never is passed
// (the run bounds every level by it).

#include <QHash>
#include <QSet>

namespace zuva {

class CFastLevel {
public:
    // The generator's output dB per level.
    explicit CFastLevel(double dbPerLevel) : dbPerLevel_(dbPerLevel) {}
    double DbPerLevel() const { return dbPerLevel_; }
    // A reading at or below this is the probe's noise floor, not a field:
    // it is never used for prediction.
    static constexpr float kFloorVm = 0.1f;
    // Earlier points whose target levels changed from the previous frequency
    // by amounts this far apart (output dB) mark a frequency where the field
    // changes unevenly over the area.
    static constexpr double kJumpDb = 0.75;
    // Where nothing safe is known (the first point; an uneven frequency),
    // a frequency starts this much below the best guess: its first reading
    // then measures the field from below.
    static constexpr double kBlindMarginDb = 16.0;
    // Fewer earlier points than this do not measure how unevenly the field
    // changes: their spread is not trusted for the margin.
    static constexpr int kFewPoints = 4;
    // Where an earlier point reached or left the power limit between the
    // previous frequency and this one (a band edge), the start is this much
    // below the guess.
    static constexpr double kLimitMarginDb = 6.0;
    // How many frequencies back a point's own target level is looked for
    // (past rows left at the power limit).
    static constexpr int kLookBackRows = 3;
    // Where the amplifier compresses (a slope under half the generator's),
    // the ±0.25 dB window spans many levels: the regulator aims this far
    // below the target, near where a climb from below first enters the
    // window, so that its levels agree with the step table's.
    static constexpr double kCompressedAimDb = 0.2;
    // The slope is learned from readings at least this many levels apart
    // (1.6 dB: the probe's 1 % noise is then a few per cent of it).
    static constexpr int kSlopeBaseLevels = 6;

    // Forgets everything (a new run).
    void Reset();
    // A new cell: the frequency in grid row `row` at point k.
    void BeginCell(int row, int point);
    // Where the cell starts (see above); `fallback` when nothing is known.
    int StartLevel(int fallback) const;
    // The level to set after reading `field` V/m at `level` for `target`
    // (outside the window). `climb` is the level the fixed steps would set,
    // taken while the field is at the noise floor.
    int Next(int level, float field, float target, int climb);
    // The cell's reading at `level` was stored (`field` V/m).
    void Reached(int level, float field, float target);

    // The level, with its fraction, that puts the field on the target at
    // grid row `row` and point k, from a reading stored in the window there
    // (NaN when none was).
    double TargetLevel(int row, int point) const;
    // The slope (dB of field per level) measured at grid row `row` nearest
    // `level`; the generator's own where none was.
    double SlopeAt(int row, double level) const;
    // How far below the target a step with this slope aims.
    double AimBelowDb(double slope) const;

private:
    double dbPerLevel_;
    struct Sample {
        int level;
        double db;
    };
    QList<Sample> samples_;                  // this cell's usable readings
    double slope_ = 0;                       // the slope this cell last regulated with
    QHash<int, QHash<int, double>> target_;  // per point: grid row -> target level
    // Per grid row: slopes measured there (at the middle of their span).
    QHash<int, QList<QPair<double, double>>> rowSlopes_;
    QHash<int, QSet<int>> limited_;  // per point: rows left below the target (the limit)
    int row_ = -1;
    int point_ = 0;
};

}  // namespace zuva
