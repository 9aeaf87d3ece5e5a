#pragma once

// A signal generator of any maker that speaks the SCPI subset most RF
// generators share, over the same VISA layer and resource strings as the
// other instruments: "*IDN?", "*CLS", "FREQ <Hz>", "POW <dBm>",
// "OUTP ON|OFF", "AM:SOUR INT", "AM:INT:FREQ <Hz>", "AM:DEPT <%>",
// "AM:STAT ON|OFF", "PULM:SOUR INT", "PULM:INT:PER <s>", "PULM:INT:PWID <s>",
// "PULM:STAT ON|OFF", "SYST:ERR?" and "*OPC?". After the settings of each
// step the error queue is read to its end; an error is the step's failure,
// with the instrument's own text. The frequency and power limits come from a
// per-model table, with a generic default.

#include "instruments/visa.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zuva {

// Who the generator says it is ("*IDN?": maker, model, serial, firmware).
struct InstrumentIdentity {
    QString maker, model, serial, firmware;
    static InstrumentIdentity Parse(const QByteArray& reply);
    QString Text() const;
};

struct GeneratorLimits {
    double minHz = 9e3;
    double maxHz = 6e9;
    double minDbm = -110;
    double maxDbm = 20;
    double resolutionDb = 0.01;
};

// The per-model table: lines "maker;model;min Hz;max Hz;min dBm;max dBm;
// resolution dB" ("#" starts a comment, "*" matches any maker or model; the
// first match wins). Lines that are not rows are skipped and counted.
class CGeneratorModels {
public:
    bool Parse(const QByteArray& text, int* badLines = nullptr);
    bool Load(const QString& path, QString* error);
    GeneratorLimits For(const InstrumentIdentity& id) const;

private:
    struct Row {
        QString maker, model;
        GeneratorLimits limits;
    };
    QList<Row> rows_;
};

// A modulation of the program's list (1..11) in physical units.
struct ScpiModulation {
    bool am = false;
    double amHz = 0;
    double periodS = 0;  // pulse
    double widthS = 0;
};
std::optional<ScpiModulation> ScpiModulationOf(int index);
// Its commands in standard SCPI (the other kind switched off first); empty
// for an index outside 1..11.
QList<QByteArray> ScpiModulationCommands(int index, int depthPercent);

class CScpiGenerator {
public:
    CScpiGenerator();
    ~CScpiGenerator();

    // Opens the resource, reads "*IDN?", clears the status; the limits come
    // from `models` (the generic ones without).
    bool Connect(const QString& resource, const CGeneratorModels* models, QString* error);
    void Disconnect();
    bool Connected() const;
    const InstrumentIdentity& Identity() const { return identity_; }
    const GeneratorLimits& Limits() const { return limits_; }

    // Each step sends its settings and then reads the error queue; false with
    // LastError() (the instrument's error text, a refused value, a lost link).
    bool SetFrequencyHz(double hz);
    bool SetPowerDbm(double dbm);
    bool Output(bool on);
    bool ModulationOn(int index, int depthPercent);
    bool ModulationOff();
    // The generator's errors since the last read ("-222,\"Data out of range\"").
    QStringList ReadErrors();

    // The power as it goes out: rounded to the instrument's resolution.
    QByteArray PowerText(double dbm) const;

    QString LastError() const { return error_; }
    bool LinkLost() const { return lost_; }
    void SetWriteObserver(std::function<void(const QByteArray&)> observer);

private:
    bool Send(const QByteArray& command);
    std::optional<QByteArray> Ask(const QByteArray& query);
    bool Step(const QList<QByteArray>& commands);
    void Lose(const QString& reason);
    std::unique_ptr<CVisaSession> session_;
    InstrumentIdentity identity_;
    GeneratorLimits limits_;
    QString error_;
    bool lost_ = false;
    std::function<void(const QByteArray&)> observer_;
};

// A simulated generic SCPI generator: keeps the state the commands set,
// short and long forms; an unknown header puts -113 "Undefined header" and a
// value outside its limits -222 "Data out of range" in the error queue.
class CSimScpiGenerator {
public:
    QByteArray identity = "ZUVA,SIM-SG6,SIM0003,2.1";
    GeneratorLimits limits;
    double frequencyHz = 1e9;
    double powerDbm = -110;
    bool outputOn = false;
    bool amOn = false, pulseOn = false;
    double amHz = 1000, amDepth = 30, pulsePeriodS = 1e-3, pulseWidthS = 5e-4;
    QList<QByteArray> received;
    QByteArray Handle(const QByteArray& line);

private:
    QList<QByteArray> errors_;
};

std::unique_ptr<IVisaTransport> MakeSimScpiGeneratorTransport(
    std::shared_ptr<CSimScpiGenerator> generator);

}  // namespace zuva
