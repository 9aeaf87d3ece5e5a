// zuva-cli test: the immunity test played on the simulated stand, one CSV
// line per row: frequency,level,level_dbm,att,on_ms.

#include "cli.h"

#include "immunity/headlessimmunity.h"
#include "instruments/generatorvkg.h"
#include "instruments/modulation.h"

#include <QTextStream>

#include <cstdio>

namespace zuva::cli {

// Plays a calibration file as an immunity test from a command line and returns the process exit
// code. A non-negative result from Parse ends the command at once.
int Test(const QStringList& args) {
    QCommandLineParser p;
    AddStandOptions(p);
    p.addOptions({{"dwell", "Dwell per row, ms (1000).", "MS"},
                  {"modulation", "Modulation entry, 0 (none, default) to 11.", "N"},
                  {"depth", "AM depth, % (80).", "P"},
                  {"compensate", "Raise every level by this many under modulation.", "LEVELS"},
                  {"journal", "Write the run's journal into this folder.", "DIR"},
                  {"eut", "The equipment under test (for the journal).", "TEXT"},
                  {"mode", "Its operating mode.", "TEXT"},
                  {"polarization", "The antenna's polarization: horizontal or vertical.", "P"},
                  {"face", "The face exposed: front, back, left, right, top or bottom.", "F"},
                  {"criterion", "The performance criterion: A, B or C.", "C"},
                  {"deviations", "Deviations from the method.", "TEXT"}});
    p.addPositionalArgument(QStringLiteral("FILE.zvs"), QStringLiteral("The calibration file."));
    if (const int r =
            Parse(p, QStringLiteral("test"),
                  QStringLiteral("Plays a calibration file as an immunity test on the "
                                 "simulated stand; prints frequency,level,level_dbm,att,on_ms per "
                                 "row."),
                  args);
        r >= 0)
        return r;
    QString error;
    const std::optional<StandParameters> params = StandFromOptions(p, &error);
    if (!params) return Fail(error);
    if (p.positionalArguments().size() != 1)
        return Fail(QStringLiteral("test takes one calibration file"));
    // The numeric options are chained: each one is read only when the one before it succeeded.
    // Dwell is 1..3600000 ms (default 1000), modulation runs from 0 to the last ModulationNames
    // entry, depth is 1..100 % (default 80) and compensate is 0..255 levels (default 0). A single
    // test on comp catches a failure anywhere in the chain.
    const auto dwell = Number(p, QStringLiteral("dwell"), 1, 3600000, &error, 1000);
    const auto mod =
        dwell ? Number(p, QStringLiteral("modulation"), 0, ModulationNames().size() - 1, &error, 0)
              : std::nullopt;
    const auto depth = mod ? Number(p, QStringLiteral("depth"), 1, 100, &error, 80) : std::nullopt;
    const auto comp =
        depth ? Number(p, QStringLiteral("compensate"), 0, 255, &error, 0) : std::nullopt;
    if (!comp) return Fail(error);

    // The free-text EUT fields are taken as given and are empty when their option is absent.
    EutDetails eut;
    eut.name = p.value(QStringLiteral("eut"));
    eut.mode = p.value(QStringLiteral("mode"));
    eut.deviations = p.value(QStringLiteral("deviations"));
    // The same chaining applies here: face is read only after polarization succeeds, and criterion
    // only after face. Criterion accepts only the codes A, B and C.
    const auto polarization = Code(p, QStringLiteral("polarization"), Polarizations(), &error);
    const auto face =
        polarization ? Code(p, QStringLiteral("face"), EutFaces(), &error) : std::nullopt;
    const auto criterion =
        face
            ? Code(
                  p, QStringLiteral("criterion"),
                  {{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}, {QStringLiteral("C"), {}}},
                  &error)
            : std::nullopt;
    if (!criterion) return Fail(error);
    eut.polarization = *polarization;
    eut.face = *face;
    eut.criterion = *criterion;

    // The table is loaded only after every option has passed, so a bad option never opens the
    // file.
    CDataSet table(TestTableFields());
    if (!LoadTestTable(p.positionalArguments().first(), table, &error)) return Fail(error);
    if (table.RecordCount() == 0) return Fail(QStringLiteral("the file has no rows"));

    ImmunitySettings s;
    s.file = p.positionalArguments().first();
    s.dwellMs = int(*dwell);
    s.modulation = int(*mod);
    s.depth = int(*depth);
    // Compensation follows whether the option was given, not its value, so "--compensate 0" turns
    // compensation on with zero levels.
    s.compensate = p.isSet(QStringLiteral("compensate"));
    s.compensation = int(*comp);

    CSimStand stand(*params);
    QTextStream out(stdout);
    // level_dbm: the generator output the level stands for.
    out << "frequency,level,level_dbm,att,on_ms\n";
    // The callback is called with the row index (unused here), the frequency in MHz, the level,
    // att and the on-time in ms, and prints one CSV line for each call.
    const HeadlessImmunityResult r = RunHeadlessTest(
        stand, table, s,
        [&](int, double mhz, int level, int att, qint64 onMs) {
            out << QString::number(mhz, 'f', 3) << ',' << level << ','
                << QString::number(LevelToDbm(level), 'f', 2) << ',' << att << ',' << onMs << '\n';
        },
        p.value(QStringLiteral("journal")), eut);
    // Flushed before any stderr output, so the rows precede the failure message or the summary.
    out.flush();
    // An incomplete run exits with 1 even though some rows may already be printed.
    if (r.end != RunEnd::Complete) {
        std::fprintf(stderr, "zuva-cli: the test did not complete%s%s\n",
                     r.error.isEmpty() ? "" : ": ", qPrintable(r.error));
        return 1;
    }
    std::fprintf(stderr, "%lld rows, %.1f s of stand time\n",
                 static_cast<long long>(table.RecordCount()), r.machineMs / 1000.0);
    if (!r.journal.isEmpty()) std::fprintf(stderr, "journal: %s\n", qPrintable(r.journal));
    return 0;
}

}  // namespace zuva::cli
