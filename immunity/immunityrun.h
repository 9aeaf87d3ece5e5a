#pragma once

// The immunity test run: a calibration table played back on the generator
// row by row, with the chosen modulation and dwell, stop marks and pauses.
// It is given its generator link, its dwell timer and an operator; it emits
// what happens and knows nothing of windows. The test page and `zuva-cli
// test` drive the same run.

#include "instruments/forwardpower.h"
#include "instruments/generatorvkg.h"
#include "instruments/probecontrol.h"
#include "platform/run.h"
#include "tables/cfiledata.h"
#include "tables/dataset.h"
#include "tables/powerfile.h"

#include <limits>
#include <optional>

class QTimer;

namespace zuva {

struct ImmunitySettings {
    QString file;  // for the log
    int dwellMs = 1000;
    int modulation = 0;  // 0: none; 1..11 the modulation table
    int depth = 80;      // AM depth, %
    // Under modulation, raise every level by `compensation`.
    bool compensate = false;
    int compensation = 12;
    // Switch the output off for one more dwell between rows.
    bool outputOffBetweenRows = false;
    // "Уровень по мощности": with a power meter and a calibration that holds
    // forward power, each row's level is corrected until the measured
    // forward power equals the calibrated one scaled to the test field.
    bool levelOnPower = false;
    // The field the calibration's levels give, V/m (its forward power
    // file says), and the test field ("Уровень испытания, В/м"; 0: the
    // calibrated one). The forward power moves by 20 log10(test / cal).
    double calFieldVm = 0;
    double testFieldVm = 0;
    // Reflected over forward power above this pauses the test.
    double maxReflectedRatio = 0.25;
};

// Leveling on forward power: how close, in how many readings, and the
// drift during a dwell that stops the test.
constexpr double kPowerToleranceDb = 0.5;
constexpr int kPowerReadings = 3;
constexpr double kPowerDriftDb = 1.0;
// The scaling of forward power from the calibrated to the test field, dB
// (0 when either is not given).
double TestFieldShiftDb(const ImmunitySettings& s);

// The test table's fields.
extern const QString kTestFreq;   // "frequency", MHz
extern const QString kTestLevel;  // "level", 0..255
extern const QString kTestMark;   // "IS_SEL"
extern const QString kTestStop;   // "IS_STOP": a stop mark when >= 1
// The calibration's forward and reflected power at the row's level, dBm
// (null where the calibration file has none).
extern const QString kTestFwd;  // "fwd"
extern const QString kTestRef;  // "ref"
QList<FieldDef> TestTableFields();
// Whether a row can be played as written: a level outside 0..255 or a
// frequency the generator does not play refuses it (the row number is the
// caller's).
std::optional<RefusedRow> Unplayable(double mhz, double level);
// The test table of a calibration file's rows (replacing what it held):
// only the rows that can be played as written. The others are returned.
// With the file's forward power, each row gets its own.
QList<RefusedRow> FillTestTable(CDataSet& table, const CFileData& file,
                                const PowerFile* power = nullptr);
// Empty when the meter's correction tables cover every frequency of the
// table's `frequencyField`, else why not.
QString PowerCoverageProblem(const CForwardPower& power, const CDataSet& table,
                             const QString& frequencyField);

// What the meter said of a row: after leveling ("level"), during the dwell
// ("dwell") and at its end ("end").
struct RowPower {
    int row = 0;
    double mhz = 0;
    int level = 0;  // the level played when it was read
    QString phase;  // "level", "dwell", "end"
    double targetDbm = std::numeric_limits<double>::quiet_NaN();  // NaN: not leveled
    double forwardDbm = 0;
    double reflectedDbm = std::numeric_limits<double>::quiet_NaN();
    int readings = 1;  // readings the leveling took ("level")
};

class CImmunityRun : public IRun {
    Q_OBJECT
public:
    // The generator link the run drives.
    CGeneratorLink& Link() const { return link_; }
    // Its step timer "dwellTimer" runs each row's dwell.
    CImmunityRun(CDataSet& table, CGeneratorLink& link, IRunOperator& op,
                 QObject* parent = nullptr);

    // Probe polling stops when a run ends (the probe page's poll is not
    // needed during a test).
    void SetProbe(IProbeControl* probe) { probe_ = probe; }
    // With a meter connected the run records forward and reflected power at
    // every row (and levels on it when asked to).
    void SetForwardPower(CForwardPower* power) { power_ = power; }
    // Read at every row: a change takes effect at the next one.
    void SetSettings(const ImmunitySettings& settings);
    const ImmunitySettings& Settings() const { return settings_; }

    // Starts from the first row; false (and the operator told) when the
    // generator is not connected or a row cannot be played as written.
    bool Start() override;
    // Pause and resume keep the row; the output goes off on pause when
    // asked to between rows. A row whose output went off is played again
    // on resume, for its whole dwell.
    void Pause() override;
    void Resume() override;
    bool Hold() override;
    void Release(bool wasRunning) override;
    void Stop() override;

    // The row where the last run failed (-1: none).
    int FailedRow() const { return failedRow_; }
    // The row the last run ended on (-1: it ran to the end).
    int EndRow() const { return endRow_; }
    // The level a row is played at (with the modulation's compensation).
    int PlayedLevel(int row) const;

signals:
    // The run wants this modulation on the generator (0: off).
    void modulationWanted(int index, int depth);
    void rowStarted(int row, double mhz, int level);
    // A row's dwell is over: the level as played (0..255) and how long it
    // was on.
    void rowDone(int row, double mhz, int level, int attCode, qint64 onMs);
    void stopReached(int row, double mhz);
    // The operator acknowledged the stop after `waitedMs`.
    void stopAnswered(int row, double mhz, qint64 waitedMs);
    // The meter's reading of a row (see RowPower).
    void powerRead(const zuva::RowPower& power);

private:
    // The dwell of the current row is over.
    void Tick();
    // Levels the row on forward power (or only reads it); false when the
    // run ended or stops.
    bool LevelRow(int row, double mhz);
    // A reading during the dwell.
    void WatchPower();
    // The meter failed: the run ends as failed.
    void FailOnMeter(double mhz, const QString& why);
    // Forward power out of bounds: output off, the operator asked; false
    // when the run stops.
    bool AskPower(const QString& what, int row, double mhz);
    std::optional<PowerReading> ReadPower(double mhz, bool fresh);
    // A reading of the row at the level played now.
    RowPower Measured(int row, double mhz, const QString& phase, const PowerReading& r) const;
    void SetRunning(bool running);
    // The dwell (and, with the meter, its watch) from now.
    void StartDwell();
    void ApplyRow();
    bool StopMarkCheck();
    bool FailedOnLostLink();
    void EndRun(RunEnd end, const QString& reason = {});
    CDataSet& table_;
    CGeneratorLink& link_;
    CGeneratorVKG generator_;
    IRunOperator& op_;
    IProbeControl* probe_ = nullptr;
    CForwardPower* power_ = nullptr;
    bool recordPower_ = false;  // the meter was there when the run began
    double leveledDbm_ = std::numeric_limits<double>::quiet_NaN();
    QTimer* dwell_;
    QTimer* powerWatch_;
    ImmunitySettings settings_;
    bool held_ = false;  // paused with the output off for a question
    int failedRow_ = -1;
    int endRow_ = -1;
    int appliedRow_ = -1;
    qint64 appliedAtMs_ = 0;
};

}  // namespace zuva
