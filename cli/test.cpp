// zuva-cli test: the immunity test played on the simulated stand, one CSV
// line per row: frequency,level,att,on_ms.

#include "cli.h"

#include "immunity/headlessimmunity.h"
#include "instruments/modulation.h"

#include <QTextStream>

#include <cstdio>

namespace zuva::cli {

int Test(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"simulate", "Run on the simulated stand (the only stand from here)."},
                  {"dwell", "Dwell per row, ms (1000).", "MS"},
                  {"modulation", "Modulation entry, 0 (none, default) to 11.", "N"},
                  {"depth", "AM depth, % (80).", "P"},
                  {"compensate", "Raise every level by this many under modulation.", "LEVELS"},
                  {"seed", "The simulated stand's seed (12345).", "N"}});
    p.addPositionalArgument(QStringLiteral("FILE.zvs"), QStringLiteral("The calibration file."));
    if (const int r = Parse(p, QStringLiteral("test"),
                            QStringLiteral("Plays a calibration file as an immunity test on the "
                                           "simulated stand; prints frequency,level,att,on_ms per "
                                           "row."),
                            args);
        r >= 0)
        return r;
    if (!p.isSet(QStringLiteral("simulate")))
        return Fail(QStringLiteral("only --simulate runs are possible from the command line"));
    if (p.positionalArguments().size() != 1)
        return Fail(QStringLiteral("test takes one calibration file"));
    QString error;
    const auto dwell = Number(p, QStringLiteral("dwell"), 1, 3600000, &error, 1000);
    const auto mod =
        dwell ? Number(p, QStringLiteral("modulation"), 0, ModulationNames().size() - 1, &error, 0)
              : std::nullopt;
    const auto depth = mod ? Number(p, QStringLiteral("depth"), 1, 100, &error, 80) : std::nullopt;
    const auto comp =
        depth ? Number(p, QStringLiteral("compensate"), 0, 255, &error, 0) : std::nullopt;
    const auto seed =
        comp ? Number(p, QStringLiteral("seed"), 0, 4294967295.0, &error, 12345) : std::nullopt;
    if (!seed) return Fail(error);

    CDataSet table(TestTableFields());
    if (!LoadTestTable(p.positionalArguments().first(), table, &error)) return Fail(error);
    if (table.RecordCount() == 0) return Fail(QStringLiteral("the file has no rows"));

    ImmunitySettings s;
    s.file = p.positionalArguments().first();
    s.dwellMs = int(*dwell);
    s.modulation = int(*mod);
    s.depth = int(*depth);
    s.compensate = p.isSet(QStringLiteral("compensate"));
    s.compensation = int(*comp);

    StandParameters params;
    params.seed = unsigned(*seed);
    CSimStand stand(params);
    QTextStream out(stdout);
    out << "frequency,level,att,on_ms\n";
    const HeadlessImmunityResult r =
        RunHeadlessTest(stand, table, s, [&](int, double mhz, int level, int att, qint64 onMs) {
            out << QString::number(mhz, 'f', 3) << ',' << level << ',' << att << ',' << onMs
                << '\n';
        });
    out.flush();
    if (r.end != RunEnd::Complete) {
        std::fprintf(stderr, "zuva-cli: the test did not complete%s%s\n",
                     r.error.isEmpty() ? "" : ": ", qPrintable(r.error));
        return 1;
    }
    std::fprintf(stderr, "%lld rows, %.1f s of stand time\n",
                 static_cast<long long>(table.RecordCount()), r.machineMs / 1000.0);
    return 0;
}

}  // namespace zuva::cli
