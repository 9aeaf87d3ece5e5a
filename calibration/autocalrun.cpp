/*
 * Drives an automatic calibration run. For each point the operator places the probe, then every
 * grid row is tuned on the generator and the level is regulated until the probe field is within
 * ±0.25 dB of the target. What is then stored in the point's column is the level, or the field
 * itself in constant-power mode after point 1. A repeating tick and a single-shot reading step
 * move the run, and the step acts on a reading as soon as it arrives in fast mode. The flags
 * active_, running_, restorePending_ and inTick_ decide which entry points act. After the last
 * point's last row, Evaluate computes the table and finishes.
 */
#include "autocalrun.h"

#include "instruments/forwardpower.h"

#include "platform/platform.h"
#include "calibration/acvclutils.h"
#include "instruments/probetypes.h"

#include <stdexcept>
#include <QTimer>

#include <cmath>
#include <exception>

namespace zuva {

CAutoCalRun::CAutoCalRun(CDataSet& table, IAutoCalSettings& view, IProbeControl& probe,
                         IStopPoints& stops, CGeneratorLink& link, IRunOperator& op,
                         QObject* parent)
    : IRun(parent),
      table_(table),
      view_(view),
      probe_(probe),
      stops_(stops),
      tick_(AddStepTimer("tick", [this] { Tick(); })),
      reading_(AddStepTimer("reading", [this] { ReadingStep(); })),
      link_(link),
      op_(op),
      generator_(link),
      fast_(CGeneratorVKG::DbPerLevel()) {
    // The tick repeats every 100 ms until PrepareRun sets the run's interval. The reading step
    // fires once, at the next pass of the event loop.
    tick_->setSingleShot(false);
    tick_->setInterval(100);
    reading_->setSingleShot(true);
    reading_->setInterval(0);
}

int CAutoCalRun::FastStart(int fallback) const {
    // A guess never takes the generator past the power limit.
    return qBound(generator_.GetMinLevel(), fast_.StartLevel(fallback), generator_.GetMaxLevel());
}

void CAutoCalRun::ReadingArrived() {
    // In fast mode a reading is acted on as it arrives, not at the next
    // tick; a step already under way (a question open) takes it up itself.
    if (active_ && running_ && view_.Settings().fastLevel) reading_->start();
}

void CAutoCalRun::ReadingStep() {
    // inTick_ keeps a reading step from entering Tick while a tick is waiting in a question's
    // event loop.
    if (active_ && running_ && !inTick_) Tick();
}

bool CAutoCalRun::InstrumentsReady() {
    return link_.Connected() && probe_.PortOpen();
}

float CAutoCalRun::Target() {
    const RunSettings s = view_.Settings();
    // For example, a limit of 10 and a field factor of 2 give a target of 20.
    return static_cast<float>(s.limit * s.fieldFactor);
}

void CAutoCalRun::ResetCounters() {
    const int n = view_.Settings().points;
    // The lists are sized to the point count; Count indexes them with pointNumber_ - 1.
    readingsPerPoint_ = QList<int>(n, 0);
    stepsPerPoint_ = QList<int>(n, 0);
    regulation_ = RegulationStats();
    cellReadings_ = 0;
    fast_.Reset();
}

bool CAutoCalRun::Regulated() const {
    // Constant-field mode regulates at every point. Constant-power mode regulates only at point 1,
    // whose level each later point replays from the const column.
    return view_.Settings().method == CalibrationMethod::ConstField || pointNumber_ == 1;
}

void CAutoCalRun::Count(QList<int>& list) {
    if (pointNumber_ >= 1 && pointNumber_ <= list.size()) ++list[pointNumber_ - 1];
}

void CAutoCalRun::BuildGrid() {
    const RunSettings s = view_.Settings();
    auto waiter = view_.MakeWaiter(IAutoCalSettings::Wait::Grid);
    waiter->Show();
    double end = s.end;
    // An end below the start is raised to the start and shown back in the view, so the grid holds
    // at least the start row.
    if (end < s.start) {
        end = s.start;
        view_.SetEndFrequency(end);
    }
    // The waiter's range is the end in whole MHz, matching the whole-MHz progress that the grid
    // builder reports.
    waiter->SetMax(static_cast<int>(end));
    try {
        FillFrequencies(table_, BuildFrequencyGrid(s.start, end, s.step, s.inPercent,
                                                   [&](int f) { waiter->SetMode(f); }));
    } catch (const std::exception& e) {
        op_.Error(QString::fromLocal8Bit(e.what()));
    }
    table_.First();
    emit tableChanged();
    waiter->Stop();
}

bool CAutoCalRun::Start() {
    if (!InstrumentsReady()) {
        op_.InstrumentsMissing(RunKind::Calibration);
        return false;
    }
    // Whether power is recorded is fixed here for the whole run: readings either all get a meter
    // value or none do.
    powerRecorded_ = power_ && power_->Available();
    meterFailed_ = false;
    if (powerRecorded_) {
        // The lab's tables must cover the whole run before anything is played.
        const RunSettings grid = view_.Settings();
        const QString why = power_->CoverageProblem(grid.start, grid.end);
        if (!why.isEmpty()) {
            op_.Error(QStringLiteral("Таблицы поправок измерителя мощности не охватывают "
                                     "диапазон калибровки:\n") +
                      why);
            return false;
        }
    }
    // Nothing changes before this confirmation; after it the grid is rebuilt, which replaces the
    // table's frequencies.
    if (!op_.Confirm(Confirmation::StartCalibration)) return false;
    restorePending_ = false;
    running_ = true;
    evaluated_ = false;
    tick_->stop();
    probe_.Data().Reset();
    probe_.StopManualPolling();
    BuildGrid();
    ResetCounters();
    pointNumber_ = 1;
    emit pointShown(1);
    emit pointRequested(1);
    // A refused probe placement clears running_ and the shown point. At this stage PrepareRun has
    // not run, so the generator has not been set up.
    if (!op_.PlaceProbe(1, true)) {
        running_ = false;
        emit pointShown(0);
        return false;
    }
    Begin();
    emit clockReset();
    runStartedAt_ = Clock().now();
    table_.First();
    emit runStarted(view_.Settings(), 0, 1, RunStart::Fresh);
    PrepareRun();
    const RunSettings s = view_.Settings();
    emit modulationWanted(s.modulation, s.depth);
    // Sends the first row to the generator; from here on the tick carries the run.
    TuneFrequency();
    return true;
}

void CAutoCalRun::PrepareRun() {
    emit tableLayoutChanged();
    const RunSettings s = view_.Settings();
    // The generator takes kHz: 30 MHz becomes 30000.
    generator_.SetMinFrequency(static_cast<int>(s.start * 1000));
    generator_.SetMaxFrequency(static_cast<int>(s.end * 1000));
    generator_.SetFrequency(static_cast<int>(s.start * 1000));
    // The level starts at the generator's minimum, so the regulator works upwards towards the
    // target.
    generator_.SetLevel(generator_.GetMinLevel());
    generator_.SetMaxPower(s.maxPowerDbm);
    emit modulationWanted(s.modulation, s.depth);
    probe_.Data().Reset();
    readouts_ = RunReadouts();
    readouts_.mhz = generator_.GetFrequency() * 0.001;
    readouts_.level = generator_.GetLevel();
    ShowReadouts();
    probe_.StopManualPolling();
    probe_.ConnectProbe(s.periodMs);
    probe_.StartTotalPolling(s.periodMs);
    // Every reading calls ReadingArrived, which starts the reading step in fast mode.
    probe_.SetReadingHandler([this] { ReadingArrived(); });
    active_ = true;
    // fast_ is told the current cell before the first tick, so its guesses belong to this row and
    // point.
    fast_.BeginCell(table_.RecNo(), pointNumber_);
    tick_->setInterval(s.tickMs);
    tick_->start();
    SetState(RunState::Running);
}

void CAutoCalRun::Tick() {
    // Both timers stop first and are restarted only when the run goes on, so no second tick can
    // fire while this one waits on a question.
    tick_->stop();
    reading_->stop();
    if (!active_) return;
    // A question inside the step runs the event loop: a reading that
    // arrives meanwhile waits for the step to end.
    inTick_ = true;
    // Leave clears inTick_ on every return path.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inTick_};
    if (link_.LinkLost()) {
        FailOnLostLink();
        return;
    }
    const RunSettings s = view_.Settings();
    // Past the last row, or with no row, the point is done. Either the next point begins at the
    // first row, or after the last point the table is evaluated.
    if (table_.Eof() || table_.RecNo() < 0) {
        if (pointNumber_ < s.points) {
            // The run is paused, with the output off, while the operator places the probe for the
            // next point.
            PauseRun();
            op_.Beep();
            generator_.OutputOff();
            probe_.Data().Reset();
            emit tableChanged();
            ++pointNumber_;
            emit pointShown(pointNumber_);
            table_.First();
            emit pointRequested(pointNumber_);
            op_.PlaceProbe(pointNumber_, false);
            ResumeRun();
            emit modulationWanted(s.modulation, s.depth);
            // A new point's field may be far from the last one's: the fast
            // regulator starts it from the bottom rather than overshoot.
            fast_.BeginCell(table_.RecNo(), pointNumber_);
            if (s.fastLevel && Regulated()) generator_.SetLevel(FastStart(0));
            TuneFrequency();
            // TuneFrequency may have ended the run through a generator error or a lost link.
            if (!active_) return;
        } else {
            Evaluate();
            return;
        }
    }
    const bool goOn = LevelStep();
    if (!active_) return;  // the step already ended the run (a lost link)
    if (goOn) {
        const RunSettings now = view_.Settings();
        probe_.StartTotalPolling(now.periodMs);
        tick_->start();
        // The point's last reading is in: the next point is asked for at once.
        if (now.fastLevel && table_.Eof() && running_) reading_->start();
    } else if (active_) {
        // This is the only case where LevelStep returns false with the run still active:
        // StoreReading refused a field under 0.1 in constant-power mode. fieldTooSmall_ holds the
        // reason for the failure.
        EndRun(RunEnd::Failed, fieldTooSmall_);
    }
}

void CAutoCalRun::Evaluate() {
    const RunSettings s = view_.Settings();
    pointNumber_ = 1;
    table_.First();
    // The run stops before evaluation, so the generator output is off while the table is computed.
    StopRun();
    EvaluationOptions o;
    o.method = s.method;
    o.points = s.points;
    o.oneWindow = s.oneWindow;
    o.windowDb = 6;
    o.tolerantRounding = s.tolerantRounding;
    o.dbPerLevel = generator_.DbPerLevel();
    evaluatedWith_ = o;
    auto waiter = view_.MakeWaiter(IAutoCalSettings::Wait::Evaluation);
    waiter->SetMax(table_.RecordCount());
    EvaluateTable(table_, o, [&](int row) { waiter->SetMode(row); });
    RunNote note{RunKind::Calibration, RunEvent::Completed};
    note.points = s.points;
    note.rows = table_.RecordCount();
    // The note's reading count is the sum over all points.
    for (int n : readingsPerPoint_) note.readings += n;
    note.meanReadings = regulation_.MeanReadings();
    note.maxReadings = regulation_.maxReadings;
    note.fastLevel = s.fastLevel;
    note.ms = runStartedAt_.msecsTo(Clock().now());
    Note(note);
    op_.Beep();
    evaluated_ = true;
    Finish(RunEnd::Complete);
}

void CAutoCalRun::EndRun(RunEnd end, const QString& reason) {
    StopRun();
    Finish(end, reason);
}

bool CAutoCalRun::Hold() {
    if (!active_) return false;
    // Returns whether the run was running, so Release resumes only a run that this call paused.
    // The output goes off even when the run was already paused.
    const bool wasRunning = running_;
    if (wasRunning) PauseRun();
    generator_.OutputOff();
    // outputHeldOff_ makes the next ResumeRun tune the row again before the tick restarts.
    outputHeldOff_ = true;
    return wasRunning;
}

void CAutoCalRun::Release(bool wasRunning) {
    if (active_ && wasRunning) ResumeRun();
}

void CAutoCalRun::Abort(const QString& reason) {
    // Acts only on an active run or on a restore that is waiting for Resume.
    if (!active_ && !restorePending_) return;
    restorePending_ = false;
    EndRun(RunEnd::Failed, reason);
}

bool CAutoCalRun::AskProbeSilent() {
    RunNote note{RunKind::Calibration, RunEvent::ProbeSilent};
    note.ms = gate_.WaitedMs();
    note.mhz = table_.AsDouble(QStringLiteral("frequency"));
    note.point = pointNumber_;
    // The run is held while the operator answers. On yes it resumes and the gate starts its wait
    // again; on no the run fails.
    Hold();
    Note(note);
    if (!op_.ProbeSilent(RunKind::Calibration)) {
        EndRun(RunEnd::Failed, QStringLiteral("the field probe does not answer"));
        return false;
    }
    ResumeRun();
    gate_.Rewait();
    return true;
}

void CAutoCalRun::FailOnLostLink() {
    CGeneratorLink& link = link_;
    // The frequency is taken only when the cursor is on a row; otherwise the note and message get
    // 0.
    const double f =
        (table_.RecNo() >= 0 && !table_.Eof()) ? table_.AsDouble(QStringLiteral("frequency")) : 0.0;
    StopRun();
    RunNote note{RunKind::Calibration, RunEvent::LinkLost};
    note.mhz = f;
    note.point = pointNumber_;
    Note(note);
    op_.LinkLost(RunKind::Calibration, link.Resource(), link.LostReason(),
                 RunPlace{f, table_.RecNo(), table_.RecordCount(), pointNumber_});
    Finish(RunEnd::Failed, QStringLiteral("generator link lost: ") + link.LostReason());
}

void CAutoCalRun::FailOnMeter(double mhz, const QString& why) {
    meterFailed_ = true;
    StopRun();
    RunNote note{RunKind::Calibration, RunEvent::LinkLost};
    note.mhz = mhz;
    note.point = pointNumber_;
    Note(note);
    op_.Error(QStringLiteral("Измеритель мощности не дал показания на %1 МГц (точка %2): %3.\n"
                             "Калибровка остановлена.")
                  .arg(mhz)
                  .arg(pointNumber_)
                  .arg(why));
    Finish(RunEnd::Failed, QStringLiteral("power meter: ") + why);
}

void CAutoCalRun::PauseRun() {
    running_ = false;
    // Polling stops together with the timers, so no reading arrives to be acted on during a pause.
    tick_->stop();
    reading_->stop();
    probe_.StopTotalPolling();
    SetState(RunState::Paused);
}

void CAutoCalRun::ResumeRun() {
    running_ = true;
    gate_.Rewait();
    // The output went off for a question: the level goes out again first.
    if (outputHeldOff_) TuneFrequency();
    // A ResumeRun without a held output skips the tuning, and the tick takes up the current row as
    // it stands.
    if (!active_) return;  // the tuning ended the run (a lost link)
    tick_->start();
    probe_.StartTotalPolling(view_.Settings().periodMs);
    SetState(RunState::Running);
}

void CAutoCalRun::Pause() {
    if (active_ && running_) PauseRun();
}

void CAutoCalRun::Resume() {
    if (restorePending_)
        ContinueRestored();
    else if (active_ && !running_)
        ResumeRun();
}

void CAutoCalRun::Stop() {
    // The run stands still with the output off while the operator decides.
    const bool wasRunning = Hold();
    if (!op_.Confirm(Confirmation::StopCalibration)) {
        Release(wasRunning);
        return;
    }
    restorePending_ = false;
    running_ = false;
    EndRun(RunEnd::Stopped, QStringLiteral("stopped by the operator"));
}

void CAutoCalRun::StopRun() {
    running_ = false;
    active_ = false;
    outputHeldOff_ = false;
    probe_.StopTotalPolling();
    probe_.SetReadingHandler({});
    tick_->stop();
    reading_->stop();
    generator_.Reset();
    generator_.OutputOff();
    probe_.Data().Reset();
    // The row is kept across tableChanged, so the cursor stays where the run stopped even if a
    // handler of that signal moves it.
    const int row = table_.RecNo();
    emit tableChanged();
    table_.MoveTo(row);
    // NaN marks the field readouts as empty and -1 marks the level as empty.
    readouts_.field = readouts_.fieldBefore = std::numeric_limits<double>::quiet_NaN();
    readouts_.level = -1;
    readouts_.levelMark = readouts_.fieldMark = RunReadouts::Mark::Normal;
    ShowReadouts();
    emit pointShown(0);
}

void CAutoCalRun::Recalc(int row, const QString& field) {
    if (!InstrumentsReady()) {
        op_.InstrumentsNotReady();
        return;
    }
    // running_ is true while the confirmation is open, and it is cleared again if the operator
    // declines.
    running_ = true;
    if (!op_.Confirm(Confirmation::ChangeCalibration)) {
        running_ = false;
        return;
    }
    const RunSettings s = view_.Settings();
    bool ok = false;
    // Only columns named "Point" plus a number start a recalculation: "Point12" gives k = 12
    // through mid(5). Any other name leaves ok false.
    const int k = field.startsWith(QLatin1String("Point")) ? field.mid(5).toInt(&ok) : 0;
    if (!ok || k < 1 || k > s.points || row < 0 || row >= table_.RecordCount()) {
        running_ = false;  // not a point column: nothing more happens
        return;
    }
    evaluated_ = false;
    pointNumber_ = k;
    emit pointShown(k);
    emit pointRequested(k);
    // From this cell the normal tick goes on: to the end of this point's rows, then through the
    // later points and the evaluation.
    BeginAt(row, k, RunStart::Recalc);
}

void CAutoCalRun::BeginAt(int row, int k, RunStart how) {
    const RunSettings s = view_.Settings();
    powerRecorded_ = power_ && power_->Available();
    meterFailed_ = false;
    ResetCounters();
    emit clockReset();
    runStartedAt_ = Clock().now();
    table_.MoveTo(row);
    restorePending_ = false;
    Begin();
    emit runStarted(s, row, k, how);
    PrepareRun();
    const QVariant c = table_.Value(row, QStringLiteral("const"));
    // The start level is the row's const value rounded to a whole level (57.6 gives 58), or the
    // generator's minimum when that cell is empty.
    generator_.SetLevel(c.isValid() ? static_cast<int>(std::lround(c.toDouble()))
                                    : generator_.GetMinLevel());
    ResumeRun();
    emit modulationWanted(s.modulation, s.depth);
    TuneFrequency();
}

// Puts the run at a row and point without touching the instruments. It then waits, paused with
// restorePending_ set, until Resume calls ContinueRestored.
void CAutoCalRun::Restore(int row, int point) {
    const RunSettings s = view_.Settings();
    evaluated_ = false;
    Begin();
    emit tableLayoutChanged();
    emit tableChanged();
    if (point > s.points || table_.RecordCount() == 0) {
        // Every reading was taken: what is left is the evaluation.
        restorePending_ = false;
        Evaluate();
        return;
    }
    pointNumber_ = qMax(1, point);
    // The row is clamped into the table: row 9000 of a 5302-row table becomes 5301.
    table_.MoveTo(qBound(0, row, table_.RecordCount() - 1));
    restorePending_ = true;
    running_ = false;
    emit pointShown(pointNumber_);
    SetState(RunState::Paused);
}

void CAutoCalRun::ContinueRestored() {
    if (!InstrumentsReady()) {
        op_.InstrumentsMissing(RunKind::Calibration);
        return;
    }
    const int row = table_.RecNo();
    const int k = pointNumber_;
    emit pointRequested(k);
    if (!op_.PlaceProbe(k, true)) return;  // still waiting where it was
    running_ = true;
    // As a recalculation from this cell takes it up.
    BeginAt(row, k, RunStart::Restore);
}

float CAutoCalRun::ReadProbeValue() {
    const CDataEP600& d = probe_.Data();
    // Axis 0 reads the total field and 1 to 3 read one component; any other axis reads as 0.
    switch (view_.Settings().axis) {
        case 0:
            return d.GetTotal();
        case 1:
            return d.GetX();
        case 2:
            return d.GetY();
        case 3:
            return d.GetZ();
        default:
            return 0;
    }
}

void CAutoCalRun::TuneFrequency() {
    if (table_.RecNo() < 0 || table_.Eof()) return;
    const double freqMHz = table_.AsDouble(QStringLiteral("frequency"));
    // MHz is rounded to whole kHz: 80.1234 becomes 80123.
    const int f = static_cast<int>(std::lround(freqMHz * 1000));
    // Stop point result 1 only reports the mark. Result 2 beeps and waits the configured seconds,
    // one second at a time, before tuning.
    switch (stops_.CheckStopPoint(f)) {
        case 1:
            op_.StopMarkReached(freqMHz);
            break;
        case 2: {
            op_.Beep();
            auto waiter = view_.MakeWaiter(IAutoCalSettings::Wait::StopPointPause, freqMHz);
            const int seconds = stops_.GetPauseSeconds();
            waiter->SetMax(seconds);
            for (int s = 0; s < seconds; ++s) {
                waiter->SetMode(s);
                Clock().sleep(1000);
            }
            break;
        }
        default:
            break;
    }
    generator_.SetFrequency(f);
    const RunSettings s = view_.Settings();
    const QVariant c = table_.FieldValue(QStringLiteral("const"));
    // In constant-power mode after point 1, the level is the one point 1 stored in const, so every
    // later point replays point 1's level at this frequency.
    if (s.method == CalibrationMethod::ConstPower && pointNumber_ > 1 && c.isValid())
        generator_.SetLevel(static_cast<int>(std::lround(c.toDouble())));
    readouts_.mhz = generator_.GetFrequency() * 0.001;
    readouts_.between = false;
    // The last field becomes fieldBefore, and the field stays empty until a reading for the new
    // setting arrives.
    readouts_.fieldBefore = readouts_.field;
    readouts_.field = std::numeric_limits<double>::quiet_NaN();
    readouts_.level = generator_.GetLevel();
    readouts_.levelMark = RunReadouts::Mark::Normal;
    ShowReadouts();
    try {
        // An error the generator reports is a generator error.
        if (!generator_.Apply(GEN_ATT)) throw std::runtime_error("generator error");
        outputHeldOff_ = false;
        gate_.Changed();
        // The poll starts afresh: its first query comes once the probe has
        // measured the new field for a whole period, and none goes out
        // before that only to be dropped.
        probe_.RestartTotalPolling(s.periodMs);
    } catch (...) {
        StopRun();
        op_.GeneratorError();
        Finish(RunEnd::Failed, QStringLiteral("generator error"));
        return;
    }
    // A lost link found after a successful apply still fails the run, but only while the run is
    // active.
    if (link_.LinkLost() && active_) FailOnLostLink();
}

bool CAutoCalRun::LevelStep() {
    // A reply to a query sent before the level or frequency took effect
    // describes the field before it: never regulate on it or store it.
    if (!gate_.Take(probe_.Data())) {
        if (active_ && gate_.Silent(view_.Settings().periodMs)) return AskProbeSilent();
        return true;
    }
    // The reading is being used: no further query until the run has acted on
    // it (the next tuning starts the poll afresh).
    probe_.StopTotalPolling();
    Count(readingsPerPoint_);
    ++cellReadings_;
    const float target = Target();
    // The small offset keeps e above zero, so the logarithm and the division stay finite for a
    // zero reading.
    const float e = ReadProbeValue() + 0.00001f;
    if (Regulated() && e > target)
        regulation_.maxOvershootDb =
            qMax(regulation_.maxOvershootDb, 20.0 * std::log10(double(e) / double(target)));
    readouts_.field = ReadProbeValue();
    // The Over mark means more than 25 % above the target: with a target of 20 it shows above 25.
    readouts_.fieldMark =
        (e - target - 0.25f * target > 0) ? RunReadouts::Mark::Over : RunReadouts::Mark::Normal;
    ShowReadouts();
    const RunSettings s = view_.Settings();
    if (s.method == CalibrationMethod::ConstPower && pointNumber_ > 1) return StoreReading();
    // dev is positive when the field is below the target: a target of 20 and e of 10 give +6.02
    // dB.
    const float dev = static_cast<float>(20.0 * std::log10(target / e));
    if (dev >= -0.25f && dev <= 0.25f) return StoreReading();
    Count(stepsPerPoint_);
    const int level = generator_.GetLevel();
    // NextLevel turns dev into a level; in fast mode fast_ may replace that level with its own
    // guess.
    int next = generator_.NextLevel(dev);
    if (s.fastLevel) next = fast_.Next(level, ReadProbeValue(), target, next);
    // Up to the limit first: the question comes only when the limit itself
    // is not enough, so that a reading kept at the limit was taken there.
    if (next > generator_.GetMaxLevel() && level < generator_.GetMaxLevel())
        next = generator_.GetMaxLevel();
    if (next < generator_.GetMinLevel() && level > generator_.GetMinLevel())
        next = generator_.GetMinLevel();
    emit levelStepped(table_.RecNo(), pointNumber_, generator_.GetLevel(), double(e), next);
    // A level still out of range after the clamps means the generator already stands at that
    // limit.
    if (next >= generator_.GetMinLevel() && next <= generator_.GetMaxLevel()) {
        generator_.SetLevel(next);
        readouts_.level = next;
        readouts_.levelMark = RunReadouts::Mark::Normal;
        ShowReadouts();
        TuneFrequency();
        return true;
    }
    readouts_.levelMark = RunReadouts::Mark::Over;
    ShowReadouts();
    Hold();  // paused, the output off while the operator decides
    const bool stop = op_.Confirm(Confirmation::StopOnPowerLimit);
    emit powerLimitAnswered(table_.RecNo(), pointNumber_, stop);
    if (stop) {
        EndRun(RunEnd::Stopped, QStringLiteral("power limit reached"));
        return false;
    }
    // The generator stands at the limit and the reading was taken there: it
    // is kept beside that level.
    // A reading too small to keep is not stored; the run still goes on at the
    // next row instead of asking again at this one.
    if (!StoreReading()) {
        if (meterFailed_) return false;  // the run is over
        emit readingSkipped(table_.RecNo(), pointNumber_);
        NextRow();
    }
    // The next row is tuned with its output on: switching it off now would
    // leave its first reading without a field. Past the last row, it goes off.
    if (table_.Eof()) generator_.OutputOff();
    return true;
}

bool CAutoCalRun::StoreReading() {
    const RunSettings s = view_.Settings();
    const QString column = PointField(pointNumber_);
    const float value = ReadProbeValue();
    if (s.method == CalibrationMethod::ConstPower) {
        // In constant-power mode a field under 0.1 is not stored; the reason is kept for Tick's
        // failure message.
        if (value < 0.1f) {
            RunNote note{RunKind::Calibration, RunEvent::FieldTooSmall};
            note.value = value;
            Note(note);
            fieldTooSmall_ = QStringLiteral("field too small at %1 MHz, point %2: %3 V/m")
                                 .arg(table_.AsDouble(QStringLiteral("frequency")))
                                 .arg(pointNumber_)
                                 .arg(double(value));
            return false;
        }
        table_.Edit();
        table_.SetFieldValue(column, double(value));
        // Point 1 also stores its level in const, which the later points replay.
        if (pointNumber_ == 1) table_.SetFieldValue(QStringLiteral("const"), generator_.GetLevel());
    } else {
        table_.Edit();
        table_.SetFieldValue(column, generator_.GetLevel());
        const QVariant c = table_.FieldValue(QStringLiteral("const"));
        // A row that point 1 never reached (a restart): this reading starts the mean.
        const float mean = (pointNumber_ == 1 || !c.isValid())
                               ? value
                               : static_cast<float>((value + c.toDouble()) * 0.5);
        table_.SetFieldValue(QStringLiteral("const"), double(mean));
    }
    table_.Post();
    // The meter reads what the amplifier delivers for this reading.
    PowerReading power;
    // The meter is read after the cell is posted, so a failed read ends the run with that value
    // already in the table.
    if (powerRecorded_) {
        const double mhz = table_.AsDouble(QStringLiteral("frequency"));
        QString why;
        const std::optional<PowerReading> r = power_->Read(mhz, true, &why);
        if (!r) {
            FailOnMeter(mhz, why);
            return false;
        }
        power = *r;
    }
    // A reading taken again without the meter leaves no older power beside it.
    table_.Edit();
    table_.SetFieldValue(ForwardField(pointNumber_),
                         powerRecorded_ ? QVariant(power.forwardDbm) : QVariant());
    table_.SetFieldValue(ReflectedField(pointNumber_),
                         power.HasReflected() ? QVariant(power.reflectedDbm) : QVariant());
    table_.Post();
    // One cell is added, together with the readings it took: a cell reached after 3 readings adds
    // 1 cell and 3 readings.
    ++regulation_.cells;
    regulation_.readings += cellReadings_;
    regulation_.maxReadings = qMax(regulation_.maxReadings, cellReadings_);
    cellReadings_ = 0;
    // fast_ learns the level that reached the target, but only when this point was regulated.
    if (Regulated()) fast_.Reached(generator_.GetLevel(), value, Target());
    {
        const CDataEP600& d = probe_.Data();
        CalReading r;
        r.row = table_.RecNo();
        r.mhz = table_.AsDouble(QStringLiteral("frequency"));
        r.point = pointNumber_;
        r.level = generator_.GetLevel();
        r.value = table_.FieldValue(column).toDouble();
        r.constValue = table_.FieldValue(QStringLiteral("const"));
        r.total = d.GetTotal();
        r.x = d.GetX();
        r.y = d.GetY();
        r.z = d.GetZ();
        r.forwardDbm = power.forwardDbm;
        r.reflectedDbm = power.reflectedDbm;
        // The journal has it before the event log's FIELD line does.
        emit readingStored(r);
    }
    if (s.log) {
        const CDataEP600& d = probe_.Data();
        RunNote note{RunKind::Calibration, RunEvent::Field};
        note.mhz = table_.AsDouble(QStringLiteral("frequency"));
        note.level = generator_.GetLevel();
        note.point = pointNumber_;
        note.total = d.GetTotal();
        note.x = d.GetX();
        note.y = d.GetY();
        note.z = d.GetZ();
        Note(note);
    }
    readouts_.between = true;
    readouts_.levelMark = RunReadouts::Mark::Normal;
    readouts_.fieldMark = RunReadouts::Mark::Stored;
    ShowReadouts();
    NextRow();
    return true;
}

void CAutoCalRun::NextRow() {
    // The output goes off and the data is reset before moving on, so the next row's first reading
    // comes from its own field.
    generator_.OutputOff();
    probe_.Data().Reset();
    table_.Next();
    cellReadings_ = 0;
    if (table_.Eof()) return;
    fast_.BeginCell(table_.RecNo(), pointNumber_);
    const RunSettings s = view_.Settings();
    // In fast mode the guess starts from the current level when lastPower is set, otherwise from
    // 0. Without fast mode, lastPower keeps the current level and otherwise the level restarts at
    // 0.
    if (s.fastLevel && Regulated())
        generator_.SetLevel(FastStart(s.lastPower ? generator_.GetLevel() : 0));
    else if (!s.lastPower)
        generator_.SetLevel(0);
    TuneFrequency();
}

}  // namespace zuva
