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
#include "instruments/stoppoints.h"
#include "tables/dataset.h"
#include "platform/runoperator.h"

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

// The read-outs of the run.
struct RunLabels {
    QString freq, power, probe, probeOld;
    QString powerColour = QStringLiteral("navy");
    QString probeColour = QStringLiteral("navy");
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
    virtual std::unique_ptr<IProgress> MakeWaiter(int8_t mode) = 0;
};

// Where a calibration stands.
enum class CalRunState { Idle, Running, Paused };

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
};

class CAutoCalRun : public QObject {
    Q_OBJECT
public:
    CAutoCalRun(CDataSet& table, IAutoCalSettings& view, IProbeControl& probe, IStopPoints& stops,
                QTimer* tick, CGeneratorLink& link, IRunOperator& op, QObject* parent = nullptr);

    bool InstrumentsReady();
    // The handlers.
    void Start();
    void Pause();
    void Stop();
    // "Пересчет" from a selected cell (row and field name).
    void Recalc(int row, const QString& field);
    void Tick();
    // A question that waits for a person: the run stands still with the
    // generator's output off. Returns whether it was running; Release with
    // that answer goes on (the level is applied again) or leaves it paused.
    bool Hold();
    void Release(bool wasRunning);
    // Ends the run without asking (the operator has already decided why).
    void Abort(const QString& reason);
    // Takes up a restored table: the run waits, paused, at this row and
    // point; "Продолжить" (Pause) or Start carries on from there. With every
    // reading already taken (point past the last) the table is evaluated.
    void Restore(int row, int point);
    bool RestorePending() const { return restorePending_; }

    // A run is under way (also while paused).
    bool Running() const { return running_; }
    // The point being measured, 1..points.
    int PointNumber() const { return pointNumber_; }
    const CGeneratorVKG& Generator() const { return generator_; }

    // A generator change needs this long to reach the field: a reading whose
    // query was sent earlier does not count.
    static constexpr int kSettleMs = 50;
    // With no usable reading for this many poll periods (and at least
    // kSilentMinMs) the probe is taken for silent and the operator asked.
    static constexpr int kSilentPeriods = 5;
    static constexpr int kSilentMinMs = 3000;
    static qint64 SilentAfterMs(int periodMs) {
        return qMax<qint64>(qint64(kSilentPeriods) * periodMs, kSilentMinMs);
    }

    // Counts for the operator and the command-line tool.
    const QList<int>& ReadingsPerPoint() const { return readingsPerPoint_; }
    const QList<int>& StepsPerPoint() const { return stepsPerPoint_; }
    const RegulationStats& Regulation() const { return regulation_; }
    bool Evaluated() const { return evaluated_; }
    // Why the last run ended without its evaluation (empty when it did not).
    QString StopReason() const { return stopReason_; }
    // The options of the run's own evaluation of its table (at its end).
    const EvaluationOptions& EvaluatedWith() const { return evaluatedWith_; }

    const RunLabels& Readouts() const { return labels_; }

signals:
    // The probe is to stand at point k from now on (the operator is asked to
    // place it; the simulated stand moves it).
    void pointRequested(int k);
    // The point the run is at, for the picture (0: none).
    void pointShown(int k);
    void stateChanged(zuva::CalRunState state);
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
    void readoutsChanged(const zuva::RunLabels& readouts);
    // The run wants this modulation on the generator (0: off).
    void modulationWanted(int index, int depth);
    // The run has ended (evaluated or stopped).
    void finished(bool evaluated);

private:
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
    QString ProbeValuesText();
    float Target();
    // A fresh reading whose query was sent after the last generator change
    // settled. A fresh but stale one is dropped.
    bool TakeUsableReading();
    // The probe has said nothing usable for too long: asks the operator.
    // False when the run is to stop.
    bool AskProbeSilent();
    // The generator link is lost: the run ends, the operator is told.
    void FailOnLostLink();
    void MarkTuned();
    void BuildGrid();
    void ResetCounters();
    void Count(QList<int>& list);
    // The point's level is regulated (constant field, or point 1 of constant power).
    bool Regulated() const;
    CDataSet& table_;
    IAutoCalSettings& view_;
    RunLabels labels_;
    void ShowReadouts() { emit readoutsChanged(labels_); }
    IProbeControl& probe_;
    IStopPoints& stops_;
    QTimer* tick_;
    CGeneratorLink& link_;
    IRunOperator& op_;
    CGeneratorVKG generator_;
    bool running_ = false;
    int pointNumber_ = 1;
    QList<int> readingsPerPoint_;
    QList<int> stepsPerPoint_;
    QString stopReason_;
    CFastLevel fast_;
    RegulationStats regulation_;
    int cellReadings_ = 0;
    bool evaluated_ = false;
    // Between PrepareRun and StopRun (also while paused).
    bool active_ = false;
    bool restorePending_ = false;
    // The output was switched off for a question: going on applies the level again.
    bool outputHeldOff_ = false;
    qint64 settledAtMs_ = std::numeric_limits<qint64>::min();
    qint64 waitingSinceMs_ = 0;
    QDateTime runStartedAt_;
};

}  // namespace zuva
