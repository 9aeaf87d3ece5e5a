#include "autocalrun.h"

#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "calibration/acvclutils.h"
#include "instruments/probetypes.h"

#include <QTimer>

#include <cmath>
#include <exception>

namespace zuva {

namespace {
const QString kNoField = QStringLiteral("... в/м.");
}  // namespace

CAutoCalRun::CAutoCalRun(CDataSet& table, IAutoCalSettings& view, IProbeControl& probe,
                         IStopPoints& stops, QTimer* tick, CGeneratorLink& link, IRunOperator& op,
                         QObject* parent)
    : QObject(parent),
      table_(table),
      view_(view),
      probe_(probe),
      stops_(stops),
      tick_(tick),
      link_(link),
      op_(op),
      generator_(link),
      fast_(CGeneratorVKG::DbPerLevel()) {
    tick_->setSingleShot(false);
}

bool CAutoCalRun::InstrumentsReady() {
    return link_.connectStatus == 0 && probe_.PortOpen();
}

float CAutoCalRun::Target() {
    const RunSettings s = view_.Settings();
    return static_cast<float>(s.limit * s.fieldFactor);
}

void CAutoCalRun::ResetCounters() {
    const int n = view_.Settings().points;
    readingsPerPoint_ = QList<int>(n, 0);
    stepsPerPoint_ = QList<int>(n, 0);
    regulation_ = RegulationStats();
    cellReadings_ = 0;
    fast_.Reset();
}

bool CAutoCalRun::Regulated() const {
    return view_.Settings().method == CalibrationMethod::ConstField || pointNumber_ == 1;
}

void CAutoCalRun::Count(QList<int>& list) {
    if (pointNumber_ >= 1 && pointNumber_ <= list.size()) ++list[pointNumber_ - 1];
}

void CAutoCalRun::BuildGrid() {
    const RunSettings s = view_.Settings();
    auto waiter = view_.MakeWaiter(-1);
    waiter->Show();
    double end = s.end;
    if (end < s.start) {
        end = s.start;
        view_.SetEndFrequency(end);
    }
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

void CAutoCalRun::Start() {
    if (!InstrumentsReady()) {
        op_.InstrumentsMissing(RunKind::Calibration);
        return;
    }
    if (!op_.Confirm(Confirmation::StartCalibration)) return;
    restorePending_ = false;
    running_ = true;
    evaluated_ = false;
    stopReason_.clear();
    tick_->stop();
    probe_.Data().Reset();
    probe_.StopManualPolling();
    BuildGrid();
    ResetCounters();
    pointNumber_ = 1;
    emit pointShown(1);
    emit pointRequested(1);
    if (!op_.PlaceProbe(1, true)) {
        running_ = false;
        emit pointShown(0);
        return;
    }
    emit clockReset();
    runStartedAt_ = Clock().now();
    table_.First();
    emit runStarted(view_.Settings(), 0, 1, RunStart::Fresh);
    PrepareRun();
    const RunSettings s = view_.Settings();
    emit modulationWanted(s.modulation, s.depth);
    TuneFrequency();
}

void CAutoCalRun::PrepareRun() {
    emit tableLayoutChanged();
    const RunSettings s = view_.Settings();
    generator_.SetMinFrequency(static_cast<int>(s.start * 1000));
    generator_.SetMaxFrequency(static_cast<int>(s.end * 1000));
    generator_.SetFrequency(static_cast<int>(s.start * 1000));
    generator_.SetLevel(generator_.GetMinLevel());
    generator_.SetMaxPower(s.maxPowerDbm);
    emit modulationWanted(s.modulation, s.depth);
    probe_.Data().Reset();
    labels_ = RunLabels();
    labels_.freq = GeneralNumber(generator_.GetFrequency() * 0.001) + QStringLiteral(" МГц");
    labels_.probe = labels_.probeOld = kNoField;
    labels_.power = QString::number(generator_.GetLevel()) + QStringLiteral(" att");
    ShowReadouts();
    probe_.StopManualPolling();
    probe_.ConnectProbe(s.periodMs);
    probe_.StartTotalPolling(s.periodMs);
    active_ = true;
    fast_.BeginCell(table_.RecNo(), pointNumber_);
    tick_->start();
    emit stateChanged(CalRunState::Running);
}

void CAutoCalRun::Tick() {
    tick_->stop();
    if (!active_) return;
    if (link_.LinkLost()) {
        FailOnLostLink();
        return;
    }
    const RunSettings s = view_.Settings();
    if (table_.Eof() || table_.RecNo() < 0) {
        if (pointNumber_ < s.points) {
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
            if (s.fastLevel && Regulated()) generator_.SetLevel(fast_.StartLevel(0));
            TuneFrequency();
            if (!active_) return;
        } else {
            Evaluate();
            return;
        }
    }
    const bool goOn = LevelStep();
    if (!active_) return;  // the step already ended the run (a lost link)
    if (goOn) {
        probe_.StartTotalPolling(view_.Settings().periodMs);
        tick_->start();
    } else {
        StopRun();
        emit finished(false);
    }
}

void CAutoCalRun::Evaluate() {
    const RunSettings s = view_.Settings();
    pointNumber_ = 1;
    table_.First();
    StopRun();
    EvaluationOptions o;
    o.method = s.method;
    o.points = s.points;
    o.oneWindow = s.oneWindow;
    o.windowDb = 6;
    o.tolerantRounding = s.tolerantRounding;
    o.dbPerLevel = generator_.DbPerLevel();
    evaluatedWith_ = o;
    auto waiter = view_.MakeWaiter(-1);
    waiter->SetMessage(QStringLiteral("Идет расчет оптимальных значений!"));
    waiter->SetMax(table_.RecordCount());
    EvaluateTable(table_, o, [&](int row) { waiter->SetMode(row); });
    if (appLog) {
        int readings = 0;
        for (int n : readingsPerPoint_) readings += n;
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Калибровка поля завершена: точек %1, частот %2, "
                                     "показаний датчика %3 (%4 на точку частоты, не более "
                                     "%5), регулировка %6, время %7 с")
                          .arg(s.points)
                          .arg(table_.RecordCount())
                          .arg(readings)
                          .arg(regulation_.MeanReadings(), 0, 'f', 2)
                          .arg(regulation_.maxReadings)
                          .arg(s.fastLevel ? QStringLiteral("быстрая") : QStringLiteral("обычная"))
                          .arg(runStartedAt_.msecsTo(Clock().now()) / 1000.0, 0, 'f', 1));
    }
    op_.Beep();
    evaluated_ = true;
    emit finished(true);
}

