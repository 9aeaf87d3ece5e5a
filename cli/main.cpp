// zuva-cli: the stand's calculations and headless runs from the command line,
// for lab scripts and for checking results outside the window. Each command
// has its own --help.

#include "cli.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

using namespace zuva::cli;

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList&);
    const char* synopsis;
};

const Command kCommands[] = {
    {"grid", Grid, "grid --start MHZ --end MHZ --step X [--mhz] [--manual]"},
    {"evaluate", Evaluate,
     "evaluate --method power|field --points N --window 6|10 [--one-window] [--math-round] "
     "[FILE|-]"},
    {"calibrate", Calibrate,
     "calibrate --simulate [--method power|field] [--points N] [--start MHZ --end MHZ --step X "
     "[--mhz]] [--limit V] [--no18] [--period MS] [--seed N] [--fast] [--realtime] [--journal DIR] --out FILE.csv"},
    {"test", Test,
     "test --simulate FILE.zvs [--dwell MS] [--modulation N] [--depth P] [--compensate LEVELS] [--journal DIR] "
     "[--seed N]"},
    {"saturation", Saturation, "saturation --simulate FILE.zvs [--period MS] [--seed N] [--journal DIR]"},
    {"journal", JournalCommand, "journal list [--dir DIR] | journal show FILE|--last [--dir DIR]"},
    {"zvs", Zvs,
     "zvs dump FILE.zvs | zvs make --out FILE.zvs --start MHZ --end MHZ --deflevel V --step X "
     "--percent 0|1 [--note TEXT]"},
};

void usage(FILE* to) {
    std::fputs("usage: zuva-cli COMMAND [OPTIONS]    (zuva-cli COMMAND --help for its options)\n",
               to);
    for (const Command& c : kCommands) std::fprintf(to, "  zuva-cli %s\n", c.synopsis);
    std::fputs("  zuva-cli --version\n", to);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuva-cli"));
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        usage(stderr);
        return kUsage;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        usage(stdout);
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        std::printf("zuva-cli %s\n", ZUVA_VERSION);
        return 0;
    }
    for (const Command& c : kCommands)
        if (first == QLatin1String(c.name)) return c.run(args);
    usage(stderr);
    return Fail(QStringLiteral("unknown command %1").arg(first));
}
