#pragma once

// The stand's operator in a test: answers every box as an engineer pressing
// Enter (the first of Yes, OK, No, Cancel offered), except where the test
// says otherwise for a kind of question; places the probe where a question
// asks for it. It answers by the question's kind, never by its words.

#include "platform/platform.h"
#include "platform/runoperator.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

class StandPrompter : public zuva::IPrompter {
public:
    // Every text shown, and what kind of question each was.
    QStringList texts;
    QList<zuva::Question> asked;
    QString fileToOpen;
    QString fileToSave;
    // Called when the operator is asked to place the probe at a point.
    std::function<void(int point)> placeProbe;
    // "The probe does not answer": Yes (go on) this many times, then No;
    // -1 answers Yes every time.
    int goOnWhenSilent = -1;
    // Answers for kinds of question (the power limit: OK stops, Cancel goes on).
    QMap<zuva::Question, zuva::MsgButton> answers;

    int Asked(zuva::Question kind) const { return int(asked.count(kind)); }

    zuva::MsgButton message(zuva::MsgIcon, const QString&, const QString& text,
                            zuva::MsgButtons buttons) override;
    QString openFileName(const QString&, const QString&, const QString&, QString*) override {
        return fileToOpen;
    }
    QString saveFileName(const QString&, const QString&, const QString&, QString*) override {
        return fileToSave;
    }
    void beep() override {}
};
