#pragma once

// The amplifier saturation check run: every row of the table is measured at
// its calibrated level and 20 levels lower, each on a fresh probe reading
// asked for after the level settled; the ratio in dB gives the verdict. It is
// given its generator link, its probe and an operator, and emits what
// happens. The saturation page and `zuva-cli saturation` drive it.

#include "instruments/forwardpower.h"
#include "instruments/generatorvkg.h"
#include "instruments/probecontrol.h"
#include "instruments/readinggate.h"
#include "platform/run.h"
#include "tables/dataset.h"

class QTimer;

namespace zuva {

class CSaturationRun : public IRun {
    Q_OBJECT
public:
    // The generator link the run drives.
    CGeneratorLink& Link() const { return link_; }
    // Its step timers: "rowTimer" waits the measuring time before each level
    // is set; "watchTimer" looks for the reading every 100 ms.
    CSaturationRun(CDataSet& table, CGeneratorLink& link, IProbeControl& probe, IRunOperator& op,
                   QObject* parent = nullptr);

    // With a meter connected the run reads forward power at both levels and
    // judges the row on its drop (the standard's linearity check).
    void SetForwardPower(CForwardPower* power) { power_ = power; }
    bool JudgedOnPower() const { return recordPower_; }
    // The probe's poll period and the wait before each level.
    void SetMeasureMs(int ms);
    int MeasureMs() const { return measureMs_; }
    // The frequency range the generator accepts during the check.
    void SetFrequencyLimits(int minKHz, int maxKHz);

    // Starts from the first row; false (and the operator told) when a row
    // cannot be measured as written: a frequency outside the limits set, a
    // level outside 0..255.
    bool Start() override;
    void Pause() override;
    void Resume() override;
    // Paused with the output off; Release with the answer measures the row
    // again from its first pass.
    bool Hold() override;
    void Release(bool wasRunning) override;
    void Stop() override;
    // 1: the next reading is at the calibrated level; 0: LevelDrop() lower.
    int Pass() const { return pass_; }
    // How many levels the second pass goes down, and the drive drop in dB
    // that a row at `level` gets (less near level 0).
    int LevelDrop() const;
    int LowerLevel(int level) const;
    double DriveDropDb(int level) const;
    double DbPerLevel() const { return generator_.DbPerLevel(); }

signals:
    // The generator was set for a reading of a row: its level in this pass
    // (1: the calibrated one, 0: the lower one).
    void rowSetUp(int row, double mhz, int level, int pass);
    // A row was measured at both levels.
    void rowDone(int row);

private:
    void RowTick();
    void WatchTick();
    void SetRunning(bool running);
    bool SetUpRow();
    void Advance();
    void AskProbeSilent();
    void FailOnLostLink();
    void FailOnMeter(double mhz, const QString& why);
    void EndRun(RunEnd end, const QString& reason = {});
    CDataSet& table_;
    CGeneratorLink& link_;
    CGeneratorVKG generator_;
    IProbeControl& probe_;
    IRunOperator& op_;
    CForwardPower* power_ = nullptr;
    bool recordPower_ = false;
    QTimer* rowTimer_;
    QTimer* watchTimer_;
    int measureMs_ = 1000;
    int pass_ = 1;
    CReadingGate gate_;
};

}  // namespace zuva
