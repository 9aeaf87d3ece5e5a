/*
 * Shows the program's message boxes for a run's questions and builds the texts that name refused
 * rows and where a run stopped. Each question method first creates an Asking object. While the box
 * is open, that object holds the question kind, run kind and point in a file-wide AskedQuestion,
 * so CurrentQuestion lets an automated answerer tell the question by its kind. Its destructor puts
 * back the question that stood before, so nested boxes unwind in order. Boxes go through
 * Prompter().message, and each yes/no answer becomes a bool by comparing it with the button that
 * means going on.
 */
#include "runoperator.h"

#include "platform/platform.h"

namespace zuva {

namespace {
// Starts as kind None; only Asking's constructor and destructor ever change it.
AskedQuestion asked;
// The question stands while its box is open.
class Asking {
public:
    // Saves the standing question before replacing it, so a box opened while another is open
    // restores the outer question when it closes.
    explicit Asking(Question kind, RunKind run = RunKind::Calibration, int point = 0)
        : before_(asked) {
        asked = AskedQuestion{kind, run, point};
    }
    ~Asking() { asked = before_; }

private:
    AskedQuestion before_;
};
}  // namespace

// Returns a copy: the caller sees the question as it stood at the call.
AskedQuestion CurrentQuestion() {
    return asked;
}

// The row comes in 0-based and is shown 1-based, and the frequency keeps up to 7 significant
// digits: 80 MHz, row 2 of 20 reads as row 3 of 20.
QString RunPlaceText(double mhz, int row, int rows) {
    return QStringLiteral("%1 МГц (строка %2 из %3)")
        .arg(QString::number(mhz, 'g', 7))
        .arg(row + 1)
        .arg(rows);
}

// Each reason gets its own text, with numbers to 10 significant digits; a value outside the three
// cases falls through to an empty string.
QString RefusedRowText(const RefusedRow& r) {
    switch (r.why) {
        case RefusedRow::Why::Level:
            return QStringLiteral("уровень %1 вне 0..255").arg(QString::number(r.level, 'g', 10));
        case RefusedRow::Why::Frequency:
            return QStringLiteral("%1 МГц вне диапазона генератора %2–%3 МГц")
                .arg(QString::number(r.mhz, 'g', 10), QString::number(r.minMhz, 'g', 10),
                     QString::number(r.maxMhz, 'g', 10));
        case RefusedRow::Why::Unread:
            return QStringLiteral("прочитана не так, как записана");
    }
    return {};
}

// Lists the first `listed` rows one per line, then one line counting the rest: 18 rows with listed
// 15 give 15 lines plus a line saying 3 more. Each row prints its stored number unchanged, since
// it is already 1-based. No rows give an empty string.
QString RefusedRowsText(const QList<RefusedRow>& rows, int listed) {
    QStringList lines;
    for (int i = 0; i < rows.size() && i < listed; ++i)
        lines << QStringLiteral("строка %1: %2").arg(rows[i].row).arg(RefusedRowText(rows[i]));
    if (rows.size() > listed) lines << QStringLiteral("и ещё строк: %1").arg(rows.size() - listed);
    return lines.join(QLatin1Char('\n'));
}

// The saturation check gets its own heading; the immunity test and the calibration share the other
// one.
QString RowsRefusedText(RunKind kind, const QList<RefusedRow>& rows) {
    const QString head = kind == RunKind::Saturation
                             ? QStringLiteral(
                                   "Проверка насыщения не начата: эти строки нельзя измерить так, "
                                   "как они записаны.\n")
                             : QStringLiteral(
                                   "Испытание не начато: генератор не может проиграть эти строки "
                                   "так, как они записаны.\n");
    return head + RefusedRowsText(rows);
}

// Shown through Error, so the open question is Error rather than a kind of its own.
void CPrompterOperator::RowsRefused(RunKind kind, const QList<RefusedRow>& rows) {
    Error(RowsRefusedText(kind, rows));
}

// A positive point marks a calibration place and is printed with the frequency to 15 digits; point
// 0 falls back to the row form.
QString RunPlaceText(const RunPlace& place) {
    if (place.point > 0)
        return QStringLiteral("%1 МГц, точка %2")
            .arg(QString::number(place.mhz, 'g', 15))
            .arg(place.point);
    return RunPlaceText(place.mhz, place.row, place.rows);
}

// The calibration's box offers Cancel and the other runs' boxes offer OK; the pressed button is
// not read.
void CPrompterOperator::InstrumentsMissing(RunKind kind) {
    const Asking q(Question::InstrumentsMissing, kind);
    Prompter().message(
        MsgIcon::Error, QStringLiteral("Ошибка"),
        QStringLiteral("Внимание!\n\nВы не подключили приборы, пожалуйста проверте соединение!"),
        kind == RunKind::Calibration ? MsgCancel : MsgOk);
}

// Asked as InstrumentsMissing with the default run kind Calibration, so by kind alone an answerer
// cannot tell it from the calibration's missing-instruments question.
void CPrompterOperator::InstrumentsNotReady() {
    const Asking q(Question::InstrumentsMissing);
    Prompter().message(
        MsgIcon::Error, QStringLiteral("Ошибка"),
        QStringLiteral("Внимание!\n\nПриборы не подключены, пожалуйста проверте соединение!"),
        MsgCancel);
}

// The table is indexed by the Confirmation value, so its order must match the enum's:
// StartCalibration, ChangeCalibration, StopCalibration, StopOnPowerLimit.
bool CPrompterOperator::Confirm(Confirmation what) {
    static const Question kinds[] = {Question::StartCalibration, Question::ChangeCalibration,
                                     Question::StopCalibration, Question::StopOnPowerLimit};
    const Asking q(kinds[static_cast<int>(what)]);
    switch (what) {
        case Confirmation::StartCalibration:
            return Prompter().message(
                       MsgIcon::Warning, QStringLiteral("Внимание!"),
                       QStringLiteral("Внимание!\n\nВсе данные будут удалены!\nВы "
                                      "действительно хотите начать калибровку поля?"),
                       MsgYes | MsgNo) == MsgYes;
        case Confirmation::ChangeCalibration:
            return Prompter().message(
                       MsgIcon::Warning, QStringLiteral("Внимание!"),
                       QStringLiteral("Внимание!\n\nДанные будут изменены!\nВы "
                                      "действительно хотите начать калибровку поля?"),
                       MsgYes | MsgNo) == MsgYes;
        case Confirmation::StopCalibration:
            return Prompter().message(
                       MsgIcon::Question, QStringLiteral("Внимание!"),
                       QStringLiteral("Вы действительно хотите остановить калибровку поля?"),
                       MsgYes | MsgNo) == MsgYes;
        // Here OK means stop, so the result is true only when the operator chooses to stop; Cancel
        // or a closed box means going on at the limit.
        case Confirmation::StopOnPowerLimit:
            Prompter().beep();
            return Prompter().message(
                       MsgIcon::Warning, QStringLiteral("Внимание!"),
                       QStringLiteral(
                           "Достигнут придел по мощности.\n Остановить калибровку поля?"),
                       MsgOk | MsgCancel) == MsgOk;
    }
    return false;
}

// A cancellable box offers Yes and Cancel, otherwise only OK; either Yes or OK counts as the probe
// being placed.
bool CPrompterOperator::PlaceProbe(int k, bool cancellable) {
    const Asking q(Question::PlaceProbe, RunKind::Calibration, k);
    const QString text = QStringLiteral("Установите датчик в поле №") + QString::number(k);
    // Unanswered (the program closing) is no go-ahead.
    const MsgButton answer = Prompter().message(MsgIcon::Information, QStringLiteral("Внимание!"),
                                                text, cancellable ? MsgYes | MsgCancel : MsgOk);
    return answer == MsgYes || answer == MsgOk;
}

void CPrompterOperator::StopMarkReached(double mhz) {
    const Asking q(Question::StopMark);
    Prompter().beep();
    Prompter().message(MsgIcon::Information, QStringLiteral("Внимание!"),
                       QStringLiteral("Внимание!\n\nОстановка по установленной частоте ") +
                           QString::number(mhz, 'g', 7) + QStringLiteral("МГц."),
                       MsgOk);
}

void CPrompterOperator::Error(const QString& text) {
    const Asking q(Question::Error);
    Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"), text, MsgCancel);
}

void CPrompterOperator::GeneratorError() {
    const Asking q(Question::GeneratorError);
    Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                       QStringLiteral("Генератор вернул ошибку!"), MsgOk);
}

