#pragma once

// The immunity test run: a calibration table played back on the generator
// row by row, with the chosen modulation and dwell, stop marks and pauses.
// It is given its generator link, its dwell timer and an operator; it emits
// what happens and knows nothing of windows. The test page and `zuva-cli
// test` drive the same run.

#include "instruments/generatorvkg.h"
#include "instruments/probecontrol.h"
#include "platform/run.h"
#include "tables/cfiledata.h"
#include "tables/dataset.h"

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
};

// The test table's fields.
extern const QString kTestFreq;   // "frequency", MHz
extern const QString kTestLevel;  // "level", 0..255
extern const QString kTestMark;   // "IS_SEL"
extern const QString kTestStop;   // "IS_STOP": a stop mark when >= 1
QList<FieldDef> TestTableFields();
// Whether a row can be played as written: a level outside 0..255 or a
// frequency the generator does not play refuses it (the row number is the
// caller's).
std::optional<RefusedRow> Unplayable(double mhz, double level);
// The test table of a calibration file's rows (replacing what it held):
// only the rows that can be played as written. The others are returned.
QList<RefusedRow> FillTestTable(CDataSet& table, const CFileData& file);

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

private:
    // The dwell of the current row is over.
    void Tick();
    void SetRunning(bool running);
    void ApplyRow();
    bool StopMarkCheck();
    bool FailedOnLostLink();
    void EndRun(RunEnd end, const QString& reason = {});
    CDataSet& table_;
    CGeneratorLink& link_;
    CGeneratorVKG generator_;
    IRunOperator& op_;
    IProbeControl* probe_ = nullptr;
    QTimer* dwell_;
    ImmunitySettings settings_;
    bool held_ = false;  // paused with the output off for a question
    int failedRow_ = -1;
    int endRow_ = -1;
    int appliedRow_ = -1;
    qint64 appliedAtMs_ = 0;
};

}  // namespace zuva
