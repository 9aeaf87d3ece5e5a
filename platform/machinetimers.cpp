/*
 * Runs QTimers and due-time callbacks on a MachineClock without an event loop. Add only records
 * entries. Each Step calls Track to refresh every entry's due time, picks the earliest tracked
 * entry, moves the clock on to it (calling the pacing hook first) and fires it.
 */
#include "machinetimers.h"

#include <QTimer>

namespace zuva {

void CMachineTimers::Add(const IRun& run) {
    for (const IRun::StepTimer& t : run.StepTimers()) Add(t.timer, t.fire);
}

void CMachineTimers::Add(QTimer* timer, std::function<void()> fire) {
    entries_.append({timer, std::move(fire)});
}

void CMachineTimers::Add(std::function<qint64()> dueMs, std::function<void()> fire) {
    Entry e{nullptr, std::move(fire)};
    e.due = std::move(dueMs);
    entries_.append(std::move(e));
}

void CMachineTimers::Track() {
    const qint64 now = Now();
    for (Entry& e : entries_) {
        if (e.due) {
            e.dueMs = e.due();
            // A negative result from the callback leaves the entry out of this Step.
            e.tracked = e.dueMs >= 0;
        } else if (!e.timer->isActive()) {
            e.tracked = false;
        } else if (!e.tracked) {
            e.tracked = true;
            e.dueMs = now + e.timer->interval();
        }
    }
}

bool CMachineTimers::Step() {
    Track();
    int next = -1;
    // The strict "<" gives a tie to the entry added first.
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].tracked && (next < 0 || entries_[i].dueMs < entries_[next].dueMs)) next = i;
    if (next < 0) return false;
    const qint64 now = Now();
    // An entry that is already overdue fires at once, and the clock is never moved backwards.
    if (entries_[next].dueMs > now) {
        if (pace_) pace_(entries_[next].dueMs - now);
        clock_.Advance(entries_[next].dueMs - now);
    }
    entries_[next].fire();
    // Still on (or started again by its own handler): due one interval on.
    Entry& e = entries_[next];
    if (e.timer && e.timer->isActive()) e.dueMs = Now() + e.timer->interval();
    return true;
}

}  // namespace zuva