// The message joins the link's resource and reason with a closing line naming where the run
// stopped, worded per run kind; only the immunity test's adds that it did not finish.
void CPrompterOperator::LinkLost(RunKind kind, const QString& resource, const QString& reason,
                                 const RunPlace& place) {
    const Asking q(Question::LinkLost, kind);
    const QString where = RunPlaceText(place);
    QString tail;
    switch (kind) {
        case RunKind::ImmunityTest:
            tail = QStringLiteral("Испытание прервано на частоте %1.\nИспытание НЕ завершено.")
                       .arg(where);
            break;
        case RunKind::Saturation:
            tail = QStringLiteral("Проверка насыщения прервана на частоте %1.").arg(where);
            break;
        case RunKind::Calibration:
            tail = QStringLiteral("Калибровка остановлена на частоте %1.").arg(where);
            break;
    }
    Prompter().beep();
    Prompter().message(
        MsgIcon::Error, QStringLiteral("Ошибка"),
        QStringLiteral("Связь с генератором потеряна!\n\n%1\n%2\n\n%3").arg(resource, reason, tail),
        MsgOk);
}

// Names the run being continued by its kind; only Yes goes on, so No or a closed box gives false.
bool CPrompterOperator::ProbeSilent(RunKind kind) {
    const Asking q(Question::ProbeSilent, kind);
    const QString what = kind == RunKind::Saturation ? QStringLiteral("проверку насыщения")
                         : kind == RunKind::Calibration ? QStringLiteral("калибровку поля")
                                                        : QStringLiteral("испытание");
    Prompter().beep();
    return Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"),
                              QStringLiteral("Датчик поля не отвечает!\n\nПроверьте датчик и его "
                                             "подключение.\nПродолжить %1?")
                                  .arg(what),
                              MsgYes | MsgNo) == MsgYes;
}

