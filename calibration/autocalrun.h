#pragma once

// The automatic calibration run: point by point and frequency by frequency
// it regulates the generator level on fresh probe readings until the field is
// within +-0.25 dB of the target (constant field), or records the field at
// the level found at point 1 (constant power), honours the amplifier's stop
// points, pauses, stops, restarts from a point and evaluates the result.
// The page drives it through its handlers; zuva-cli drives it with no window.

#include "calibration/autotable.h"
#include "calibration/fastlevel.h"
#include "instruments/dataep600.h"
#include "instruments/probecontrol.h"
#include "instruments/generatorvkg.h"
#include "instruments/readinggate.h"
#include "instruments/stoppoints.h"
#include "tables/dataset.h"
#include "platform/run.h"

#include <QDateTime>
#include <QVariant>
#include <QObject>
#include <QString>

#include <limits>
#include <memory>

class QTimer;

namespace zuva {

// A wait window as the run uses it (the page's CWaiter; nothing headless).
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void Show() = 0;
    virtual void SetMessage(const QString& text) = 0;
    virtual void SetMax(int max) = 0;
    virtual void SetMode(int mode) = 0;
    virtual void Stop() = 0;
};

// What the run reads from the page's controls (read afresh when needed, so
// that "*1.8", the poll period and "Не сбрасывать мощность" act during a run).
struct RunSettings {
    CalibrationMethod method = CalibrationMethod::ConstPower;
    int points = 4;
    double start = 80;
    double end = 200;
    double step = 1;
    bool inPercent = true;
    int limit = 3;
    float fieldFactor = 1.8f;
    int axis = 0;  // 0 total, 1 X, 2 Y, 3 Z
    int periodMs = 1000;
    bool lastPower = false;
    int modulation = 0;
    int depth = 80;
    bool log = false;
    bool oneWindow = false;
    bool tolerantRounding = false;
    int maxPowerDbm = -2;
    // "Быстрая регулировка": the predictive regulator instead of the step table.
    bool fastLevel = false;
    // How often the run looks at the probe's last reading.
    int tickMs = 100;
};

// How the regulation went: readings per frequency and point (a "cell"), and
// the furthest any reading at a regulated point went above the target.
struct RegulationStats {
    int cells = 0;              // readings stored
    int readings = 0;           // probe readings they took
    int maxReadings = 0;        // the most one cell took
    double maxOvershootDb = 0;  // 0 when no reading was above the target
    double MeanReadings() const { return cells ? double(readings) / cells : 0.0; }
};

// The read-outs of the run, in numbers (NaN or -1: nothing to show).
struct RunReadouts {
    // How a read-out stands: as usual; over the target by more than 25 %
    // (the field) or at the limit (the level); stored.
    enum class Mark { Normal, Over, Stored };
    double mhz = std::numeric_limits<double>::quiet_NaN();  // NaN with `between`: none now
    int level = -1;
    double field = std::numeric_limits<double>::quiet_NaN();
    double fieldBefore = std::numeric_limits<double>::quiet_NaN();
    Mark levelMark = Mark::Normal;
    Mark fieldMark = Mark::Normal;
    // Between two frequencies (a reading was just stored).
    bool between = false;
};

// Where the run's settings come from (the page's controls, or a headless
// run's fixed ones), and the wait window it shows while it builds or
// evaluates the table.
class IAutoCalSettings {
public:
    virtual ~IAutoCalSettings() = default;
    virtual RunSettings Settings() = 0;
    // The grid's end moved up to its start.
    virtual void SetEndFrequency(double mhz) = 0;
    // Shows the settings of a run restored from its journal.
    virtual void ApplySettings(const RunSettings& settings) = 0;
    // What the run waits for while the window is shown.
    enum class Wait { Grid, Evaluation, StopPointPause };
    // `mhz`: the frequency of a stop point's pause.
    virtual std::unique_ptr<IProgress> MakeWaiter(Wait what, double mhz = 0) = 0;
};

// How a run began: "Старт", "Пересчет" from a point, or taking up a run
// restored from its journal.
enum class RunStart { Fresh, Recalc, Restore };

// One reading that went into the table.
struct CalReading {
    int row = 0;
    double mhz = 0;
    int point = 0;
    int level = 0;                         // the generator level it was taken at
    double value = 0;                      // what the point's column got (V/m, or the level)
    QVariant constValue;                   // "const" after it (null when the row has none)
    float total = 0, x = 0, y = 0, z = 0;  // the probe's reading, V/m
    // Forward and reflected power at the coupler as the reading was taken,
    // dBm (NaN: no meter on the stand, or no reflected channel).
    double forwardDbm = std::numeric_limits<double>::quiet_NaN();
    double reflectedDbm = std::numeric_limits<double>::quiet_NaN();
};

class CForwardPower;

class CAutoCalRun : public IRun {
    Q_OBJECT
public:
    // Its step timer "tick" looks at the probe's last reading (RunSettings::tickMs);
    // in fast mode "reading" acts on a reading as soon as it arrives.
    CAutoCalRun(CDataSet& table, IAutoCalSettings& view, IProbeControl& probe, IStopPoints& stops,
                CGeneratorLink& link, IRunOperator& op, QObject* parent = nullptr);
    // With a meter connected, every reading records the forward and
    // reflected power; a meter that fails then ends the run (a reading is
    // never stored without what the stand's meter should have said).
    void SetForwardPower(CForwardPower* power) { power_ = power; }

