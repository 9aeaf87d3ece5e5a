// zuva-cli: the stand's calculations and headless runs from the command line,
// for lab scripts and for checking results outside the window. Each command
// has its own --help.

#include "cli.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#include <cstdio>
#include <cstring>

using namespace zuva::cli;

namespace {

// One command: its name is matched against the first argument, `run` gets the arguments after it,
// and `synopsis` is its usage line.
struct Command {
    const char* name;
    int (*run)(const QStringList&);
    const char* synopsis;
};

// The order here is the order of the usage lines.
const Command kCommands[] = {
    {"grid", Grid, "grid --start MHZ --end MHZ --step X [--mhz] [--manual]"},
    {"evaluate", Evaluate,
     "evaluate --method power|field --points N --window 6|10 [--one-window] [--math-round] "
     "[--explain] "
     "[FILE|-]"},
    {"calibrate", Calibrate,
     "calibrate --simulate [--method power|field] [--points N] [--start MHZ --end MHZ --step X "
     "[--mhz]] [--limit V] [--no18] [--period MS] [--seed N] [--fast] [--realtime] [--journal DIR] "
     "[--polarization P] --out FILE.csv"},
    {"test", Test,
     "test --simulate FILE.zvs [--dwell MS] [--modulation N] [--depth P] [--compensate LEVELS] "
     "[--journal DIR] "
     "[--seed N] [--eut TEXT] [--mode TEXT] [--polarization P] [--face F] [--criterion C] "
     "[--deviations TEXT]"},
    {"saturation", Saturation,
     "saturation --simulate FILE.zvs [--period MS] [--seed N] [--journal DIR] [--polarization P]"},
    {"journal", JournalCommand,
     "journal list [--dir DIR] | journal show FILE|--last [--dir DIR] | "
     "journal verdict FILE --verdict conforms|fails|none [--effects TEXT] [--by NAME] | "
     "journal pace FILE [--stand-log STAND.LOG]"},
    {"report", ReportCommand,
     "report calibration|saturation|test (JOURNAL|FILE.zvs|--last) --out FILE.pdf|FILE.html "
     "[--lab TEXT] [--operator TEXT] [--customer TEXT] [--checked-by NAME] [--approved-by NAME] "
     "[--prefix TEXT] [--standard N] [--uncertainty DB] [--coverage K] [--dir DIR]"},
    {"zvs", Zvs,
     "zvs dump FILE.zvs | zvs make --out FILE.zvs --start MHZ --end MHZ --deflevel V --step X "
     "--percent 0|1 [--note TEXT]"},
};

// Printed to standard output for --help and to standard error when the command line is wrong.
void usage(FILE* to) {
    std::fputs("usage: zuva-cli COMMAND [OPTIONS]    (zuva-cli COMMAND --help for its options)\n",
               to);
    for (const Command& c : kCommands) std::fprintf(to, "  zuva-cli %s\n", c.synopsis);
    std::fputs("  zuva-cli --version\n", to);
}

}  // namespace

int main(int argc, char** argv) {
    // Reports need fonts and painting (Qt Gui), never a display.
    const bool report = argc > 1 && std::strcmp(argv[1], "report") == 0;
    // The offscreen platform is set only when QT_QPA_PLATFORM is unset or empty, so a platform the
    // user chose is kept.
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only report gets a QGuiApplication; every other command runs on a plain QCoreApplication.
    std::unique_ptr<QCoreApplication> application =
        report ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("zuva-cli"));
    // arguments() starts with the program itself, which is dropped here.
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        usage(stderr);
        return kUsage;
    }
    // What is left after taking the command name is passed to the command as its own arguments.
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        usage(stdout);
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        std::printf("zuva-cli %s\n", ZUVA_VERSION);
        return 0;
    }
    // Names are compared exactly, so e.g. "Grid" is an unknown command.
    for (const Command& c : kCommands)
        if (first == QLatin1String(c.name)) return c.run(args);
    usage(stderr);
    // The usage lines come first, then the error, and the exit status is kUsage.
    return Fail(QStringLiteral("unknown command %1").arg(first));
}
