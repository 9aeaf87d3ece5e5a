#pragma once

// What every run of the stand (calibration, immunity test, saturation check)
// offers its page, its journal recorder and a headless driver: Start, Pause,
// Resume, Stop, a question's Hold and Release, a state signal and one end
// with its reason. A run owns its step timers; a run on machine time fires
// them through StepTimers(). It tells what happened in numbers (signals and
// RunNote records for the event log): the words are its reader's.

#include "platform/runoperator.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>

class QTimer;

namespace zuva {

// Where a run stands.
enum class RunState { Idle, Running, Paused };

// What a run tells the event log, with its numbers.
enum class RunEvent {
    Started,            // rows; the test: its file and dwell
    Completed,          // rows; the calibration: its regulation figures
    StoppedByOperator,  // row
    LinkLost,           // mhz, row (or point), rows
    ProbeSilent,        // mhz, point; ms: how long nothing usable came
    FieldTooSmall,      // value: the field, V/m
    Field,              // a calibration reading: mhz, level, point, total/x/y/z
};

struct RunNote {
    RunKind kind = RunKind::Calibration;
    RunEvent event = RunEvent::Started;
    int rows = 0;
    int row = -1;
    int point = 0;
    double mhz = std::numeric_limits<double>::quiet_NaN();
    double level = 0;
    double value = 0;
    qint64 ms = 0;
    QString file;
    // A calibration's end: readings and how the regulation went.
    int points = 0;
    int readings = 0;
    double meanReadings = 0;
    int maxReadings = 0;
    bool fastLevel = false;
    float total = 0, x = 0, y = 0, z = 0;
};

class IRunLog {
public:
    virtual ~IRunLog() = default;
    virtual void Note(const RunNote& note) = 0;
};

// The program's event log (appLog) in words; writes nothing when there is none.
IRunLog& AppRunLog();
// The words of a note as the event log gets them: its kind ("INFO", "ERROR",
// "FIELD") and text.
QPair<QString, QString> RunNoteText(const RunNote& note);

class IRun : public QObject {
    Q_OBJECT
public:
    explicit IRun(QObject* parent = nullptr) : QObject(parent) {}

    // False when it did not start (the operator was told or declined).
    virtual bool Start() = 0;
    // Pause keeps the place; Resume carries on from it.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Ends the run (the calibration asks the operator first).
    virtual void Stop() = 0;
    // A question that waits for a person: the run stands still with the
    // generator's output off. Returns whether it was running; Release with
    // that answer goes on or leaves it paused.
    virtual bool Hold() = 0;
    virtual void Release(bool wasRunning) = 0;

    RunState State() const { return state_; }
    // Under way (also while paused).
    bool Active() const { return state_ != RunState::Idle; }
    bool Paused() const { return state_ == RunState::Paused; }
    RunEnd End() const { return end_; }
    // Why the last run ended short of its end (empty when it did not):
    // "stopped by the operator", "generator link lost: ...".
    QString EndReason() const { return endReason_; }

    // The event log (the program's by default).
    void SetLog(IRunLog* log) { log_ = log; }

    // A step timer and what its timeout reaches.
    struct StepTimer {
        QTimer* timer;
        std::function<void()> fire;
    };
    const QList<StepTimer>& StepTimers() const { return timers_; }
    // The step timer of this name ("tick", "dwellTimer", ...), or null.
    const StepTimer* FindStep(const char* name) const;
    // Whether it is on; fires it by hand when it is on (true when it was).
    bool StepOn(const char* name) const;
    bool FireStep(const char* name) const;

signals:
    void stateChanged(zuva::RunState state);
    void finished(zuva::RunEnd end);

protected:
    // A timer of the run's own whose timeout reaches `fire`.
    QTimer* AddStepTimer(const char* name, std::function<void()> fire);
    // Emits stateChanged when the state changes.
    void SetState(RunState state);
    // A run begins: End() is Running, no reason.
    void Begin();
    // The run is over: Idle, then finished(end).
    void Finish(RunEnd end, const QString& reason = {});
    void Note(const RunNote& note) { (log_ ? *log_ : AppRunLog()).Note(note); }

private:
    RunState state_ = RunState::Idle;
    RunEnd end_ = RunEnd::None;
    QString endReason_;
    IRunLog* log_ = nullptr;
    QList<StepTimer> timers_;
};

}  // namespace zuva
