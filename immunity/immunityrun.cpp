/*
 * Holds the immunity test engine together with the helpers that build and check its table.
 * FillTestTable turns a calibration file, and optionally a forward-power file, into a table of
 * playable rows. CImmunityRun then plays the table one row at a time: ApplyRow sets frequency and
 * level, LevelRow optionally levels the row on forward power, and the repeating dwell timer calls
 * Tick, which closes the row and moves to the next. A second timer, WatchPower, checks for power
 * drift during the dwell. Operator prompts, a lost link and meter failures all end in EndRun,
 * which turns the output off and stops both timers before Finish.
 */
#include "immunityrun.h"

#include <stdexcept>
#include <algorithm>

#include <QHash>

#include "platform/platform.h"

#include <QTimer>

#include <cmath>

namespace zuva {

// Field names of the test table; TestTableFields gives each one its type.
const QString kTestFreq = QStringLiteral("frequency");
const QString kTestLevel = QStringLiteral("level");
const QString kTestMark = QStringLiteral("IS_SEL");
const QString kTestStop = QStringLiteral("IS_STOP");
const QString kTestFwd = QStringLiteral("fwd");
const QString kTestRef = QStringLiteral("ref");

double TestFieldShiftDb(const ImmunitySettings& s) {
    // Without both fields positive (NaN included) there is no shift. Otherwise the shift is
    // 20·log10(test/cal): calibrated at 10 V/m and tested at 20 V/m gives +6.02 dB.
    if (!(s.calFieldVm > 0) || !(s.testFieldVm > 0)) return 0;
    return 20.0 * std::log10(s.testFieldVm / s.calFieldVm);
}

QList<FieldDef> TestTableFields() {
    return {{kTestFreq, FieldType::Double},  {kTestLevel, FieldType::Double},
            {kTestMark, FieldType::Integer}, {kTestStop, FieldType::Integer},
            {kTestFwd, FieldType::Double},   {kTestRef, FieldType::Double}};
}

std::optional<RefusedRow> Unplayable(double mhz, double level) {
    RefusedRow r;
    r.mhz = mhz;
    r.level = level;
    r.minMhz = kVkgMinFrequencyKHz / 1000;
    r.maxMhz = kVkgMaxFrequencyKHz / 1000;
    // A level outside 0 to 255, or NaN, which fails both comparisons, refuses the row before the
    // frequency is looked at.
    if (!(level >= 0 && level <= 255)) return r;
    const double kHz = mhz * 1000;
    // The half-kHz margin accepts any frequency whose kHz value rounds into range, the same way
    // ApplyRow rounds it; 0.4 kHz below the minimum rounds up to the minimum and passes.
    if (kHz >= kVkgMinFrequencyKHz - 0.5 && kHz < kVkgMaxFrequencyKHz + 0.5) return std::nullopt;
    r.why = RefusedRow::Why::Frequency;
    return r;
}

QList<RefusedRow> FillTestTable(CDataSet& table, const CFileData& file, const PowerFile* power) {
    QHash<int, PowerRow> powerOf;
    if (power)
        for (const PowerRow& r : power->rows) powerOf.insert(r.row, r);
    QList<RefusedRow> refused;
    // Controls are detached while the table is rebuilt and are attached again only after First, so
    // views see the finished table positioned on its first row.
    table.DisableControls();
    table.EmptyTable();
    for (int i = 0; i < int(file.RowCount()); ++i) {
        std::optional<RefusedRow> why;
        if (file.RowReadAsWritten(i)) {
            why = Unplayable(file.GetFrequency(i), file.Rows[i].Level);
        } else {
            why = RefusedRow();
            why->why = RefusedRow::Why::Unread;
        }
        if (why) {
            // Refused rows are numbered from 1, as the operator reads them.
            why->row = i + 1;
            refused.append(*why);
            continue;
        }
        table.Append();
        table.SetFieldValue(kTestFreq, double(file.GetFrequency(i)));
        table.SetFieldValue(kTestLevel, double(file.GetLevel(i)));
        table.SetFieldValue(kTestMark, file.GetIsSel(i));
        if (powerOf.contains(i)) {
            const PowerRow& p = powerOf[i];
            table.SetFieldValue(kTestFwd, p.forwardDbm);
            // A non-finite reflected power leaves the ref cell empty.
            if (std::isfinite(p.reflectedDbm)) table.SetFieldValue(kTestRef, p.reflectedDbm);
        }
        table.Post();
    }
    table.First();
    table.EnableControls();
    return refused;
}

namespace {
qint64 NowMs() {
    // Read from the installed clock, so headless runs measure machine time.
    return Clock().now().toMSecsSinceEpoch();
}
}  // namespace

CImmunityRun::CImmunityRun(CDataSet& table, CGeneratorLink& link, IRunOperator& op, QObject* parent)
    : IRun(parent),
      table_(table),
      link_(link),
      generator_(link),
      op_(op),
      dwell_(AddStepTimer("dwellTimer", [this] { Tick(); })),
      powerWatch_(AddStepTimer("powerTimer", [this] { WatchPower(); })) {
    // Both timers repeat; Tick and WatchPower stop them explicitly when a row ends.
    powerWatch_->setSingleShot(false);
    dwell_->setSingleShot(false);
    // The dwell is the exposure of the equipment under test: never shorter
    // than set (a coarse timer may fire up to 5 % early).
    dwell_->setTimerType(Qt::PreciseTimer);
}

void CImmunityRun::SetSettings(const ImmunitySettings& settings) {
    settings_ = settings;
}

int CImmunityRun::PlayedLevel(int row) const {
    int level = static_cast<int>(std::lround(table_.Value(row, kTestLevel).toDouble()));
    // The compensation applies only to modulated runs: with compensation 3, a table level of 100
    // is played at 103.
    if (settings_.compensate && settings_.modulation != 0) level += settings_.compensation;
    return level;
}

void CImmunityRun::SetRunning(bool running) {
    // When the output goes off between rows, every pause or restart also turns it off.
    if (settings_.outputOffBetweenRows) generator_.OutputOff();
    if (running) {
        StartDwell();
    } else {
        dwell_->stop();
        powerWatch_->stop();
    }
    SetState(running ? RunState::Running : RunState::Paused);
}

// Returns false only when nothing was started, and the operator has already been told why. A run
// that fails on its first row still returns true, and its End says how it ended.
bool CImmunityRun::Start() {
    if (!link_.Connected()) {
        op_.InstrumentsMissing(RunKind::ImmunityTest);
        return false;
    }
    // Nothing is played at a frequency or level other than the table's.
    QList<RefusedRow> unplayable;
    for (int row = 0; row < table_.RecordCount(); ++row) {
        const QVariant f = table_.Value(row, kTestFreq);
        // Rows with an empty frequency are skipped here, just as ApplyRow skips them.
        if (!f.isValid()) continue;  // an empty row is passed over
        if (auto why = Unplayable(f.toDouble(), table_.Value(row, kTestLevel).toDouble())) {
            why->row = row + 1;
            unplayable.append(*why);
        }
    }
    if (!unplayable.isEmpty()) {
        op_.RowsRefused(RunKind::ImmunityTest, unplayable);
        return false;
    }
    recordPower_ = power_ && power_->Available();
    // Leveling needs a live meter, a calibration field and a calibrated power in every non-empty
    // row; the first failing check in that order is reported.
    if (settings_.levelOnPower) {
        // Leveled on forward power: every row needs its calibrated power.
        QString why;
        int without = 0;
        for (int row = 0; row < table_.RecordCount(); ++row)
            if (table_.Value(row, kTestFreq).isValid() && !table_.Value(row, kTestFwd).isValid())
                ++without;
        if (!recordPower_)
            why = QStringLiteral("измеритель мощности не подключён");
        else if (!(settings_.calFieldVm > 0))
            why = QStringLiteral("у файла калибровки нет прямой мощности");
        else if (without > 0)
            why = QStringLiteral("строк без прямой мощности калибровки: %1").arg(without);
        if (!why.isEmpty()) {
            op_.Error(QStringLiteral("Испытание с уровнем по мощности невозможно: ") + why);
            return false;
        }
    }
    if (recordPower_) {
        const QString why = PowerCoverageProblem(*power_, table_, kTestFreq);
        if (!why.isEmpty()) {
            op_.Error(QStringLiteral("Таблицы поправок измерителя мощности не охватывают "
                                     "частоты испытания:\n") +
                      why);
            return false;
        }
    }
    // The step order matters. Begin and the resets come first, then the table is rewound, the
    // start is noted and modulation is requested. The dwell is stopped and started again only
    // after ApplyRow, so the first row's dwell does not include the time spent setting up and
    // leveling.
    dwell_->setInterval(settings_.dwellMs);
    Begin();
    failedRow_ = -1;
    endRow_ = -1;
    held_ = false;
    SetRunning(true);
    table_.First();
    RunNote note{RunKind::ImmunityTest, RunEvent::Started};
    note.file = settings_.file;
    note.rows = table_.RecordCount();
    note.ms = settings_.dwellMs;
    Note(note);
    emit modulationWanted(settings_.modulation, settings_.depth);
    dwell_->stop();
    ApplyRow();
    if (FailedOnLostLink() || !Active()) return true;
    // The dwell counts from the moment the row's level went out.
    StartDwell();
    return true;
}

void CImmunityRun::StartDwell() {
    dwell_->start();
    if (recordPower_ && appliedRow_ >= 0)
        powerWatch_->start(std::clamp(settings_.dwellMs / 2, 100, 1000));
}

void CImmunityRun::ApplyRow() {
    // Cleared first, so a row with an empty frequency leaves no applied row, and Tick then emits
    // no rowDone for it.
    appliedRow_ = -1;
    const QVariant f = table_.FieldValue(kTestFreq);
    if (!f.isValid()) return;
    const int row = table_.RecNo();
    // The generator takes kHz: 80.0005 MHz becomes 80001.
    generator_.SetFrequency(static_cast<int>(std::lround(f.toDouble() * 1000)));
    const int level = PlayedLevel(row);
    generator_.SetLevel(level);
    dwell_->setInterval(settings_.dwellMs);
    emit rowStarted(row, f.toDouble(), level);
    try {
        // An error the generator reports is a generator error.
        if (!generator_.Apply(GEN_ATT)) throw std::runtime_error("generator error");
    } catch (...) {
        op_.GeneratorError();
    }
    appliedRow_ = row;
    appliedAtMs_ = NowMs();
    // No power is read when the link is already lost; the caller's FailedOnLostLink handles that
    // case.
    if (recordPower_ && !link_.LinkLost()) LevelRow(row, f.toDouble());
}

RowPower CImmunityRun::Measured(int row, double mhz, const QString& phase,
                                const PowerReading& r) const {
    RowPower p;
    p.row = row;
    p.mhz = mhz;
    p.level = generator_.GetLevel();
    p.phase = phase;
    p.forwardDbm = r.forwardDbm;
    p.reflectedDbm = r.reflectedDbm;
    return p;
}

QString PowerCoverageProblem(const CForwardPower& power, const CDataSet& table,
                             const QString& frequencyField) {
    double lo = 0, hi = 0;
    bool any = false;
    for (int row = 0; row < table.RecordCount(); ++row) {
        const QVariant f = table.Value(row, frequencyField);
        if (!f.isValid()) continue;
        // The first valid frequency sets both bounds; a table with no frequency has no coverage
        // problem to report.
        lo = any ? std::min(lo, f.toDouble()) : f.toDouble();
        hi = any ? std::max(hi, f.toDouble()) : f.toDouble();
        any = true;
    }
    return any ? power.CoverageProblem(lo, hi) : QString();
}

std::optional<PowerReading> CImmunityRun::ReadPower(double mhz, bool fresh) {
    QString why;
    std::optional<PowerReading> r = power_->Read(mhz, fresh, &why);
    // A failed reading ends the run here, so callers only need to return.
    if (!r) FailOnMeter(mhz, why);
    return r;
}

bool CImmunityRun::LevelRow(int row, double mhz) {
    leveledDbm_ = std::numeric_limits<double>::quiet_NaN();
    const QVariant calibrated = table_.Value(row, kTestFwd);
    const bool level = settings_.levelOnPower && calibrated.isValid();
    RowPower p;
    p.row = row;
    p.mhz = mhz;
    p.phase = QStringLiteral("level");
    p.readings = 0;
    if (level) {
        // The calibrated power at the row's level, scaled to the test field;
        // a compensation raises it as it raises the level.
        p.targetDbm = calibrated.toDouble() + TestFieldShiftDb(settings_);
        if (settings_.compensate && settings_.modulation != 0)
            p.targetDbm += settings_.compensation * generator_.DbPerLevel();
    }
    // The calibration's power is the carrier's: a modulated carrier reads
    // more on an averaging meter (AM 80 %: +1.2 dB), so the row is leveled
    // with the modulation off and the modulation goes on again after.
    const bool modulated = level && settings_.modulation != 0;
    if (modulated) link_.ModulationOff();
    for (;;) {
        const std::optional<PowerReading> r = ReadPower(mhz, true);
        if (!r) return false;
        ++p.readings;
        p.level = generator_.GetLevel();
        p.forwardDbm = r->forwardDbm;
        p.reflectedDbm = r->reflectedDbm;
        if (!level) break;
        const double miss = p.targetDbm - r->forwardDbm;
        // Leveling stops when the reading is within tolerance or after kPowerReadings readings.
        // The level step is the miss converted to generator levels: a target of −10 dBm, a reading
        // of −12.4 dBm and 0.5 dB per level give a step of +5.
        if (std::abs(miss) <= kPowerToleranceDb || p.readings >= kPowerReadings) break;
        // The amplifier follows the generator dB for dB where it is linear.
        int step = static_cast<int>(std::lround(miss / generator_.DbPerLevel()));
        if (step == 0) step = miss > 0 ? 1 : -1;
        const int next = std::clamp(p.level + step, 0, generator_.GetMaxLevel());
        // The clamp to 0 and the generator maximum can leave the level unchanged, which ends the
        // loop without reaching the target.
        if (next == p.level) break;  // at the generator's limit
        generator_.SetLevel(next);
        link_.SetAttCode(generator_.GetAttCode());
        if (link_.LinkLost()) return false;
    }
    // This leveled reading is the reference WatchPower compares against; when the run is modulated
    // it is replaced below by the modulated reading.
    leveledDbm_ = p.forwardDbm;
    emit powerRead(p);
    if (modulated) {
        link_.ModulationOn(settings_.modulation, settings_.depth);
        if (link_.LinkLost()) return false;
        // The dwell's drift is judged against the modulated power.
        const std::optional<PowerReading> r = ReadPower(mhz, true);
        if (!r) return false;
        RowPower m = p;
        m.phase = QStringLiteral("dwell");
        m.targetDbm = std::numeric_limits<double>::quiet_NaN();
        m.forwardDbm = r->forwardDbm;
        m.reflectedDbm = r->reflectedDbm;
        emit powerRead(m);
        leveledDbm_ = m.forwardDbm;
    }
    // Only the unmodulated leveling result is compared with the target.
    if (level && std::abs(p.targetDbm - p.forwardDbm) > kPowerToleranceDb)
        return AskPower(QStringLiteral("%1 дБм вместо %2 дБм после %3 измерений")
                            .arg(p.forwardDbm, 0, 'f', 2)
                            .arg(p.targetDbm, 0, 'f', 2)
                            .arg(p.readings),
                        row, mhz);
    // The self-comparison is false for NaN, so a missing reflected reading skips this check. The
    // dB difference is turned into a power ratio: −20 dBm reflected at 0 dBm forward is 0.01.
    if (p.reflectedDbm == p.reflectedDbm &&
        std::pow(10.0, (p.reflectedDbm - p.forwardDbm) / 10) > settings_.maxReflectedRatio)
        return AskPower(QStringLiteral("отражённая мощность %1 дБм при прямой %2 дБм")
                            .arg(p.reflectedDbm, 0, 'f', 2)
                            .arg(p.forwardDbm, 0, 'f', 2),
                        row, mhz);
    return true;
}

void CImmunityRun::WatchPower() {
    if (!Active() || State() != RunState::Running || appliedRow_ < 0) {
        powerWatch_->stop();
        return;
    }
    const int row = appliedRow_;
    const double mhz = table_.Value(row, kTestFreq).toDouble();
    const std::optional<PowerReading> r = ReadPower(mhz, false);
    if (!r) return;
    const RowPower p = Measured(row, mhz, QStringLiteral("dwell"), *r);
    emit powerRead(p);
    if (std::isfinite(leveledDbm_) && std::abs(p.forwardDbm - leveledDbm_) > kPowerDriftDb) {
        const QString what = QStringLiteral("ушла на %1 дБ за выдержку (%2 дБм, было %3 дБм)")
                                 .arg(p.forwardDbm - leveledDbm_, 0, 'f', 2)
                                 .arg(p.forwardDbm, 0, 'f', 2)
                                 .arg(leveledDbm_, 0, 'f', 2);
        // A false answer means the run has ended or the operator stopped it; the timers are
        // already stopped by AskPower.
        if (!AskPower(what, row, mhz)) return;
        // The row is leveled again and exposed for its whole dwell.
        dwell_->stop();
        powerWatch_->stop();
        ApplyRow();
        if (FailedOnLostLink() || !Active()) return;
        StartDwell();
    }
}

bool CImmunityRun::AskPower(const QString& what, int row, double mhz) {
    // The output goes off and both timers stop before the blocking question, so the operator
    // decides while nothing is radiating.
    generator_.OutputOff();
    dwell_->stop();
    powerWatch_->stop();
    RunNote note{RunKind::ImmunityTest, RunEvent::StoppedByOperator};
    const bool goOn = op_.PowerOutOfBounds(what, RunPlace{mhz, row, table_.RecordCount()});
    // The run may have been ended while the question was open; in that case nothing is noted or
    // re-applied.
    if (!Active()) return false;
    if (!goOn) {
        note.row = row;
        Note(note);
        EndRun(RunEnd::Stopped, QStringLiteral("forward power: ") + what);
        return false;
    }
    // On at the row's level again, as it stands.
    generator_.Apply(GEN_ATT);
    return !FailedOnLostLink();
}

void CImmunityRun::FailOnMeter(double mhz, const QString& why) {
    const int row = table_.RecNo();
    // The current record is marked 2 in IS_SEL, as a lost link marks it, and it becomes the failed
    // row.
    if (row >= 0 && row < table_.RecordCount())
        table_.SetValue(row, table_.FieldIndex(kTestMark), 2);
    failedRow_ = row;
    // The run is ended before the blocking message, so listeners already see it as failed.
    EndRun(RunEnd::Failed, QStringLiteral("power meter: ") + why);
    op_.Error(QStringLiteral("Измеритель мощности не дал показания на %1 МГц: %2.\n"
                             "Испытание остановлено.")
                  .arg(mhz)
                  .arg(why));
}

bool CImmunityRun::StopMarkCheck() {
    const QVariant stop = table_.FieldValue(kTestStop);
    // Only an IS_STOP value of 1 or more stops the run here; the output goes off before the
    // operator is asked.
    if (!stop.isValid() || stop.toInt() < 1) return false;
    generator_.OutputOff();
    const double f = table_.AsDouble(kTestFreq);
    const int row = table_.RecNo();
    emit stopReached(row, f);
    const qint64 askedAt = NowMs();
    op_.StopMarkReached(f);
    // Reports how long the operator took to answer, measured on the installed clock.
    emit stopAnswered(row, f, NowMs() - askedAt);
    return true;
}

bool CImmunityRun::FailedOnLostLink() {
    // Does nothing once the run has ended, so a lost link is noted and reported only once.
    if (!link_.LinkLost() || !Active()) return false;
    const int row = table_.RecNo();
    const double f = table_.FieldValue(kTestFreq).toDouble();
    if (row >= 0 && row < table_.RecordCount())
        table_.SetValue(row, table_.FieldIndex(kTestMark), 2);  // yellow on red
    failedRow_ = row;
    RunNote note{RunKind::ImmunityTest, RunEvent::LinkLost};
    note.mhz = f;
    note.row = row;
    note.rows = table_.RecordCount();
    Note(note);
    EndRun(RunEnd::Failed, QStringLiteral("generator link lost: ") + link_.LostReason());
    op_.LinkLost(RunKind::ImmunityTest, link_.Resource(), link_.LostReason(),
                 RunPlace{f, row, table_.RecordCount()});
    return true;
}

void CImmunityRun::Tick() {
    // Both timers stop first, so a slow row end, a sleep or an operator question cannot cause a
    // second Tick to fire meanwhile.
    dwell_->stop();
    powerWatch_->stop();
    if (!Active()) return;
    // The row's exposure ends here.
    if (appliedRow_ >= 0) {
        const int row = appliedRow_;
        if (recordPower_) {
            // What the amplifier delivered as the dwell ended.
            const double mhz = table_.Value(row, kTestFreq).toDouble();
            const std::optional<PowerReading> r = ReadPower(mhz, false);
            // A meter failure has already ended the run, so the row gets no rowDone.
            if (!r) return;
            emit powerRead(Measured(row, mhz, QStringLiteral("end"), *r));
        }
        // The level as the generator has it (a compensated level past the top
        // is played at the top).
        emit rowDone(row, table_.Value(row, kTestFreq).toDouble(), generator_.GetLevel(),
                     generator_.GetAttCode(), NowMs() - appliedAtMs_);
        appliedRow_ = -1;
    }
    if (settings_.outputOffBetweenRows) {
        generator_.OutputOff();
        // The pause between rows is as long as a dwell and goes through the installed clock, so
        // headless runs sleep in machine time.
        Clock().sleep(settings_.dwellMs);
    }
    table_.Next();
    // The stop mark is checked on the next row before it is applied, so the operator answers
    // before that row's frequency goes out.
    StopMarkCheck();
    if (FailedOnLostLink()) return;
    if (table_.Eof()) {
        RunNote note{RunKind::ImmunityTest, RunEvent::Completed};
        note.rows = table_.RecordCount();
        Note(note);
        EndRun(RunEnd::Complete);
        op_.Beep();
        return;
    }
    ApplyRow();
    if (FailedOnLostLink() || !Active()) return;
    StartDwell();
}

void CImmunityRun::Pause() {
    if (State() == RunState::Running) SetRunning(false);
}

void CImmunityRun::Resume() {
    if (State() != RunState::Paused) return;
    // Held or switched off between rows, the output was off during the pause, so the row has to be
    // applied and leveled again.
    const bool outputWentOff = held_ || settings_.outputOffBetweenRows;
    held_ = false;
    // SetRunning(true) restarts the dwell from zero even when the row is not applied again.
    SetRunning(true);
    // The row is exposed again for its whole dwell: what went before the
    // pause is no exposure of it.
    if (outputWentOff && !table_.Eof() && table_.RecNo() >= 0) {
        dwell_->stop();
        powerWatch_->stop();
        ApplyRow();
        if (FailedOnLostLink() || !Active()) return;
        StartDwell();
    }
}

bool CImmunityRun::Hold() {
    if (!Active()) return false;
    // Returns whether the run was running, so that Release resumes it only in that case; held_
    // makes that resume apply the row again.
    const bool wasRunning = State() == RunState::Running;
    if (wasRunning) SetRunning(false);
    generator_.OutputOff();
    held_ = true;
    return wasRunning;
}

void CImmunityRun::Release(bool wasRunning) {
    if (wasRunning) Resume();
}

void CImmunityRun::Stop() {
    if (!Active()) return;
    RunNote note{RunKind::ImmunityTest, RunEvent::StoppedByOperator};
    note.row = table_.RecNo();
    Note(note);
    EndRun(RunEnd::Stopped, QStringLiteral("stopped by the operator"));
}

void CImmunityRun::EndRun(RunEnd end, const QString& reason) {
    if (Active() && end != RunEnd::Complete)
        endRow_ = table_.Eof() ? table_.RecordCount() - 1 : table_.RecNo();
    held_ = false;
    generator_.OutputOff();
    if (probe_) probe_->StopTotalPolling();
    dwell_->stop();
    powerWatch_->stop();
    // Over before it says it stopped: what listens sees an ended run, not a pause.
    Finish(end, reason);
}

}  // namespace zuva
