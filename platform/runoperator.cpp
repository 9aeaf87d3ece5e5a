#include "runoperator.h"

#include "platform/platform.h"

namespace zuva {

QString RunPlaceText(double mhz, int row, int rows) {
    return QStringLiteral("%1 МГц (строка %2 из %3)")
        .arg(QString::number(mhz, 'g', 7))
        .arg(row + 1)
        .arg(rows);
}

void CPrompterOperator::InstrumentsMissing() {
    prompter().message(
        MsgIcon::Error, QStringLiteral("Ошибка"),
        QStringLiteral("Внимание!\n\nВы не подключили приборы, пожалуйста проверте соединение!"),
        MsgOk);
}

void CPrompterOperator::StopMarkReached(double mhz) {
    prompter().beep();
    prompter().message(MsgIcon::Information, QStringLiteral("Внимание!"),
                       QStringLiteral("Внимание!\n\nОстановка по установленной частоте ") +
                           QString::number(mhz, 'g', 7) + QStringLiteral("МГц."),
                       MsgOk);
}

void CPrompterOperator::GeneratorError() {
    prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                       QStringLiteral("Генератор вернул ошибку!"), MsgOk);
}

void CPrompterOperator::LinkLost(RunKind kind, const QString& resource, const QString& reason,
                                 const QString& where) {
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
    prompter().beep();
    prompter().message(
        MsgIcon::Error, QStringLiteral("Ошибка"),
        QStringLiteral("Связь с генератором потеряна!\n\n%1\n%2\n\n%3").arg(resource, reason, tail),
        MsgOk);
}

bool CPrompterOperator::ProbeSilent(RunKind kind) {
    const QString what = kind == RunKind::Saturation ? QStringLiteral("проверку насыщения")
                         : kind == RunKind::Calibration ? QStringLiteral("калибровку поля")
                                                        : QStringLiteral("испытание");
    prompter().beep();
    return prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"),
                              QStringLiteral("Датчик поля не отвечает!\n\nПроверьте датчик и его "
                                             "подключение.\nПродолжить %1?")
                                  .arg(what),
                              MsgYes | MsgNo) == MsgYes;
}

void CPrompterOperator::Beep() {
    prompter().beep();
}

}  // namespace zuva