    bool InstrumentsReady();
    // A fresh run from the first frequency and point: false when it did not
    // begin (instruments missing, the operator declined).
    bool Start() override;
    void Pause() override;
    // Goes on after a pause, or takes up a restored run.
    void Resume() override;
    // Asks the operator, then ends the run.
    void Stop() override;
    // "Пересчет" from a selected cell (row and field name).
    void Recalc(int row, const QString& field);
    // Going on applies the level again.
    bool Hold() override;
    void Release(bool wasRunning) override;
    // Ends the run without asking (the operator has already decided why).
    void Abort(const QString& reason);
    // Takes up a restored table: the run waits, paused, at this row and
    // point; "Продолжить" (Resume) or Start carries on from there. With every
    // reading already taken (point past the last) the table is evaluated.
    void Restore(int row, int point);
    bool RestorePending() const { return restorePending_; }

    // The run is going (not paused, not over).
    bool Running() const { return running_; }
    // The point being measured, 1..points.
    int PointNumber() const { return pointNumber_; }
    const CGeneratorVKG& Generator() const { return generator_; }

    // Counts for the operator and the command-line tool.
    const QList<int>& ReadingsPerPoint() const { return readingsPerPoint_; }
    const QList<int>& StepsPerPoint() const { return stepsPerPoint_; }
    const RegulationStats& Regulation() const { return regulation_; }
    bool Evaluated() const { return evaluated_; }
    // The options of the run's own evaluation of its table (at its end).
    const EvaluationOptions& EvaluatedWith() const { return evaluatedWith_; }

    const RunReadouts& Readouts() const { return readouts_; }

signals:
    // The probe is to stand at point k from now on (the operator is asked to
    // place it; the simulated stand moves it).
    void pointRequested(int k);
    // The point the run is at, for the picture (0: none).
    void pointShown(int k);
    // The run's time starts again from zero.
    void clockReset();
    // The table got its rows or its point columns for a run.
    void tableLayoutChanged();
    // Stored values changed: the chart's axes follow.
    void tableChanged();
    // A point's reading went into the table (V/m for constant power, the
    // level for constant field).
    void readingStored(const zuva::CalReading& reading);
    // A run began (after the operator's confirmations) at this row and point.
    void runStarted(const zuva::RunSettings& settings, int row, int point, zuva::RunStart how);
    // A regulation step: the field read at `level` and the level set next.
    void levelStepped(int row, int point, int level, double field, int next);
    // The level could not go higher: the operator stopped, or went on.
    void powerLimitAnswered(int row, int point, bool stop);
    // A row left without its reading (too small a field at the limit).
    void readingSkipped(int row, int point);
    void readoutsChanged(const zuva::RunReadouts& readouts);
    // The run wants this modulation on the generator (0: off).
    void modulationWanted(int index, int depth);

private:
    void Tick();
    void ReadingArrived();
    // Where the fast regulator starts a cell, within the generator's levels.
    int FastStart(int fallback) const;
    void ReadingStep();
    // The run is over: stopped, or failed with the reason.
    void EndRun(RunEnd end, const QString& reason);
    EvaluationOptions evaluatedWith_;
    // The tests reach the single steps through this.
    friend struct AutoCalRunAccess;
    void PrepareRun();
    void StopRun();
    void PauseRun();
    void ResumeRun();
    void TuneFrequency();
    bool LevelStep();
    bool StoreReading();
    void NextRow();
    void Evaluate();
    void ContinueRestored();
    // Takes the run up at row `row`, point k, as "Пересчет" from that cell does.
    void BeginAt(int row, int k, RunStart how);
    float ReadProbeValue();
    float Target();
    // The probe has said nothing usable for too long: asks the operator.
    // False when the run is to stop.
    bool AskProbeSilent();
    // The generator link is lost: the run ends, the operator is told.
    void FailOnLostLink();
    void FailOnMeter(double mhz, const QString& why);
    void BuildGrid();
    void ResetCounters();
    void Count(QList<int>& list);
    // The point's level is regulated (constant field, or point 1 of constant power).
    bool Regulated() const;
    CDataSet& table_;
    IAutoCalSettings& view_;
    RunReadouts readouts_;
    void ShowReadouts() { emit readoutsChanged(readouts_); }
    IProbeControl& probe_;
    IStopPoints& stops_;
    CForwardPower* power_ = nullptr;
    bool powerRecorded_ = false;  // the meter was connected when the run began
    bool meterFailed_ = false;    // and then gave no reading: the run ended
    QTimer* tick_;
    QTimer* reading_;
    bool inTick_ = false;
    CGeneratorLink& link_;
    IRunOperator& op_;
    CGeneratorVKG generator_;
    bool running_ = false;
    int pointNumber_ = 1;
    QList<int> readingsPerPoint_;
    QList<int> stepsPerPoint_;
    QString fieldTooSmall_;
    CFastLevel fast_;
    RegulationStats regulation_;
    int cellReadings_ = 0;
    bool evaluated_ = false;
    // Between PrepareRun and StopRun (also while paused).
    bool active_ = false;
    bool restorePending_ = false;
    // The output was switched off for a question: going on applies the level again.
    bool outputHeldOff_ = false;
    CReadingGate gate_;
    QDateTime runStartedAt_;
};

}  // namespace zuva