void CAutoCalRun::MarkTuned() {
    const qint64 now = Clock().now().toMSecsSinceEpoch();
    settledAtMs_ = now + kSettleMs;
    waitingSinceMs_ = now;
}

bool CAutoCalRun::TakeUsableReading() {
    CDataEP600& d = probe_.Data();
    if (!d.IsFresh()) return false;
    d.ClearFresh();
    // A reply to a query sent before the level or frequency took effect
    // describes the field before it: never regulate on it or store it.
    return d.QueryMs() >= settledAtMs_;
}

bool CAutoCalRun::Hold() {
    if (!active_) return false;
    const bool wasRunning = running_;
    if (wasRunning) PauseRun();
    generator_.OutputOff();
    outputHeldOff_ = true;
    return wasRunning;
}

void CAutoCalRun::Release(bool wasRunning) {
    if (active_ && wasRunning) ResumeRun();
}

void CAutoCalRun::Abort(const QString& reason) {
    if (!active_ && !restorePending_) return;
    restorePending_ = false;
    StopRun();
    stopReason_ = reason;
    emit finished(false);
}

bool CAutoCalRun::AskProbeSilent() {
    const qint64 waited = Clock().now().toMSecsSinceEpoch() - waitingSinceMs_;
    Hold();
    if (appLog)
        appLog->Write(
            QStringLiteral("ERROR"),
            QStringLiteral("Датчик поля не отвечает: нет показаний %1 с, %2 МГц, точка %3")
                .arg(waited / 1000)
                .arg(table_.AsDouble(QStringLiteral("frequency")))
                .arg(pointNumber_));
    if (!op_.ProbeSilent(RunKind::Calibration)) {
        stopReason_ = QStringLiteral("the field probe does not answer");
        return false;
    }
    ResumeRun();
    waitingSinceMs_ = Clock().now().toMSecsSinceEpoch();
    return true;
}

