#pragma once

// The commands of zuva-cli, one file each, all parsed by QCommandLineParser.

#include "instruments/simstand.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuva::cli {

// Exit status of a usage error (a bad option or value).
constexpr int kUsage = 2;

// Prints "zuva-cli: message" to the error stream; returns kUsage.
int Fail(const QString& message);

// Parses a command's own arguments (after its name) with `parser`, which
// gets --help added. Returns -1 to go on, 0 after printing the help, or
// kUsage after printing the parser's error.
int Parse(QCommandLineParser& parser, const QString& command, const QString& description,
          const QStringList& args);

// The value of --name as a number within [min, max]; `fallback` when the
// option is absent and a fallback is given, an error otherwise.
std::optional<double> Number(const QCommandLineParser& parser, const QString& name, double min,
                             double max, QString* error, std::optional<double> fallback = {});

// The options of a run on the simulated stand: --simulate and --seed.
void AddStandOptions(QCommandLineParser& parser);
// The value of `name` when it is one of `codes` (or not given: empty);
// nullopt with the reason otherwise.
std::optional<QString> Code(const QCommandLineParser& parser, const QString& name,
                            const QList<QPair<QString, QString>>& codes, QString* error);
// The simulated stand's parameters (an error when --simulate is missing or
// --seed is bad).
std::optional<StandParameters> StandFromOptions(const QCommandLineParser& parser, QString* error);

int Grid(const QStringList& args);
int Evaluate(const QStringList& args);
int Calibrate(const QStringList& args);
int Zvs(const QStringList& args);
int Test(const QStringList& args);
int Saturation(const QStringList& args);
int JournalCommand(const QStringList& args);
int ReportCommand(const QStringList& args);

}  // namespace zuva::cli
