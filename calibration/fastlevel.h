#pragma once

// The fast level regulator ("Быстрая регулировка"): instead of climbing a
// fixed step table on every reading, it predicts the level that puts the
// field on the target from the error in dB, at the generator's dB per level;
// below compression the field follows the output dB for dB. When the amplifier compresses, the
// slope is learned from two readings of the same frequency and point a few levels apart (a
// compressing amplifier only flattens with level, so a slope measured lower down never makes it
// overshoot higher up).
//
// Where a frequency starts: neighbouring frequencies need nearly the same
// level, so a new frequency starts from the level the previous one ended at
// for the same point, lowered by a margin, never from a guess above it. The
// field can still jump between neighbours (an amplifier band edge, a chamber
// resonance), and a reading taken there at the old level overshoots. So the
// margin is wide (kBlindMarginDb) wherever nothing is known of the frequency
// yet (the first point of the run) and wherever an earlier point needed a
// level far from its neighbour's there; elsewhere it is one level when the
// neighbour's reading stood above the target, none when at or below it.

#include <QHash>
#include <QSet>

#include <optional>

namespace zuva {

class CFastLevel {
public:
    // The generator's output dB per level.
    explicit CFastLevel(double dbPerLevel) : dbPerLevel_(dbPerLevel) {}
    double DbPerLevel() const { return dbPerLevel_; }
    // A reading at or below this is the probe's noise floor, not a field:
    // it is never used for prediction.
    static constexpr float kFloorVm = 0.1f;
    // The start below the previous frequency's level where the frequency is
    // known to be smooth (one level: 0.27 dB), and where it is not.
    static constexpr int kStartMarginLevels = 1;
    static constexpr double kBlindMarginDb = 13.0;
    // A level this far (in output dB) from the previous frequency's marks
    // the frequency as one where the field jumps.
    static constexpr double kJumpDb = 0.75;
    // Far from the target on a reading near the noise floor (where the
    // probe's error is largest), aim this much short so that a reading a
    // little low cannot carry the next one over.
    static constexpr double kFarDb = 6.0;
    static constexpr double kShortOfFarDb = 0.5;
    static constexpr float kNearFloorVm = 1.0f;
    // The slope is learned from readings at least this many levels apart
    // (1.6 dB: the probe's 1 % noise is then a few per cent of it).
    static constexpr int kSlopeBaseLevels = 6;

    // Forgets everything (a new run).
    void Reset();
    // A new cell: the frequency in grid row `row` at point k.
    void BeginCell(int row, int point);
    // Where the cell starts: near the level the previous frequency ended at
    // for this point; `fallback` when none is known.
    int StartLevel(int fallback);
    // The level to set after reading `field` V/m at `level` for `target`
    // (outside the window). `climb` is the level the fixed steps would set,
    // taken while the field is at the noise floor.
    int Next(int level, float field, float target, int climb);
    // The cell's reading at `level` was stored (`field` V/m).
    void Reached(int level, float field, float target);

    // Frequencies (grid rows) where the field was seen to jump.
    const QSet<int>& JumpRows() const { return jumpRows_; }

private:
    double dbPerLevel_;
    struct Sample {
        int level;
        double db;
    };
    struct Reach {
        int level;
        int row;
        bool aboveTarget;
        bool inWindow;
        bool jumped;
    };
    std::optional<Sample> last_;  // this cell's previous usable reading
    QHash<int, Reach> reached_;   // per point: where its last cell ended
    QSet<int> jumpRows_;
    int firstPoint_ = 0;  // the run's first regulated point
    int row_ = -1;
    int point_ = 0;
};

}  // namespace zuva