// Always asked as an immunity test question, whatever the place's row or point.
bool CPrompterOperator::PowerOutOfBounds(const QString& what, const RunPlace& where) {
    const Asking q(Question::PowerOutOfBounds, RunKind::ImmunityTest);
    Prompter().beep();
    return Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"),
                              QStringLiteral("Прямая мощность: %1\n%2\n\nВыход генератора "
                                             "выключен. Продолжить испытание?")
                                  .arg(what, RunPlaceText(where)),
                              MsgYes | MsgNo) == MsgYes;
}

// Both the opening and the closing question depend on `started`; the joined text has a single %1,
// which the reason fills.
bool CPrompterOperator::GoOnWithoutJournal(RunKind, const QString& reason, bool started) {
    const Asking q(Question::GoOnWithoutJournal);
    const QString text =
        (started ? QStringLiteral("Журнал прогона перестал записываться: %1.\n\n"
                                  "Прогон приостановлен, выход генератора выключен.\n")
                 : QStringLiteral("Журнал прогона не записывается: %1.\n\n")) +
        QStringLiteral("Без журнала данные прогона после сбоя не восстановить.\n") +
        (started ? QStringLiteral("Продолжить без журнала?")
                 : QStringLiteral("Начать без журнала?"));
    return Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"), text.arg(reason),
                              MsgYes | MsgNo) == MsgYes;
}

// Lists the instruments one per line; the run kind is not used.
bool CPrompterOperator::GoOnPastDue(RunKind, const QStringList& instruments) {
    const Asking q(Question::PastDue);
    return Prompter().message(
               MsgIcon::Warning, QStringLiteral("Внимание!"),
               QStringLiteral("Срок поверки истёк:\n%1\n\nРезультат прогона с такими приборами "
                              "не подтверждён поверкой; журнал и отчёт это отметят.\n"
                              "Продолжить?")
                   .arg(instruments.join(QLatin1Char('\n'))),
               MsgYes | MsgNo) == MsgYes;
}

void CPrompterOperator::Beep() {
    Prompter().beep();
}

}  // namespace zuva
