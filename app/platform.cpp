/*
 * Provides the default clock and message prompter and one process-wide slot for each. clock() and
 * prompter() hand out whatever setClock and setPrompter last installed. When nothing is installed,
 * or null was passed, they fall back to the system clock and a console prompter.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <cstdio>

namespace zuva {

QDateTime SystemClock::now() {
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(int ms) {
    if (ms <= 0) return;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Flush pending repaints only: what the original did with a plain
        // Sleep, but without a frozen window.
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // Each nap is capped at 20 ms. A 50 ms sleep thus runs as naps of 20, 20 and 10 ms, with
        // posted repaints sent between them.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(deadline.remainingTime(), 20)));
    }
}

// Prints the message to stderr and answers with the first offered button in the order Yes, Ok, No,
// Cancel; with none offered, it answers Ok.
MsgButton ConsolePrompter::message(MsgIcon, const QString& caption, const QString& text,
                                   MsgButtons buttons) {
    std::fprintf(stderr, "[%s] %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    for (MsgButton b : {MsgYes, MsgOk, MsgNo, MsgCancel})
        if (buttons & b) return b;
    return MsgOk;
}

namespace {
SystemClock g_systemClock;
ConsolePrompter g_consolePrompter;
// These are plain pointers, not owned; the caller keeps the object alive while it is installed.
IPrompter* g_prompter = nullptr;
IClock* g_clock = nullptr;
}  // namespace

IPrompter& prompter() {
    return g_prompter ? *g_prompter : g_consolePrompter;
}
IClock& clock() {
    return g_clock ? *g_clock : g_systemClock;
}
void setPrompter(IPrompter* p) {
    g_prompter = p;
}
void setClock(IClock* c) {
    g_clock = c;
}

}  // namespace zuva