void CAutoCalRun::FailOnLostLink() {
    CGeneratorLink& link = link_;
    const double f =
        (table_.RecNo() >= 0 && !table_.Eof()) ? table_.AsDouble(QStringLiteral("frequency")) : 0.0;
    stopReason_ = QStringLiteral("generator link lost: ") + link.LostReason();
    StopRun();
    if (appLog)
        appLog->Write(QStringLiteral("ERROR"),
                      QStringLiteral("Калибровка остановлена: связь с генератором потеряна на "
                                     "%1 МГц, точка %2")
                          .arg(f)
                          .arg(pointNumber_));
    op_.LinkLost(RunKind::Calibration, link.Resource(), link.LostReason(),
                 QStringLiteral("%1 МГц, точка %2").arg(GeneralNumber(f)).arg(pointNumber_));
    emit finished(false);
}

void CAutoCalRun::PauseRun() {
    running_ = false;
    tick_->stop();
    probe_.StopTotalPolling();
    emit stateChanged(CalRunState::Paused);
}

void CAutoCalRun::ResumeRun() {
    running_ = true;
    waitingSinceMs_ = Clock().now().toMSecsSinceEpoch();
    // The output went off for a question: the level goes out again first.
    if (outputHeldOff_) TuneFrequency();
    if (!active_) return;  // the tuning ended the run (a lost link)
    tick_->start();
    probe_.StartTotalPolling(view_.Settings().periodMs);
    emit stateChanged(CalRunState::Running);
}

void CAutoCalRun::Pause() {
    if (restorePending_) {
        ContinueRestored();
        return;
    }
    if (running_)
        PauseRun();
    else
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
    StopRun();
    running_ = false;
    stopReason_ = QStringLiteral("stopped by the operator");
    emit finished(false);
}

void CAutoCalRun::StopRun() {
    running_ = false;
    active_ = false;
    outputHeldOff_ = false;
    probe_.StopTotalPolling();
    tick_->stop();
    generator_.Reset();
    generator_.OutputOff();
    probe_.Data().Reset();
    const int row = table_.RecNo();
    emit tableChanged();
    table_.MoveTo(row);
    emit stateChanged(CalRunState::Idle);
    labels_.probe = labels_.probeOld = kNoField;
    labels_.power = QStringLiteral("... att");
    labels_.powerColour = labels_.probeColour = QStringLiteral("navy");
    ShowReadouts();
    emit pointShown(0);
}

void CAutoCalRun::Recalc(int row, const QString& field) {
    if (!InstrumentsReady()) {
        op_.InstrumentsNotReady();
        return;
    }
    running_ = true;
    if (!op_.Confirm(Confirmation::ChangeCalibration)) {
        running_ = false;
        return;
    }
    const RunSettings s = view_.Settings();
    bool ok = false;
    const int k = field.startsWith(QLatin1String("Point")) ? field.mid(5).toInt(&ok) : 0;
    if (!ok || k < 1 || k > s.points || row < 0 || row >= table_.RecordCount()) {
        running_ = false;  // not a point column: nothing more happens
        return;
    }
    evaluated_ = false;
    pointNumber_ = k;
    emit pointShown(k);
    emit pointRequested(k);
    BeginAt(row, k, RunStart::Recalc);
}

