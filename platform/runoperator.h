#pragma once

// What a run asks of the operator, as typed questions. The program answers
// them with its message boxes (CPrompterOperator); zuva-cli and the tests
// answer them in code, without matching any text.

#include <QString>
#include <QStringList>

namespace zuva {

enum class RunKind { Calibration, ImmunityTest, Saturation };

// How a run ended. A failed run did not do every row and must never be taken
// for a complete one.
enum class RunEnd { None, Running, Complete, Stopped, Failed };

// "80 МГц (строка 3 из 20)": where a run stopped.
QString RunPlaceText(double mhz, int row, int rows);

class IRunOperator {
public:
    virtual ~IRunOperator() = default;
    // The instruments are not connected: the run does not start.
    virtual void InstrumentsMissing() = 0;
    // A stop mark on a test row: the output stays off until this returns.
    virtual void StopMarkReached(double mhz) = 0;
    // The generator refused a setting.
    virtual void GeneratorError() = 0;
    // The generator link was lost and the run has ended as failed.
    virtual void LinkLost(RunKind kind, const QString& resource, const QString& reason,
                          const QString& where) = 0;
    // The probe has given no usable reading for too long: true to go on.
    virtual bool ProbeSilent(RunKind kind) = 0;
    // Something for the ear: a run ended, a stop came up.
    virtual void Beep() = 0;
};

// The program's answers: its message boxes through prompter().
class CPrompterOperator : public IRunOperator {
public:
    void InstrumentsMissing() override;
    void StopMarkReached(double mhz) override;
    void GeneratorError() override;
    void LinkLost(RunKind kind, const QString& resource, const QString& reason,
                  const QString& where) override;
    bool ProbeSilent(RunKind kind) override;
    void Beep() override;
};

// Answers with no one there: goes on after a silent probe `silentRetries`
// times, then stops; records what it was told.
class CUnattendedOperator : public IRunOperator {
public:
    void InstrumentsMissing() override { told << QStringLiteral("instruments missing"); }
    void StopMarkReached(double mhz) override {
        told << QStringLiteral("stop at %1 MHz").arg(mhz);
    }
    void GeneratorError() override { told << QStringLiteral("generator error"); }
    void LinkLost(RunKind, const QString& resource, const QString& reason,
                  const QString& where) override {
        told << QStringLiteral("generator link lost: %1: %2 at %3").arg(resource, reason, where);
    }
    bool ProbeSilent(RunKind) override {
        told << QStringLiteral("probe silent");
        return silentRetries-- > 0;
    }
    void Beep() override {}
    int silentRetries = 0;
    QStringList told;
};

}  // namespace zuva
