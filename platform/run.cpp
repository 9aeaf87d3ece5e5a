/*
 * Turns RunNote events from calibration, saturation-check and immunity-test runs into event-log
 * lines, and gives IRun its named step timers and its start and end bookkeeping. RunNoteText picks
 * the formatter for the note's run kind and a log kind from its event; CAppRunLog writes the
 * non-empty results to appLog. Each step timer keeps its fire callback beside the QTimer, so a
 * caller can invoke it without waiting for the timeout signal.
 */
#include "platform/run.h"

#include "platform/ulogclass.h"

#include <QTimer>

#include <cstdio>

namespace zuva {

namespace {

// Seven significant digits: 1234.5678 gives 1234.568.
QString Number(double v) {
    return QString::number(v, 'g', 7);
}

// Seconds are n.ms / 1000.0 with one decimal, so 12345 gives 12.3. An event with no case here
// gives an empty text, and CAppRunLog writes nothing for it.
QString CalibrationText(const RunNote& n) {
    switch (n.event) {
        case RunEvent::Completed:
            return QStringLiteral(
                       "Калибровка поля завершена: точек %1, частот %2, показаний датчика %3 "
                       "(%4 на точку частоты, не более %5), регулировка %6, время %7 с")
                .arg(n.points)
                .arg(n.rows)
                .arg(n.readings)
                .arg(n.meanReadings, 0, 'f', 2)
                .arg(n.maxReadings)
                .arg(n.fastLevel ? QStringLiteral("быстрая") : QStringLiteral("обычная"))
                .arg(n.ms / 1000.0, 0, 'f', 1);
        case RunEvent::ProbeSilent:
            return QStringLiteral("Датчик поля не отвечает: нет показаний %1 с, %2 МГц, точка %3")
                .arg(n.ms / 1000)
                .arg(n.mhz)
                .arg(n.point);
        case RunEvent::LinkLost:
            return QStringLiteral(
                       "Калибровка остановлена: связь с генератором потеряна на %1 МГц, точка %2")
                .arg(n.mhz)
                .arg(n.point);
        case RunEvent::FieldTooSmall:
            return QStringLiteral("Маленькое значение поля: %1").arg(n.value, 0, 'f', 4);
        case RunEvent::Field: {
            // The readings are single precision: seven significant digits say all of them.
            const QString values =
                QStringList{Number(n.total), Number(n.x), Number(n.y), Number(n.z)}.join(
                    QLatin1Char(';'));
            // Produces "mhz,level;PointN;total;x;y;z" with four decimals for frequency and level.
            // snprintf cuts off anything past the 256-byte buffer.
            char line[256];
            std::snprintf(line, sizeof line, "%.4f,%.4f;Point%d;%s", n.mhz, n.level, n.point,
                          values.toLatin1().constData());
            return QString::fromLatin1(line);
        }
        default:
            return {};
    }
}

// Saturation-check lines. The place of a link loss comes from RunPlaceText, built from the
// frequency, the row and the row count.
QString SaturationText(const RunNote& n) {
    switch (n.event) {
        case RunEvent::Started:
            return QStringLiteral("Проверка насыщения: старт, строк %1").arg(n.rows);
        case RunEvent::Completed:
            return QStringLiteral("Проверка насыщения завершена: %1 строк").arg(n.rows);
        case RunEvent::ProbeSilent:
            return QStringLiteral("Датчик поля не отвечает: проверка насыщения на %1 МГц")
                .arg(Number(n.mhz));
        case RunEvent::LinkLost:
            return QStringLiteral("Проверка насыщения прервана: связь с генератором потеряна на ") +
                   RunPlaceText(n.mhz, n.row, n.rows);
        default:
            return {};
    }
}

// Immunity-test lines. A stop by the operator shows n.row + 1.
QString TestText(const RunNote& n) {
    switch (n.event) {
        case RunEvent::Started:
            return QStringLiteral("Испытание: старт, файл %1, строк %2, выдержка %3 мс")
                .arg(n.file)
                .arg(n.rows)
                .arg(n.ms);
        case RunEvent::Completed:
            return QStringLiteral("Испытание завершено: %1 строк").arg(n.rows);
        case RunEvent::StoppedByOperator:
            return QStringLiteral("Испытание остановлено оператором на строке %1").arg(n.row + 1);
        case RunEvent::LinkLost:
            return QStringLiteral("Испытание прервано: связь с генератором потеряна на ") +
                   RunPlaceText(n.mhz, n.row, n.rows) + QStringLiteral(", испытание не завершено");
        default:
            return {};
    }
}

// Drops a note when appLog is null or the note's text is empty.
class CAppRunLog : public IRunLog {
public:
    void Note(const RunNote& note) override {
        if (!appLog) return;
        const auto [kind, text] = RunNoteText(note);
        if (!text.isEmpty()) appLog->Write(kind, text);
    }
};

}  // namespace

// The log kind depends on the event alone: Field gives FIELD; LinkLost, ProbeSilent and
// FieldTooSmall give ERROR; every other event gives INFO. An event the formatter does not handle
// still gets a kind, with an empty text.
QPair<QString, QString> RunNoteText(const RunNote& note) {
    QString text;
    switch (note.kind) {
        case RunKind::Calibration:
            text = CalibrationText(note);
            break;
        case RunKind::Saturation:
            text = SaturationText(note);
            break;
        case RunKind::ImmunityTest:
            text = TestText(note);
            break;
    }
    QString kind = QStringLiteral("INFO");
    if (note.event == RunEvent::Field)
        kind = QStringLiteral("FIELD");
    else if (note.event == RunEvent::LinkLost || note.event == RunEvent::ProbeSilent ||
             note.event == RunEvent::FieldTooSmall)
        kind = QStringLiteral("ERROR");
    return {kind, text};
}

// One function-local instance serves every caller.
IRunLog& AppRunLog() {
    static CAppRunLog log;
    return log;
}

// The timer is parented to the run and dies with it. The same fire is connected to timeout and
// also stored, so CMachineTimers can call it directly. The object name is what FindStep later
// matches.
QTimer* IRun::AddStepTimer(const char* name, std::function<void()> fire) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    connect(timer, &QTimer::timeout, this, fire);
    timers_.append({timer, std::move(fire)});
    return timer;
}

// Linear search; when names repeat, the first match wins. The pointer points into timers_, so it
// holds only while that list is unchanged.
const IRun::StepTimer* IRun::FindStep(const char* name) const {
    for (const StepTimer& t : timers_)
        if (t.timer->objectName() == QLatin1String(name)) return &t;
    return nullptr;
}

bool IRun::StepOn(const char* name) const {
    const StepTimer* t = FindStep(name);
    return t && t->timer->isActive();
}

// Only a running step fires, and fire is called directly, not through timeout. A stopped or
// unknown name returns false and calls nothing.
bool IRun::FireStep(const char* name) const {
    if (!StepOn(name)) return false;
    FindStep(name)->fire();
    return true;
}

// stateChanged is emitted only on an actual change.
void IRun::SetState(RunState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

// Clears the previous end result and reason; Finish sets them again.
void IRun::Begin() {
    end_ = RunEnd::Running;
    endReason_.clear();
}

// end_ and the reason are stored before any signal, so handlers of stateChanged and finished can
// read them. When the state is already Idle, only finished is emitted.
void IRun::Finish(RunEnd end, const QString& reason) {
    end_ = end;
    endReason_ = reason;
    SetState(RunState::Idle);
    emit finished(end);
}

}  // namespace zuva
