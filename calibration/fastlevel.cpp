#include "fastlevel.h"

#include <QtGlobal>

#include <cmath>

namespace zuva {

void CFastLevel::Reset() {
    *this = CFastLevel(dbPerLevel_);
}

void CFastLevel::BeginCell(int row, int point) {
    if (firstPoint_ == 0) firstPoint_ = point;
    row_ = row;
    point_ = point;
    last_.reset();
}

int CFastLevel::StartLevel(int fallback) {
    const auto it = reached_.constFind(point_);
    if (it == reached_.constEnd()) return fallback;
    // Nothing known of this frequency, a jump seen here by an earlier
    // point, or a neighbour that never reached the target (the limit):
    // its level says nothing safe about this one.
    const bool blind =
        point_ == firstPoint_ || jumpRows_.contains(row_) || !it->inWindow || it->jumped;
    // A smooth neighbour: its level, one lower when its reading stood above
    // the target (the start never lies above it).
    const int margin = blind ? int(std::ceil(kBlindMarginDb / dbPerLevel_))
                             : (it->aboveTarget ? kStartMarginLevels : 0);
    return qMax(0, it->level - margin);
}

int CFastLevel::Next(int level, float field, float target, int climb) {
    // Noise is no measurement: climb as the fixed steps would.
    if (!(field > kFloorVm) || !(target > 0)) return climb;
    const double db = 20.0 * std::log10(double(field));
    double slope = dbPerLevel_;
    // Two readings a few levels apart measure the slope; closer ones measure
    // mostly the probe's noise.
    if (last_ && std::abs(level - last_->level) >= kSlopeBaseLevels) {
        const double measured = (db - last_->db) / double(level - last_->level);
        // Compression flattens the slope; it never steepens beyond the
        // generator's own, and a slope too flat to measure is taken as flat.
        if (measured > 0) slope = qBound(0.02, measured, dbPerLevel_);
    }
    last_ = Sample{level, db};
    double errorDb = 20.0 * std::log10(double(target)) - db;
    if (errorDb > kFarDb && field < kNearFloorVm) errorDb -= kShortOfFarDb;
    long steps = std::lround(errorDb / slope);
    if (steps == 0) steps = errorDb > 0 ? 1 : -1;  // outside the window: move
    return level + int(steps);
}

void CFastLevel::Reached(int level, float field, float target) {
    const auto it = reached_.constFind(point_);
    // A level far from the previous frequency's: the field jumps here, and
    // the later points take this frequency with the wide margin; so does
    // this point at its next frequency (a jump seldom comes alone).
    const bool jumped = it != reached_.constEnd() && it->row == row_ - 1 &&
                        std::abs(level - it->level) * dbPerLevel_ > kJumpDb;
    if (jumped) jumpRows_.insert(row_);
    const bool inWindow =
        field > kFloorVm && std::abs(20.0 * std::log10(double(field) / double(target))) <= 0.25;
    reached_.insert(point_, Reach{level, row_, field > target, inWindow, jumped});
}

}  // namespace zuva
