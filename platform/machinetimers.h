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
    // Something that falls due at a machine time of its own (-1: nothing due),
    // such as a simulated instrument's next reply.
    void Add(std::function<qint64()> dueMs, std::function<void()> fire);
    // Called with every step the clock is moved on (to pace a run in real time).
    void SetPacing(std::function<void(qint64 ms)> pace) { pace_ = std::move(pace); }
    // Fires the next timer due; false when none is running.
    bool Step();

private:
    struct Entry {
        QTimer* timer;
        std::function<void()> fire;
        bool tracked = false;
        qint64 dueMs = 0;
        std::function<qint64()> due;  // instead of a timer
    };
    qint64 Now() const { return clock_.now().toMSecsSinceEpoch(); }
    void Track();
    MachineClock& clock_;
    std::function<void(qint64)> pace_;
    QList<Entry> entries_;
};

}  // namespace zuva
