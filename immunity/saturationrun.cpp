/*
 * Drives the saturation check through two repeating timers: rowTimer waits measureMs_ and then
 * sets the generator for the current row and pass, and watchTimer polls every 100 ms until the
 * reading gate accepts a probe reading. Each accepted reading switches the output off and is
 * stored through the saturation functions, which return the next pass; after pass 1 the same row
 * is set again at its lower level, after pass 0 the table advances. pass_, the table cursor and
 * gate_ are shared by both ticks, and every end goes through EndRun.
 */
#include "saturationrun.h"

#include "immunity/immunityrun.h"

#include "immunity/saturation.h"
#include "platform/platform.h"

#include <stdexcept>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zuva {

namespace {
const QString kFreq = QStringLiteral("frequency");
const QString kLevel = QStringLiteral("level");
}  // namespace

CSaturationRun::CSaturationRun(CDataSet& table, CGeneratorLink& link, IProbeControl& probe,
                               IRunOperator& op, QObject* parent)
    : IRun(parent),
      table_(table),
      link_(link),
      generator_(link),
      probe_(probe),
      op_(op),
      rowTimer_(AddStepTimer("rowTimer", [this] { RowTick(); })),
      watchTimer_(AddStepTimer("watchTimer", [this] { WatchTick(); })) {
    // RowTick stops rowTimer on its first tick, so it fires once per start; watchTimer keeps
    // firing until a reading is taken.
    rowTimer_->setSingleShot(false);
    rowTimer_->setTimerType(Qt::PreciseTimer);
    rowTimer_->setInterval(measureMs_);
    watchTimer_->setSingleShot(false);
    watchTimer_->setInterval(100);
}

int CSaturationRun::LevelDrop() const {
    return SaturationLevelDrop(generator_.DbPerLevel());
}

int CSaturationRun::LowerLevel(int level) const {
    // Clamped at 0: with an 18-level drop, level 10 goes down only 10 levels.
    return std::max(0, level - LevelDrop());
}

double CSaturationRun::DriveDropDb(int level) const {
    // Level 100 at 0.2745 dB a level gives 18 × 0.2745 = 4.94 dB; level 10 only 2.75 dB.
    return (std::clamp(level, 0, 255) - LowerLevel(std::clamp(level, 0, 255))) *
           generator_.DbPerLevel();
}

void CSaturationRun::SetMeasureMs(int ms) {
    measureMs_ = ms;
    rowTimer_->setInterval(ms);
}

void CSaturationRun::SetFrequencyLimits(int minKHz, int maxKHz) {
    generator_.SetMinFrequency(minKHz);
    generator_.SetMaxFrequency(maxKHz);
}

void CSaturationRun::SetRunning(bool running) {
    if (running) {
        // Running again always restarts the current row from pass 1.
        pass_ = 1;
        rowTimer_->start();
    } else {
        // The generator output is not switched here; Hold, AskProbeSilent and EndRun do that
        // themselves.
        watchTimer_->stop();
        rowTimer_->stop();
        link_.SetRfIndicators(false);
    }
    SetState(running ? RunState::Running : RunState::Paused);
}

