#include "immunityrun.h"

#include "platform/platform.h"

#include <QTimer>

#include <cmath>

namespace zuva {

const QString kTestFreq = QStringLiteral("frequency");
const QString kTestLevel = QStringLiteral("level");
const QString kTestMark = QStringLiteral("IS_SEL");
const QString kTestStop = QStringLiteral("IS_STOP");

QList<FieldDef> TestTableFields() {
    return {{kTestFreq, FieldType::Double},
            {kTestLevel, FieldType::Double},
            {kTestMark, FieldType::Integer},
            {kTestStop, FieldType::Integer}};
}

std::optional<RefusedRow> Unplayable(double mhz, double level) {
    RefusedRow r;
    r.mhz = mhz;
    r.level = level;
    r.minMhz = kVkgMinFrequencyKHz / 1000;
    r.maxMhz = kVkgMaxFrequencyKHz / 1000;
    if (!(level >= 0 && level <= 255)) return r;
    const double kHz = mhz * 1000;
    if (kHz >= kVkgMinFrequencyKHz - 0.5 && kHz < kVkgMaxFrequencyKHz + 0.5) return std::nullopt;
    r.why = RefusedRow::Why::Frequency;
    return r;
}

QList<RefusedRow> FillTestTable(CDataSet& table, const CFileData& file) {
    QList<RefusedRow> refused;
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
            why->row = i + 1;
            refused.append(*why);
            continue;
        }
        table.Append();
        table.SetFieldValue(kTestFreq, double(file.GetFrequency(i)));
        table.SetFieldValue(kTestLevel, double(file.GetLevel(i)));
        table.SetFieldValue(kTestMark, file.GetIsSel(i));
        table.Post();
    }
    table.First();
    table.EnableControls();
    return refused;
}

namespace {
qint64 NowMs() {
    return Clock().now().toMSecsSinceEpoch();
}
}  // namespace

CImmunityRun::CImmunityRun(CDataSet& table, CGeneratorLink& link, IRunOperator& op, QObject* parent)
    : IRun(parent),
      table_(table),
      link_(link),
      generator_(link),
      op_(op),
      dwell_(AddStepTimer("dwellTimer", [this] { Tick(); })) {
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
    if (settings_.compensate && settings_.modulation != 0) level += settings_.compensation;
    return level;
}

void CImmunityRun::SetRunning(bool running) {
    if (settings_.outputOffBetweenRows) generator_.OutputOff();
    if (running)
        dwell_->start();
    else
        dwell_->stop();
    SetState(running ? RunState::Running : RunState::Paused);
}

bool CImmunityRun::Start() {
    if (!link_.Connected()) {
        op_.InstrumentsMissing(RunKind::ImmunityTest);
        return false;
    }
    // Nothing is played at a frequency or level other than the table's.
    QList<RefusedRow> unplayable;
    for (int row = 0; row < table_.RecordCount(); ++row) {
        const QVariant f = table_.Value(row, kTestFreq);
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
    if (FailedOnLostLink()) return true;
    // The dwell counts from the moment the row's level went out.
    dwell_->start();
    return true;
}

void CImmunityRun::ApplyRow() {
    appliedRow_ = -1;
    const QVariant f = table_.FieldValue(kTestFreq);
    if (!f.isValid()) return;
    const int row = table_.RecNo();
    generator_.SetFrequency(static_cast<int>(std::lround(f.toDouble() * 1000)));
    const int level = PlayedLevel(row);
    generator_.SetLevel(level);
    dwell_->setInterval(settings_.dwellMs);
    emit rowStarted(row, f.toDouble(), level);
    try {
        generator_.Apply(GEN_ATT);
    } catch (...) {
        op_.GeneratorError();
    }
    appliedRow_ = row;
    appliedAtMs_ = NowMs();
}

bool CImmunityRun::StopMarkCheck() {
    const QVariant stop = table_.FieldValue(kTestStop);
    if (!stop.isValid() || stop.toInt() < 1) return false;
    generator_.OutputOff();
    const double f = table_.AsDouble(kTestFreq);
    const int row = table_.RecNo();
    emit stopReached(row, f);
    const qint64 askedAt = NowMs();
    op_.StopMarkReached(f);
    emit stopAnswered(row, f, NowMs() - askedAt);
    return true;
}

bool CImmunityRun::FailedOnLostLink() {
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
    dwell_->stop();
    if (!Active()) return;
    // The row's exposure ends here.
    if (appliedRow_ >= 0) {
        const int row = appliedRow_;
        // The level as the generator has it (a compensated level past the top
        // is played at the top).
        emit rowDone(row, table_.Value(row, kTestFreq).toDouble(), generator_.GetLevel(),
                     generator_.GetAttCode(), NowMs() - appliedAtMs_);
        appliedRow_ = -1;
    }
    if (settings_.outputOffBetweenRows) {
        generator_.OutputOff();
        Clock().sleep(settings_.dwellMs);
    }
    table_.Next();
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
    if (FailedOnLostLink()) return;
    dwell_->start();
}

void CImmunityRun::Pause() {
    if (State() == RunState::Running) SetRunning(false);
}

void CImmunityRun::Resume() {
    if (State() != RunState::Paused) return;
    const bool outputWentOff = held_ || settings_.outputOffBetweenRows;
    held_ = false;
    SetRunning(true);
    // The row is exposed again for its whole dwell: what went before the
    // pause is no exposure of it.
    if (outputWentOff && !table_.Eof() && table_.RecNo() >= 0) {
        dwell_->stop();
        ApplyRow();
        if (FailedOnLostLink()) return;
        dwell_->start();
    }
}

bool CImmunityRun::Hold() {
    if (!Active()) return false;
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
    // Over before it says it stopped: what listens sees an ended run, not a pause.
    Finish(end, reason);
}

}  // namespace zuva
