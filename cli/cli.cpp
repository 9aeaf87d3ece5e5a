/*
 * Shared helpers that each zuva-cli command uses to parse its own arguments and check option
 * values. A command fills a QCommandLineParser with its options and calls Parse, which adds --help
 * and either ends the command or lets it go on. The command then reads values through Number and
 * Code, or through AddStandOptions and later StandFromOptions for simulated runs. Each check
 * reports through the QString error pointer rather than printing, so the command decides when to
 * pass the message to Fail, which prints it and gives exit status kUsage.
 */
#include "cli.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace zuva::cli {

int Fail(const QString& message) {
    std::fprintf(stderr, "zuva-cli: %s\n", qPrintable(message));
    return kUsage;
}

int Parse(QCommandLineParser& parser, const QString& command, const QString& description,
          const QStringList& args) {
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // QCommandLineParser::parse takes the first list element as the program name and skips it, so
    // "zuva-cli command" is put in front and only the command's own arguments are read as options.
    if (!parser.parse(QStringList{QStringLiteral("zuva-cli ") + command} + args))
        return Fail(parser.errorText());
    if (parser.isSet(help)) {
        // The parser names the program by its path; the command belongs there.
        QString text = parser.helpText();
        const QStringList self = QCoreApplication::arguments();
        // The list is empty only without a QCoreApplication; the replacement turns e.g.
        // "/usr/bin/zuva-cli [options]" into "zuva-cli evaluate [options]" and leaves the text
        // alone if the path is not found.
        if (!self.isEmpty())
            text.replace(self.first() + QLatin1Char(' '),
                         QStringLiteral("zuva-cli ") + command + QLatin1Char(' '));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    return -1;
}

void AddStandOptions(QCommandLineParser& parser) {
    parser.addOptions({{"simulate", "Run on the simulated stand (the only stand from here)."},
                       {"seed", "The simulated stand's seed (12345).", "N"},
                       {"generator-model",
                        "The generator's command set: vkg (default) or scpi (the stand's "
                        "generic SCPI generator).",
                        "MODEL"}});
}

std::optional<StandParameters> StandFromOptions(const QCommandLineParser& parser, QString* error) {
    if (!parser.isSet(QStringLiteral("simulate"))) {
        *error = QStringLiteral("only --simulate runs are possible from the command line");
        return std::nullopt;
    }
    // The range fits an unsigned 32-bit seed; an absent --seed yields the fallback 12345, and e.g.
    // --seed -1 or --seed 1e10 fails.
    const auto seed = Number(parser, QStringLiteral("seed"), 0, 4294967295.0, error, 12345);
    if (!seed) return std::nullopt;
    // An absent --generator-model comes back as an empty string, which is not "scpi", so the VKG
    // command set is chosen.
    const std::optional<QString> model =
        Code(parser, QStringLiteral("generator-model"), {{"vkg", ""}, {"scpi", ""}}, error);
    if (!model) return std::nullopt;
    StandParameters params;
    params.seed = unsigned(*seed);
    params.scpiGenerator = *model == QLatin1String("scpi");
    return params;
}

std::optional<QString> Code(const QCommandLineParser& parser, const QString& name,
                            const QList<QPair<QString, QString>>& codes, QString* error) {
    const QString v = parser.value(name);
    QStringList known;
    for (const auto& c : codes) {
        // A listed value is returned before the empty check, so the order of `codes` only sets the
        // order of the error message.
        if (c.first == v) return v;
        known << c.first;
    }
    // An absent or empty value passes as empty and leaves the choice of default to the caller.
    if (v.isEmpty()) return v;
    *error = QStringLiteral("--%1 is one of: %2").arg(name, known.join(QStringLiteral(", ")));
    return std::nullopt;
}

std::optional<double> Number(const QCommandLineParser& parser, const QString& name, double min,
                             double max, QString* error, std::optional<double> fallback) {
    // An absent option takes the fallback when one is given; otherwise it is an error, so an
    // option with no fallback is required.
    if (!parser.isSet(name)) {
        if (fallback) return fallback;
        *error = QStringLiteral("--%1 is required").arg(name);
        return std::nullopt;
    }
    bool ok = false;
    const double v = parser.value(name).toDouble(&ok);
    // Text that is not a number, NaN or infinity, or a value outside the inclusive [min, max], all
    // give the same message.
    if (!ok || !std::isfinite(v) || v < min || v > max) {
        *error = QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(min).arg(max);
        return std::nullopt;
    }
    return v;
}

}  // namespace zuva::cli