bool CSaturationRun::Start() {
    // A row is never measured at another frequency than its own.
    QList<RefusedRow> unplayable;
    // Every row is checked before anything is sent, so one refusal lists all bad rows and leaves
    // the generator untouched.
    for (int row = 0; row < table_.RecordCount(); ++row) {
        const QVariant f = table_.Value(row, kFreq);
        // A row with no frequency is not refused; SetUpRow stalls on it.
        if (!f.isValid()) continue;
        const int kHz = static_cast<int>(std::lround(f.toDouble() * 1000));
        RefusedRow r;
        r.row = row + 1;
        r.mhz = f.toDouble();
        r.level = table_.Value(row, kLevel).toDouble();
        r.minMhz = generator_.GetMinFrequency() / 1000.0;
        r.maxMhz = generator_.GetMaxFrequency() / 1000.0;
        // Written so that a NaN level is refused too; a row bad in both is reported for its level.
        if (!(r.level >= 0 && r.level <= 255))
            r.why = RefusedRow::Why::Level;
        else if (kHz < generator_.GetMinFrequency() || kHz > generator_.GetMaxFrequency())
            r.why = RefusedRow::Why::Frequency;
        else
            continue;
        unplayable.append(r);
    }
    if (!unplayable.isEmpty()) {
        op_.RowsRefused(RunKind::Saturation, unplayable);
        return false;
    }
    // Whether rows are judged on forward power is fixed here for the whole run.
    recordPower_ = power_ && power_->Available();
    if (recordPower_) {
        const QString why = PowerCoverageProblem(*power_, table_, kFreq);
        if (!why.isEmpty()) {
            op_.Error(QStringLiteral("Таблицы поправок измерителя мощности не охватывают "
                                     "частоты проверки:\n") +
                      why);
            return false;
        }
    }
    rowTimer_->setInterval(measureMs_);
    probe_.StopManualPolling();
    Begin();
    SetRunning(true);
    generator_.Reset();
    table_.First();
    RunNote note{RunKind::Saturation, RunEvent::Started};
    note.rows = table_.RecordCount();
    Note(note);
    pass_ = 1;
    // The first level goes out only measureMs_ after Start returns.
    rowTimer_->start();
    return true;
}

bool CSaturationRun::SetUpRow() {
    const QVariant f = table_.FieldValue(kFreq);
    if (!f.isValid()) return false;  // the run stalls until "Стоп"
    generator_.SetFrequency(static_cast<int>(std::lround(f.toDouble() * 1000)));
    const int level = static_cast<int>(std::lround(table_.AsDouble(kLevel)));
    // Pass 0 sets LowerLevel of the row's level; rowSetUp reports the level the generator actually
    // holds.
    generator_.SetLevel(pass_ == 0 ? LowerLevel(level) : level);
    emit rowSetUp(table_.RecNo(), f.toDouble(), generator_.GetLevel(), pass_);
    // Cleared before the new level goes out, so a reading of the previous level is not taken as
    // fresh.
    probe_.Data().ClearFresh();
    try {
        // An error the generator reports is a generator error.
        if (!generator_.Apply(GEN_ATT)) throw std::runtime_error("generator error");
        // Only readings asked for after the new level settled count.
        gate_.Changed();
        if (link_.LinkLost()) {
            FailOnLostLink();
            return false;
        }
        probe_.StartTotalPolling(measureMs_);
    } catch (...) {
        op_.GeneratorError();
        return false;
    }
    return true;
}

void CSaturationRun::RowTick() {
    rowTimer_->stop();
    if (!Active()) return;
    if (SetUpRow()) watchTimer_->start();
}

void CSaturationRun::WatchTick() {
    if (!Active()) {
        watchTimer_->stop();
        return;
    }
    CDataEP600& data = probe_.Data();
    // Readings from before the level settled are not usable; a probe the gate finds silent makes
    // the operator be asked.
    if (!gate_.Usable(data)) {
        if (gate_.Silent(measureMs_)) AskProbeSilent();
        return;
    }
    watchTimer_->stop();
    const int row = table_.RecNo();
    const int level = static_cast<int>(std::lround(table_.AsDouble(kLevel)));
    std::optional<PowerReading> power;
    if (recordPower_) {
        // The forward power at this level, while it is still on.
        const double mhz = table_.AsDouble(kFreq);
        QString why;
        power = power_->Read(mhz, true, &why);
        if (!power) {
            FailOnMeter(mhz, why);
            return;
        }
    }
    // The output stays off until the next rowTimer tick, measureMs_ later.
    generator_.OutputOff();
    probe_.StopTotalPolling();
    data.ClearFresh();
    // Kept because StoreSaturationReading returns the next pass while StoreSaturationPower needs
    // this one.
    const int pass = pass_;
    // The row's calibrated level gives the same band in both passes.
    pass_ = StoreSaturationReading(table_, row, pass_, data.GetTotal(), DriveDropDb(level));
    // With the meter the forward power's drop gives the verdict.
    if (power) StoreSaturationPower(table_, row, pass, power->forwardDbm, DriveDropDb(level));
    if (pass_ == 1) {
        emit rowDone(row);
        Advance();
        // Advance may have ended the run at the last row.
        if (Active()) rowTimer_->start();
    } else {
        rowTimer_->start();
    }
}

