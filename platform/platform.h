#pragma once

// What the program needs from the platform that a test must control: modal
// message boxes and file prompts, message beeps, the clock and blocking sleeps.
// The program installs the real implementations at start-up; tests install
// scripted ones (see tests/support) and answer a Yes/No box or skip a 200 ms
// wait without touching a widget.

#include <QDateTime>
#include <QString>

namespace zuva {

enum class MsgIcon { None, Information, Warning, Error, Question };

enum MsgButton : int { MsgNone = 0, MsgOk = 1, MsgCancel = 2, MsgYes = 4, MsgNo = 8 };
using MsgButtons = int;

class IPrompter {
public:
    virtual ~IPrompter() = default;
    // A modal message box; returns the button the operator pressed.
    virtual MsgButton message(MsgIcon icon, const QString& caption, const QString& text,
                              MsgButtons buttons) = 0;
    // File prompts; an empty result means the operator cancelled. `filter`
    // lists entries separated by ";;"; selectedFilter (optional) receives the
    // entry chosen.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                                 QString* selectedFilter = nullptr) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filter,
                                 QString* selectedFilter = nullptr) = 0;
    // The system's message beep.
    virtual void beep() = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() = 0;
    // Blocks the calling (user-interface) thread for ms milliseconds. Windows
    // are mapped and repainted meanwhile; no user input, timer or socket event
    // is handled.
    virtual void sleep(int ms) = 0;
};

// Handles pending window-system and posted events (windows get mapped and
// painted) but no user input, timer or socket event. What a blocking wait
// does while it waits.
void ProcessWindowEvents();
// How the window system's events other than input are handled (installed by
// the window layer; without it only posted events are).
void SetWindowEventPump(void (*pump)());

// The real clock: wall time and a blocking sleep that keeps windows painted.
class SystemClock : public IClock {
public:
    QDateTime now() override;
    void sleep(int ms) override;
};

// Machine time: sleeps return at once and move the clock on (headless runs).
class MachineClock : public IClock {
public:
    QDateTime now() override { return now_; }
    void sleep(int ms) override { now_ = now_.addMSecs(ms); }
    void Advance(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_ = QDateTime::currentDateTime();
};

// Without a display nobody can answer: every box takes its first offered
// button among Yes, OK, No, Cancel and its text goes to the error stream.
class ConsolePrompter : public IPrompter {
public:
    MsgButton message(MsgIcon icon, const QString& caption, const QString& text,
                      MsgButtons buttons) override;
    QString openFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    QString saveFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    void beep() override {}
};

IPrompter& Prompter();
IClock& Clock();

// The program is closing on a termination signal: no question waits for a
// person any more (a box answers MsgNone, unanswered, and its text goes to
// the event log), nothing turns RF on, and a run that ends now ends with
// the program.
bool ProgramClosing();
void SetProgramClosing(bool closing = true);
// Install an implementation (not owned; it must outlive its use). nullptr
// restores the default.
void SetPrompter(IPrompter* p);
void SetClock(IClock* c);

}  // namespace zuva
