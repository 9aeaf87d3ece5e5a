#include "platform.h"

#include "platform/ulogclass.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <cstdio>

namespace zuva {

QDateTime SystemClock::now() {
    return QDateTime::currentDateTime();
}

namespace {
void (*g_windowEventPump)() = nullptr;
}  // namespace

void SetWindowEventPump(void (*pump)()) {
    g_windowEventPump = pump;
}

void ProcessWindowEvents() {
    if (!QCoreApplication::instance()) return;
    // Posted events (layouts, repaints) and the window system's own events
    // (mapping, exposure); the operator's input waits until the blocking
    // work is over, and no timer or socket notification is dispatched, so no
    // handler of the program runs inside another. This is not a nested
    // processEvents(): on the GLib dispatcher that leaves the input excluded
    // for the rest of the outer loop's pass, and a timer that is due on
    // every pass then keeps the operator's keys and clicks waiting for ever.
    QCoreApplication::sendPostedEvents();
    if (g_windowEventPump) g_windowEventPump();
}

void SystemClock::sleep(int ms) {
    if (ms <= 0) return;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        ProcessWindowEvents();
        const qint64 left = deadline.remainingTime();
        if (left > 0) QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
}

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
IPrompter* g_prompter = nullptr;
IClock* g_clock = nullptr;
}  // namespace

namespace {
bool g_programClosing = false;
}  // namespace

bool ProgramClosing() {
    return g_programClosing;
}

void SetProgramClosing(bool closing) {
    g_programClosing = closing;
}

namespace {
// While the program closes on a signal nobody is asked anything: every box is
// left unanswered and its text goes to the event log.
class ClosingPrompter : public IPrompter {
public:
    MsgButton message(MsgIcon, const QString&, const QString& text, MsgButtons) override {
        const QString line = QStringLiteral("Без ответа (программа закрывается): ") +
                             QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The last words of the close may come after the event log is gone.
        if (appLog)
            appLog->Write(QStringLiteral("INFO"), line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return MsgNone;
    }
    QString openFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    QString saveFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    void beep() override {}
};
ClosingPrompter g_closingPrompter;
}  // namespace

IPrompter& Prompter() {
    if (g_programClosing) return g_closingPrompter;
    return g_prompter ? *g_prompter : g_consolePrompter;
}
IClock& Clock() {
    return g_clock ? *g_clock : g_systemClock;
}
void SetPrompter(IPrompter* p) {
    g_prompter = p;
}
void SetClock(IClock* c) {
    g_clock = c;
}

}  // namespace zuva