void CSaturationRun::FailOnMeter(double mhz, const QString& why) {
    generator_.OutputOff();
    EndRun(RunEnd::Failed, QStringLiteral("power meter: ") + why);
    op_.Error(QStringLiteral("Измеритель мощности не дал показания на %1 МГц: %2.\n"
                             "Проверка насыщения остановлена.")
                  .arg(mhz)
                  .arg(why));
}

void CSaturationRun::Advance() {
    // Reset once per row, not between its two passes.
    probe_.Data().Reset();
    table_.Next();
    if (!table_.Eof()) return;
    probe_.Data().ClearFresh();
    RunNote note{RunKind::Saturation, RunEvent::Completed};
    note.rows = table_.RecordCount();
    Note(note);
    EndRun(RunEnd::Complete);
    op_.Beep();
}

void CSaturationRun::AskProbeSilent() {
    watchTimer_->stop();
    probe_.StopTotalPolling();
    generator_.OutputOff();
    RunNote note{RunKind::Saturation, RunEvent::ProbeSilent};
    note.mhz = table_.FieldValue(kFreq).toDouble();
    note.row = table_.RecNo();
    note.ms = gate_.WaitedMs();
    Note(note);
    // Paused before the question, so listeners see a paused run with the output off while it is
    // open.
    SetRunning(false);
    if (op_.ProbeSilent(RunKind::Saturation)) {
        SetRunning(true);  // the row is measured again from its first reading
        return;
    }
    EndRun(RunEnd::Failed, QStringLiteral("the field probe does not answer"));
}

void CSaturationRun::FailOnLostLink() {
    RunNote note{RunKind::Saturation, RunEvent::LinkLost};
    note.mhz = table_.FieldValue(kFreq).toDouble();
    note.row = table_.RecNo();
    note.rows = table_.RecordCount();
    Note(note);
    EndRun(RunEnd::Failed, QStringLiteral("generator link lost: ") + link_.LostReason());
    op_.LinkLost(RunKind::Saturation, link_.Resource(), link_.LostReason(),
                 RunPlace{note.mhz, note.row, note.rows});
}

void CSaturationRun::Pause() {
    // Only a running run pauses; repeated calls do nothing.
    if (State() == RunState::Running) SetRunning(false);
}

void CSaturationRun::Resume() {
    if (State() == RunState::Paused) SetRunning(true);
}

bool CSaturationRun::Hold() {
    if (!Active()) return false;
    // The output goes off even when already paused; the return value lets Release resume only a
    // run that was running.
    const bool wasRunning = State() == RunState::Running;
    if (wasRunning) SetRunning(false);
    probe_.StopTotalPolling();
    generator_.OutputOff();
    return wasRunning;
}

void CSaturationRun::Release(bool wasRunning) {
    if (wasRunning) Resume();
}

void CSaturationRun::Stop() {
    if (Active()) EndRun(RunEnd::Stopped, QStringLiteral("stopped by the operator"));
}

void CSaturationRun::EndRun(RunEnd end, const QString& reason) {
    generator_.OutputOff();
    watchTimer_->stop();
    rowTimer_->stop();
    link_.SetRfIndicators(false);
    // Over before it says it stopped: what listens sees an ended run, not a pause.
    Finish(end, reason);
}

}  // namespace zuva
