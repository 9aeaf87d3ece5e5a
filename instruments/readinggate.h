#pragma once

// Which probe readings a run may use. A generator change needs kSettleMs to
// reach the field, so a reading whose query was sent earlier describes the
// field before the change and is dropped. With nothing usable for
// SilentAfterMs the probe is taken for silent. Every run that reads the probe
// takes its readings through one of these.

#include "instruments/dataep600.h"
#include "platform/platform.h"

#include <QtGlobal>

#include <limits>

namespace zuva {

class CReadingGate {
public:
    static constexpr int kSettleMs = 50;
    // Silent after this many poll periods, and at least kSilentMinMs.
    static constexpr int kSilentPeriods = 5;
    static constexpr int kSilentMinMs = 3000;
    static qint64 SilentAfterMs(int periodMs) {
        return qMax<qint64>(qint64(kSilentPeriods) * periodMs, kSilentMinMs);
    }

    // The level or frequency took effect now: only readings asked for from
    // kSettleMs on count, and the wait for one starts.
    void Changed() {
        const qint64 now = NowMs();
        settledAtMs_ = now + kSettleMs;
        waitingSinceMs_ = now;
    }
    // The wait for a reading starts again (after a question, say).
    void Rewait() { waitingSinceMs_ = NowMs(); }
    // Nothing counts until the next Changed.
    void Close() { settledAtMs_ = std::numeric_limits<qint64>::max(); }

    // A fresh reading asked for after the change settled: true, and the
    // reading is taken (no longer fresh). A fresh but stale one is dropped.
    bool Take(CDataEP600& data) const {
        if (!data.IsFresh()) return false;
        data.ClearFresh();
        return data.QueryMs() >= settledAtMs_;
    }
    // A fresh reading asked for too early is dropped; a usable one is left
    // fresh. True when one is there.
    bool Usable(CDataEP600& data) const {
        if (data.IsFresh() && data.QueryMs() < settledAtMs_) data.ClearFresh();
        return data.IsFresh();
    }
    qint64 WaitedMs() const { return NowMs() - waitingSinceMs_; }
    bool Silent(int periodMs) const { return WaitedMs() >= SilentAfterMs(periodMs); }

private:
    static qint64 NowMs() { return Clock().now().toMSecsSinceEpoch(); }
    qint64 settledAtMs_ = std::numeric_limits<qint64>::min();
    qint64 waitingSinceMs_ = 0;
};

}  // namespace zuva
