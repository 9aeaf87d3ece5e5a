// zuva-cli grid: the calibration's frequency grid (or the manual table's).

#include "cli.h"

#include "calibration/acvclutils.h"
#include "tables/manualtable.h"

#include <QTextStream>

namespace zuva::cli {

// Checks --start, --end and --step, builds the grid with BuildManualGrid for --manual or
// BuildFrequencyGrid otherwise, and prints one frequency per line with three decimals.
int Grid(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"start", "First frequency, MHz.", "MHZ"},
                  {"end", "Last frequency, MHz.", "MHZ"},
                  {"step", "Step, % of the frequency (or MHz with --mhz).", "X"},
                  {"mhz", "The step is in MHz."},
                  {"manual", "The manual table's grid."}});
    if (const int r =
            Parse(p, QStringLiteral("grid"), QStringLiteral("Prints the frequency grid."), args);
        r >= 0)
        return r;
    if (!p.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    QString error;
    const auto start = Number(p, QStringLiteral("start"), 30, 6000, &error);
    // Each Number runs only when the one before succeeded, so `error` holds the first failure and
    // checking `step` alone covers all three.
    const auto end = start ? Number(p, QStringLiteral("end"), 30, 6000, &error) : std::nullopt;
    const auto step = end ? Number(p, QStringLiteral("step"), 0.001, 100, &error) : std::nullopt;
    if (!step) return Fail(error);
    // The step is a percentage of the frequency unless --mhz is given.
    const bool percent = !p.isSet(QStringLiteral("mhz"));
    const QList<double> rows = p.isSet(QStringLiteral("manual"))
                                   ? BuildManualGrid(*start, *end, *step, percent)
                                   : BuildFrequencyGrid(*start, *end, *step, percent);
    QTextStream out(stdout);
    for (double f : rows) out << FormatFixed(f, 3) << '\n';
    return 0;
}

}  // namespace zuva::cli
