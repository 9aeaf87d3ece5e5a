#pragma once

#include "platform/platform.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace testenv {

// A message box, file prompt or beep the program asked for.
struct Shown {
    zuva::MsgIcon icon = zuva::MsgIcon::None;
    QString caption;
    QString text;
    zuva::MsgButtons buttons = 0;
};

// Answers boxes and prompts from queues and records what was shown. An
// unexpected box (no answer queued) fails the running test and is answered
// with the safest button (Cancel, No, OK).
class ScriptedPrompter : public zuva::IPrompter {
public:
    void Answer(zuva::MsgButton b) { answers_.enqueue(b); }
    // A file name for the next file prompt, and which filter entry (0-based)
    // the operator picked.
    void AnswerFile(const QString& name, int filterIndex = 0) {
        files_.enqueue(name);
        filterIndexes_.enqueue(filterIndex);
    }
    void Reset();

    QList<Shown> shown;
    int beeps = 0;
    int fileDialogs = 0;

    zuva::MsgButton message(zuva::MsgIcon icon, const QString& caption, const QString& text,
                            zuva::MsgButtons buttons) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter) override;
    // What the last file prompt offered.
    QString lastFilter;
    QString lastDir;
    void beep() override { ++beeps; }

private:
    QQueue<zuva::MsgButton> answers_;
    QQueue<QString> files_;
    QQueue<int> filterIndexes_;
    QString Take(const QString& dir, const QString& filter, QString* selectedFilter);
};

// Machine time: sleeps return at once and move the clock on.
class FakeClock : public zuva::IClock {
public:
    FakeClock();
    QDateTime now() override { return now_; }
    void sleep(int ms) override;
    void Set(const QDateTime& t) { now_ = t; }
    void Advance(qint64 ms) { now_ = now_.addMSecs(ms); }

    qint64 sleptMs = 0;
    QList<int> sleeps;

private:
    QDateTime now_;
};

// The scripted prompter and fake clock every test runs with.
ScriptedPrompter& Prompter();
FakeClock& Clock();

}  // namespace testenv
