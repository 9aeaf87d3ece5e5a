#pragma once

// What a run asks of the operator, as typed questions. The program answers
// them with its message boxes (CPrompterOperator); zuva-cli and the tests
// answer them in code, without matching any text.

#include <QList>
#include <QString>
#include <QStringList>

namespace zuva {

enum class RunKind { Calibration, ImmunityTest, Saturation };

// How a run ended. A failed run did not do every row and must never be taken
// for a complete one.
enum class RunEnd { None, Running, Complete, Stopped, Failed };

// What a run asks the operator to confirm.
enum class Confirmation {
    StartCalibration,   // a fresh calibration: all data go
    ChangeCalibration,  // a recalculation from a point: data change
    StopCalibration,    // the operator pressed stop
    StopOnPowerLimit,   // the level cannot go higher: stop (true) or go on at the limit
};

// Where a run was: a frequency and a row of so many (the test, the
// saturation check), or a frequency and a point (the calibration).
struct RunPlace {
    double mhz = 0;
    int row = -1;
    int rows = 0;
    int point = 0;  // 0: a row, not a point
};
// "80 МГц (строка 3 из 20)": where a run stopped.
QString RunPlaceText(double mhz, int row, int rows);
// The same for a place; "80 МГц, точка 2" for a calibration's.
QString RunPlaceText(const RunPlace& place);

// A row a run will not play as written, and why.
struct RefusedRow {
    enum class Why { Level, Frequency, Unread };
    int row = 0;  // 1-based, as a file counts its rows
    Why why = Why::Level;
    double mhz = 0;
    double level = 0;
    // The frequencies the generator takes, MHz.
    double minMhz = 0;
    double maxMhz = 0;
};
// "уровень 300 вне 0..255", "6500 МГц вне диапазона генератора 30–6000 МГц".
QString RefusedRowText(const RefusedRow& row);
// One a line, "строка N: ...", at most `listed` of them.
QString RefusedRowsText(const QList<RefusedRow>& rows, int listed = 15);
// What the operator is told when a run will not start for them.
QString RowsRefusedText(RunKind kind, const QList<RefusedRow>& rows);

// What the operator is being asked now, by its kind: CPrompterOperator
// states it while its box is open, so that an answering machine (a test's
// operator) answers by the question, never by its words.
enum class Question {
    None,
    InstrumentsMissing,
    StartCalibration,
    ChangeCalibration,
    StopCalibration,
    StopOnPowerLimit,
    PlaceProbe,
    StopMark,
    GeneratorError,
    Error,
    LinkLost,
    ProbeSilent,
    GoOnWithoutJournal,
    PastDue,
    PowerOutOfBounds,
};
struct AskedQuestion {
    Question kind = Question::None;
    RunKind run = RunKind::Calibration;
    int point = 0;  // PlaceProbe: the point the probe goes to
};
// The question open now (kind None: no typed question).
AskedQuestion CurrentQuestion();

class IRunOperator {
public:
    virtual ~IRunOperator() = default;
    // The instruments are not connected: the run does not start.
    virtual void InstrumentsMissing(RunKind kind) = 0;
    // The same, when a recalculation from a point was asked for.
    virtual void InstrumentsNotReady() = 0;
    virtual bool Confirm(Confirmation what) = 0;
    // Place the probe at point k; the run waits for the answer. False when
    // the operator cancelled (only offered for the first point).
    virtual bool PlaceProbe(int k, bool cancellable) = 0;
    // A stop mark or an amplifier stop point at this frequency: the output
    // stays off until this returns.
    virtual void StopMarkReached(double mhz) = 0;
    // The generator refused a setting.
    virtual void GeneratorError() = 0;
    // Any other failure, in words.
    virtual void Error(const QString& text) = 0;
    // The run did not start: these rows cannot be played as written.
    virtual void RowsRefused(RunKind kind, const QList<RefusedRow>& rows) = 0;
    // The generator link was lost and the run has ended as failed.
    virtual void LinkLost(RunKind kind, const QString& resource, const QString& reason,
                          const RunPlace& where) = 0;
    // The probe has given no usable reading for too long: true to go on.
    virtual bool ProbeSilent(RunKind kind) = 0;
    // The run's journal cannot be written (why, in words): true to run
    // without it (nothing measured can then be taken back after a crash).
    // `started` tells whether the run is already under way (held, output
    // off) or has not begun.
    virtual bool GoOnWithoutJournal(RunKind kind, const QString& reason, bool started) = 0;
    // Instruments on the stand are past their calibration's due date (each
    // in words): true to go on anyway.
    virtual bool GoOnPastDue(RunKind kind, const QStringList& instruments) = 0;
    // The test leveled on forward power found it out of bounds (what, in
    // words: drift during the dwell, too much reflected power, a level the
    // regulation could not reach); the output is off. True to go on.
    virtual bool PowerOutOfBounds(const QString& what, const RunPlace& where) = 0;
    // Something for the ear: a run ended, a stop came up.
    virtual void Beep() = 0;
};

// The program's answers: its message boxes through Prompter().
class CPrompterOperator : public IRunOperator {
public:
    void InstrumentsMissing(RunKind kind) override;
    void InstrumentsNotReady() override;
    bool Confirm(Confirmation what) override;
    bool PlaceProbe(int k, bool cancellable) override;
    void StopMarkReached(double mhz) override;
    void GeneratorError() override;
    void Error(const QString& text) override;
    void RowsRefused(RunKind kind, const QList<RefusedRow>& rows) override;
    void LinkLost(RunKind kind, const QString& resource, const QString& reason,
                  const RunPlace& where) override;
    bool ProbeSilent(RunKind kind) override;
    bool GoOnWithoutJournal(RunKind kind, const QString& reason, bool started) override;
    bool GoOnPastDue(RunKind kind, const QStringList& instruments) override;
    bool PowerOutOfBounds(const QString& what, const RunPlace& where) override;
    void Beep() override;
};

// Answers with no one there: confirms what a run asks, goes on at the power
// limit, places the probe where asked (see pointRequested of the calibration),
// goes on after a silent probe `silentRetries` times and then stops; records
// what it was told.
class CUnattendedOperator : public IRunOperator {
public:
    void InstrumentsMissing(RunKind) override { told << QStringLiteral("instruments missing"); }
    void InstrumentsNotReady() override { told << QStringLiteral("instruments missing"); }
    bool Confirm(Confirmation what) override { return what != Confirmation::StopOnPowerLimit; }
    bool PlaceProbe(int k, bool) override {
        told << QStringLiteral("place the probe at point %1").arg(k);
        return true;
    }
    void StopMarkReached(double mhz) override {
        told << QStringLiteral("stop at %1 MHz").arg(QString::number(mhz, 'g', 7));
    }
    void GeneratorError() override { told << QStringLiteral("generator error"); }
    void Error(const QString& text) override { told << text; }
    void RowsRefused(RunKind kind, const QList<RefusedRow>& rows) override {
        told << RowsRefusedText(kind, rows);
    }
    void LinkLost(RunKind, const QString& resource, const QString& reason,
                  const RunPlace& where) override {
        told << QStringLiteral("generator link lost: %1: %2 at %3")
                    .arg(resource, reason, RunPlaceText(where));
    }
    bool PowerOutOfBounds(const QString& what, const RunPlace& where) override {
        told << QStringLiteral("power out of bounds: %1 at %2").arg(what, RunPlaceText(where));
        return powerGoOn;
    }
    bool powerGoOn = true;
    bool ProbeSilent(RunKind) override {
        told << QStringLiteral("probe silent");
        return silentRetries-- > 0;
    }
    // A run asked for a journal is never run without one.
    bool GoOnWithoutJournal(RunKind, const QString& reason, bool) override {
        told << QStringLiteral("the journal cannot be written: ") + reason;
        return false;
    }
    // Goes on; the journal records that it did.
    bool GoOnPastDue(RunKind, const QStringList& instruments) override {
        told << QStringLiteral("past their due date: ") + instruments.join(QStringLiteral("; "));
        return true;
    }
    void Beep() override {}
    int silentRetries = 0;
    QStringList told;
};

}  // namespace zuva
