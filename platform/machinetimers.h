#pragma once

// Runs a set of QTimers on machine time, with no event loop: each Step moves
// the machine clock to the timer that falls due first and fires it. A timer
// counts from when the scheduler first sees it running, and from its last
// firing while it stays on. What zuva-cli uses to play a whole run in
// moments instead of hours of stand time.

#include "platform/platform.h"
#include "platform/run.h"

#include <QList>

#include <functional>

class QTimer;

namespace zuva {

class CMachineTimers {
public:
    explicit CMachineTimers(MachineClock& clock) : clock_(clock) {}

    // `fire` is what the timer's timeout reaches.
    void Add(QTimer* timer, std::function<void()> fire);
    // A run's step timers.
    void Add(const IRun& run);
    // Fires the next timer due; false when none is running.
    bool Step();

private:
    struct Entry {
        QTimer* timer;
        std::function<void()> fire;
        bool tracked = false;
        qint64 dueMs = 0;
    };
    qint64 Now() const { return clock_.now().toMSecsSinceEpoch(); }
    void Track();
    MachineClock& clock_;
    QList<Entry> entries_;
};

}  // namespace zuva
