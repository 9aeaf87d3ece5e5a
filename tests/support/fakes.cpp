/*
 * Test doubles reached through function-local statics: a prompter that answers message boxes and
 * file dialogs from queued scripts while recording what it was asked, and a clock that moves
 * forward on sleep instead of waiting. Because the statics outlive each test, Reset clears the
 * prompter's queues and records.
 */
#include "fakes.h"

#include <gtest/gtest.h>

namespace testenv {

void ScriptedPrompter::Reset() {
    answers_.clear();
    files_.clear();
    filterIndexes_.clear();
    shown.clear();
    beeps = 0;
    fileDialogs = 0;
}

zuva::MsgButton ScriptedPrompter::message(zuva::MsgIcon icon, const QString& caption,
                                          const QString& text, zuva::MsgButtons buttons) {
    shown.append(Shown{icon, caption, text, buttons});
    if (answers_.isEmpty()) {
        // With no answer scripted, the test fails and the first offered button among Cancel, No
        // and Ok is returned, or Ok if none of them is offered.
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        for (zuva::MsgButton b : {zuva::MsgCancel, zuva::MsgNo, zuva::MsgOk})
            if (buttons & b) return b;
        return zuva::MsgOk;
    }
    return answers_.dequeue();
}

QString ScriptedPrompter::Take(const QString& dir, const QString& filter, QString* selectedFilter) {
    ++fileDialogs;
    lastFilter = filter;
    lastDir = dir;
    // No scripted file reads as a cancelled dialog; otherwise one filter index is taken with each
    // file.
    if (files_.isEmpty()) return {};
    const int index = filterIndexes_.dequeue();
    // The index picks one ";;"-separated filter; an index past the end gives an empty string.
    if (selectedFilter) *selectedFilter = filter.split(QStringLiteral(";;")).value(index);
    return files_.dequeue();
}

QString ScriptedPrompter::openFileName(const QString&, const QString& dir, const QString& filter,
                                       QString* selectedFilter) {
    return Take(dir, filter, selectedFilter);
}

QString ScriptedPrompter::saveFileName(const QString&, const QString& dir, const QString& filter,
                                       QString* selectedFilter) {
    return Take(dir, filter, selectedFilter);
}

FakeClock::FakeClock() : now_(QDate(2026, 12, 10), QTime(17, 28, 46)) {}

// Records the wait and advances the time by it without blocking.
void FakeClock::sleep(int ms) {
    sleeps.append(ms);
    sleptMs += ms;
    Advance(ms);
}

ScriptedPrompter& Prompter() {
    static ScriptedPrompter p;
    return p;
}

FakeClock& Clock() {
    static FakeClock c;
    return c;
}

}  // namespace testenv
