#include "fastlevel.h"

#include <QtGlobal>

#include <cmath>

namespace zuva {

void CFastLevel::Reset() {
    *this = CFastLevel(dbPerLevel_);
}

void CFastLevel::BeginCell(int row, int point) {
    row_ = row;
    point_ = point;
    samples_.clear();
    slope_ = dbPerLevel_;
}

double CFastLevel::TargetLevel(int row, int point) const {
    const auto p = target_.constFind(point);
    if (p == target_.constEnd()) return std::nan("");
    return p->value(row, std::nan(""));
}

double CFastLevel::AimBelowDb(double slope) const {
    return slope < 0.5 * dbPerLevel_ ? kCompressedAimDb : 0.0;
}

double CFastLevel::SlopeAt(int row, double level) const {
    double slope = dbPerLevel_;
    const auto known = rowSlopes_.constFind(row);
    if (known == rowSlopes_.constEnd()) return slope;
    double nearest = -1;
    for (const auto& [at, m] : *known)
        if (nearest < 0 || std::abs(at - level) < nearest) {
            nearest = std::abs(at - level);
            slope = m;
        }
    return slope;
}

int CFastLevel::StartLevel(int fallback) const {
    auto level = [this](double l) {
        // The target levels are the window's middle; where the amplifier
        // compresses, the cell aims lower in it.
        const double slope = SlopeAt(row_, l);
        return qMax(0, int(std::lround(l - AimBelowDb(slope) / slope)));
    };
    // This point's own target level at the nearest frequency before this one.
    int back = 1;
    double own = std::nan("");
    for (; back <= kLookBackRows && std::isnan(own); ++back) own = TargetLevel(row_ - back, point_);
    const int from = row_ - (back - 1);
    // How the needed level changed from there to here, as the points
    // measured before this one saw it.
    double shift = 0, lowest = 0, highest = 0;
    int seen = 0;
    double lowestHere = std::nan("");
    // An earlier point that reached the power limit at one of the two
    // frequencies but not at the other changed by an amount nobody measured,
    // and a large one (a band edge); one left at the limit at both says
    // nothing either way.
    bool unmeasured = false;
    for (auto p = limited_.constBegin(); p != limited_.constEnd(); ++p)
        if (p.key() != point_ && p->contains(row_) != p->contains(from)) unmeasured = true;
    for (auto p = target_.constBegin(); p != target_.constEnd(); ++p) {
        if (p.key() == point_) continue;
        const double here = p->value(row_, std::nan(""));
        if (std::isnan(here)) continue;
        if (std::isnan(lowestHere) || here < lowestHere) lowestHere = here;
        const double there = p->value(from, std::nan(""));
        if (std::isnan(there)) continue;
        const double d = here - there;
        lowest = seen ? qMin(lowest, d) : d;
        highest = seen ? qMax(highest, d) : d;
        shift += d;
        ++seen;
    }
    const double blind = kBlindMarginDb / dbPerLevel_;
    // With enough earlier points measured here and at the two frequencies
    // before, two guesses are tried on each of them first (leaving it out of
    // the others): the others' common change alone, or that plus the point's
    // own change last time beyond the common one (where the pattern over the
    // area drifts steadily, as in a band of wide spread). The better one is
    // taken, and its worst miss on the earlier points is the margin.
    const double own2 = TargetLevel(row_ - 2, point_);
    if (from == row_ - 1 && !std::isnan(own2) && !unmeasured) {
        QList<QPair<double, double>> changes;  // (now, last time) per earlier point
        for (auto p = target_.constBegin(); p != target_.constEnd(); ++p) {
            if (p.key() == point_) continue;
            const double a = p->value(row_, std::nan(""));
            const double b = p->value(row_ - 1, std::nan(""));
            const double c = p->value(row_ - 2, std::nan(""));
            if (!std::isnan(a) && !std::isnan(b) && !std::isnan(c)) changes.append({a - b, b - c});
        }
        const int n = int(changes.size());
        if (n >= kFewPoints) {
            double now = 0, before = 0;
            for (const auto& c : changes) now += c.first, before += c.second;
            // Three guesses: the common change; that and the point's own
            // drift beyond it last time; the mean of the common change from
            // each of the two frequencies before (half the reading noise).
            double worst[3] = {0, 0, 0};
            double total[3] = {0, 0, 0};
            for (const auto& c : changes) {
                const double othersNow = (now - c.first) / (n - 1);
                const double othersBefore = (before - c.second) / (n - 1);
                const double miss[3] = {c.first - othersNow,
                                        c.first - othersNow - (c.second - othersBefore),
                                        c.first - othersNow - 0.5 * (othersBefore - c.second)};
                for (int k = 0; k < 3; ++k) {
                    worst[k] = qMax(worst[k], std::abs(miss[k]));
                    total[k] += std::abs(miss[k]);
                }
            }
            const double common = own + now / n;
            const double guesses[3] = {common, common + (own - own2) - before / n,
                                       0.5 * (common + own2 + (now + before) / n)};
            int best = 0;
            for (int k = 1; k < 3; ++k)
                if (total[k] < total[best]) best = k;
            const double guess = guesses[best];
            if (worst[best] * SlopeAt(row_, own) <= kJumpDb) return level(guess);
            return level(guess - qMin(blind, worst[best]));
        }
    }
    if (!std::isnan(own) && seen > 0) {
        // The points went different ways here (a band where the field's
        // pattern over the area changes fast), or the few points before this
        // one changed much: this point may go as far again beyond the lowest
        // of them, and starts that much lower (at most the blind margin).
        // How far apart they went is judged in field dB: where the amplifier
        // compresses, a small change of field takes many levels.
        // A few points that agree on a large change say little of how the
        // next one changes (a band edge): only a small common change is
        // trusted from them.
        const double spread =
            seen < kFewPoints ? qMax(highest - lowest, std::abs(shift) / seen) : highest - lowest;
        if (!unmeasured && spread * SlopeAt(row_, own) <= kJumpDb) return level(own + shift / seen);
        // A few points are no measure of how far the field's pattern moves.
        if (seen < kFewPoints) return level(own + qMin(0.0, lowest) - blind);
        if (unmeasured) return level(own + qMin(0.0, lowest) - kLimitMarginDb / dbPerLevel_);
        return level(own + lowest - qMin(blind, 2 * spread));
    }
    // The first point knows only its own past, and the field can jump from
    // one frequency to the next without warning; a point's first frequency
    // knows only where the other points' fields are.
    if (!std::isnan(own)) return level(own - blind);
    if (!std::isnan(lowestHere)) return level(lowestHere - blind);
    return fallback;
}

int CFastLevel::Next(int level, float field, float target, int climb) {
    // Noise is no measurement: climb as the fixed steps would.
    if (!(field > kFloorVm) || !(target > 0)) return climb;
    const double db = 20.0 * std::log10(double(field));
    // The slope between this reading and the cell's earlier one nearest in
    // level that lies a few levels away (closer ones measure mostly the
    // probe's noise): near the target the amplifier may compress, and only a
    // slope measured there tells how far to go.
    double slope = dbPerLevel_;
    bool measured = false;
    const Sample* base = nullptr;
    for (const Sample& a : samples_)
        if (std::abs(level - a.level) >= kSlopeBaseLevels &&
            (!base || std::abs(level - a.level) < std::abs(level - base->level)))
            base = &a;
    if (base) {
        const double m = (db - base->db) / double(level - base->level);
        // Compression flattens the slope; it never steepens beyond the
        // generator's own, and a slope too flat to measure is taken as flat.
        if (m > 0) {
            slope = qBound(0.02, m, dbPerLevel_);
            measured = true;
            rowSlopes_[row_].append({0.5 * (level + base->level), slope});
        }
    }
    // Until this cell has measured its own, the slope an earlier point
    // measured at this frequency (the same amplifier curve) nearest this level.
    if (!measured) slope = SlopeAt(row_, level);
    slope_ = slope;
    samples_.append(Sample{level, db});
    const double errorDb = 20.0 * std::log10(double(target)) - db - AimBelowDb(slope);
    long steps = std::lround(errorDb / slope);
    if (steps == 0) steps = errorDb > 0 ? 1 : -1;  // outside the window: move
    return level + int(steps);
}

void CFastLevel::Reached(int level, float field, float target) {
    if (!(field > kFloorVm) || !(target > 0)) return;
    // The slope between this cell's earlier reading and its last one, when
    // they lie a few levels apart, serves the later points' steps here.
    const double db = 20.0 * std::log10(double(field));
    for (const Sample& a : samples_) {
        if (std::abs(level - a.level) < kSlopeBaseLevels) continue;
        const double measured = (db - a.db) / double(level - a.level);
        if (measured > 0)
            rowSlopes_[row_].append({0.5 * (level + a.level), qBound(0.02, measured, dbPerLevel_)});
    }
    const double errorDb = 20.0 * std::log10(double(target) / double(field));
    // Only a reading in the window says where the target is (one at the
    // power limit says only that it is further up).
    if (std::abs(errorDb) > 0.25) {
        if (errorDb > 0) limited_[point_].insert(row_);
        return;
    }
    target_[point_].insert(row_, level + errorDb / slope_);
}

}  // namespace zuva