void CAutoCalRun::BeginAt(int row, int k, RunStart how) {
    const RunSettings s = view_.Settings();
    ResetCounters();
    emit clockReset();
    runStartedAt_ = Clock().now();
    table_.MoveTo(row);
    restorePending_ = false;
    emit runStarted(s, row, k, how);
    PrepareRun();
    const QVariant c = table_.Value(row, QStringLiteral("const"));
    generator_.SetLevel(c.isValid() ? static_cast<int>(std::lround(c.toDouble()))
                                    : generator_.GetMinLevel());
    ResumeRun();
    emit modulationWanted(s.modulation, s.depth);
    TuneFrequency();
}

void CAutoCalRun::Restore(int row, int point) {
    const RunSettings s = view_.Settings();
    evaluated_ = false;
    stopReason_.clear();
    emit tableLayoutChanged();
    emit tableChanged();
    if (point > s.points || table_.RecordCount() == 0) {
        // Every reading was taken: what is left is the evaluation.
        restorePending_ = false;
        Evaluate();
        return;
    }
    pointNumber_ = qMax(1, point);
    table_.MoveTo(qBound(0, row, table_.RecordCount() - 1));
    restorePending_ = true;
    running_ = false;
    emit pointShown(pointNumber_);
    emit stateChanged(CalRunState::Paused);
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

QString CAutoCalRun::ProbeValuesText() {
    // The readings are single precision: seven significant digits say all of them.
    const CDataEP600& d = probe_.Data();
    auto text = [](float v) { return QString::number(double(v), 'g', 7); };
    return QStringList{text(d.GetTotal()), text(d.GetX()), text(d.GetY()), text(d.GetZ())}.join(
        QLatin1Char(';'));
}

void CAutoCalRun::TuneFrequency() {
    if (table_.RecNo() < 0 || table_.Eof()) return;
    const double freqMHz = table_.AsDouble(QStringLiteral("frequency"));
    const int f = static_cast<int>(std::lround(freqMHz * 1000));
    switch (stops_.CheckStopPoint(f)) {
        case 1:
            op_.StopMarkReached(GeneralNumber(freqMHz));
            break;
        case 2: {
            op_.Beep();
            auto waiter = view_.MakeWaiter(-4);
            waiter->SetMessage(QStringLiteral("Пауза по частоте ") + GeneralNumber(freqMHz) +
                               QStringLiteral("МГц."));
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
    if (s.method == CalibrationMethod::ConstPower && pointNumber_ > 1 && c.isValid())
        generator_.SetLevel(static_cast<int>(std::lround(c.toDouble())));
    labels_.freq = GeneralNumber(generator_.GetFrequency() * 0.001) + QStringLiteral(" МГц");
    labels_.probeOld = labels_.probe;
    labels_.probe = kNoField;
    labels_.power = QString::number(generator_.GetLevel()) + QStringLiteral(" att");
    labels_.powerColour = QStringLiteral("navy");
    ShowReadouts();
    try {
        generator_.Apply(GEN_ATT);
        outputHeldOff_ = false;
        MarkTuned();
        probe_.StartTotalPolling(s.periodMs);
    } catch (...) {
        StopRun();
        op_.GeneratorError();
        return;
    }
    if (link_.LinkLost() && active_) FailOnLostLink();
}

bool CAutoCalRun::LevelStep() {
    if (!TakeUsableReading()) {
        const int period = view_.Settings().periodMs;
        const qint64 waited = Clock().now().toMSecsSinceEpoch() - waitingSinceMs_;
        if (active_ && waited >= SilentAfterMs(period)) return AskProbeSilent();
        return true;
    }
    Count(readingsPerPoint_);
    ++cellReadings_;
    const float target = Target();
    const float e = ReadProbeValue() + 0.00001f;
    if (Regulated() && e > target)
        regulation_.maxOvershootDb =
            qMax(regulation_.maxOvershootDb, 20.0 * std::log10(double(e) / double(target)));
    labels_.probe = FixedText(ReadProbeValue(), 4, 2) + QStringLiteral(" в/м.");
    labels_.probeColour =
        (e - target - 0.25f * target > 0) ? QStringLiteral("red") : QStringLiteral("navy");
    ShowReadouts();
    const RunSettings s = view_.Settings();
    if (s.method == CalibrationMethod::ConstPower && pointNumber_ > 1) return StoreReading();
    const float dev = static_cast<float>(20.0 * std::log10(target / e));
    if (dev >= -0.25f && dev <= 0.25f) return StoreReading();
    Count(stepsPerPoint_);
    const int level = generator_.GetLevel();
    int next = generator_.NextLevel(dev);
    if (s.fastLevel) next = fast_.Next(level, ReadProbeValue(), target, next);
    // Up to the limit first: the question comes only when the limit itself
    // is not enough, so that a reading kept at the limit was taken there.
    if (next > generator_.GetMaxLevel() && level < generator_.GetMaxLevel())
        next = generator_.GetMaxLevel();
    if (next < generator_.GetMinLevel() && level > generator_.GetMinLevel())
        next = generator_.GetMinLevel();
    emit levelStepped(table_.RecNo(), pointNumber_, generator_.GetLevel(), double(e), next);
    if (next >= generator_.GetMinLevel() && next <= generator_.GetMaxLevel()) {
        generator_.SetLevel(next);
        labels_.power = QString::number(next) + QStringLiteral(" att");
        labels_.powerColour = QStringLiteral("navy");
        ShowReadouts();
        TuneFrequency();
        return true;
    }
    labels_.powerColour = QStringLiteral("red");
    ShowReadouts();
    Hold();  // paused, the output off while the operator decides
    const bool stop = op_.Confirm(Confirmation::StopOnPowerLimit);
    emit powerLimitAnswered(table_.RecNo(), pointNumber_, stop);
    if (stop) {
        stopReason_ = QStringLiteral("power limit reached");
        return false;
    }
    // The generator stands at the limit and the reading was taken there: it
    // is kept beside that level.
    // A reading too small to keep is not stored; the run still goes on at the
    // next row instead of asking again at this one.
    if (!StoreReading()) {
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
        if (value < 0.1f) {
            if (appLog)
                appLog->Write(
                    QStringLiteral("ERROR"),
                    QStringLiteral("Маленькое значение поля: %1").arg(double(value), 0, 'f', 4));
            stopReason_ = QStringLiteral("field too small at %1 MHz, point %2: %3 V/m")
                              .arg(table_.AsDouble(QStringLiteral("frequency")))
                              .arg(pointNumber_)
                              .arg(double(value));
            return false;
        }
        table_.Edit();
        table_.SetFieldValue(column, double(value));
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
    ++regulation_.cells;
    regulation_.readings += cellReadings_;
    regulation_.maxReadings = qMax(regulation_.maxReadings, cellReadings_);
    cellReadings_ = 0;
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
        // The journal has it before the event log's FIELD line does.
        emit readingStored(r);
    }
    if (s.log && appLog) {
        char line[256];
        std::snprintf(line, sizeof line, "%.4f,%.4f;%s;%s",
                      table_.AsDouble(QStringLiteral("frequency")), double(generator_.GetLevel()),
                      column.toLatin1().constData(), ProbeValuesText().toLatin1().constData());
        appLog->Write(QStringLiteral("FIELD"), QString::fromLatin1(line));
    }
    labels_.freq = QStringLiteral("- МГц");
    labels_.power = QStringLiteral("- att");
    labels_.powerColour = QStringLiteral("navy");
    labels_.probeColour = QStringLiteral("green");
    ShowReadouts();
    NextRow();
    return true;
}

void CAutoCalRun::NextRow() {
    generator_.OutputOff();
    probe_.Data().Reset();
    table_.Next();
    cellReadings_ = 0;
    if (table_.Eof()) return;
    fast_.BeginCell(table_.RecNo(), pointNumber_);
    const RunSettings s = view_.Settings();
    if (s.fastLevel && Regulated())
        generator_.SetLevel(fast_.StartLevel(s.lastPower ? generator_.GetLevel() : 0));
    else if (!s.lastPower)
        generator_.SetLevel(0);
    TuneFrequency();
}

}  // namespace zuva
