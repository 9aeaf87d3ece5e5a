// zuva-cli saturation: the amplifier saturation check on the simulated
// stand, one CSV line per row: frequency,level,FieldCalc,FieldTest,
// Saturation,verdict.

#include "cli.h"

#include "immunity/headlessimmunity.h"
#include "immunity/saturation.h"
#include "instruments/generatorvkg.h"
#include "tables/cfiledata.h"
#include "tables/manualtable.h"

#include <QTextStream>

#include <cstdio>

namespace zuva::cli {

namespace {
// The verdict of a row's mark.
const char* Verdict(int mark) {
    // Marks 2 and 1 get their own words; any other mark, 0 or a value the run never sets alike,
    // reads as ok. The mark comes from the row's IS_SEL field.
    switch (mark) {
        case 2:
            return "compressed";
        case 1:
            return "above";
        default:
            return "ok";
    }
}
}  // namespace

// Runs the saturation check from a command line and returns the process exit code. Parse's result
// ends the command at once when it is zero or more; only a negative result goes on to the checks
// below.
int Saturation(const QStringList& args) {
    QCommandLineParser p;
    AddStandOptions(p);
    p.addOption({"period", "Measuring time per level, ms (1000).", "MS"});
    p.addOption({"journal", "Write the run's journal into this folder.", "DIR"});
    p.addOption({"polarization", "The antenna's polarization: horizontal or vertical.", "P"});
    p.addPositionalArgument(QStringLiteral("FILE.zvs"),
                            QStringLiteral("The calibration file whose levels are checked."));
    if (const int r = Parse(p, QStringLiteral("saturation"),
                            QStringLiteral("Checks the amplifier for saturation at every row of a "
                                           "calibration file on the simulated stand; prints "
                                           "frequency,level,FieldCalc,FieldTest,Saturation,"
                                           "verdict per row."),
                            args);
        r >= 0)
        return r;
    QString error;
    // The stand's options are checked before the file argument, so a bad stand option is reported
    // even when the file count is wrong too.
    const std::optional<StandParameters> params = StandFromOptions(p, &error);
    if (!params) return Fail(error);
    if (p.positionalArguments().size() != 1)
        return Fail(QStringLiteral("saturation takes one calibration file"));
    // Each lookup runs only when the one before it succeeded, so error holds the first failure's
    // message. The period must lie in 50..10000 ms and is 1000 when not given.
    const auto period = Number(p, QStringLiteral("period"), 50, 10000, &error, 1000);
    const auto polarization =
        period ? Code(p, QStringLiteral("polarization"), Polarizations(), &error) : std::nullopt;
    // One test covers both options, because polarization is left empty whenever the period already
    // failed.
    if (!polarization) return Fail(error);

    const QString path = p.positionalArguments().first();
    CFileData file;
    // The file passes through the manual table's fields first and is then copied into the
    // saturation table's layout, which adds the FieldCalc, FieldTest, Saturation and ToleransMax
    // columns read per row below.
    if (!LoadPlayableFile(path, &file, &error)) return Fail(error);
    CDataSet manual(ManualTableFields());
    FromFileData(manual, file);
    CDataSet table(SaturationTableFields());
    CopyFromManualTable(table, manual);
    // An empty table is refused before any stand is built, so nothing is printed to stdout.
    if (table.RecordCount() == 0) return Fail(QStringLiteral("the file has no rows"));

    CSimStand stand(*params);
    // If the drop were 4 levels at 0.5 dB per level, the line would read "4 levels = 2.00 dB", and
    // the band would run from 2.00 minus the shortfall up to 2.00. It goes to stderr so that
    // stdout stays pure CSV.
    const int drop = SaturationLevelDrop(kVkgDbPerLevel);
    std::fprintf(stderr,
                 "drive drop: %d levels = %.2f dB; the field's drop is judged in "
                 "%.2f..%.2f dB\n",
                 drop, drop * kVkgDbPerLevel, drop * kVkgDbPerLevel - kSaturationShortfallDb,
                 drop * kVkgDbPerLevel);
    // The header names four columns beyond the six the verdict needs: level_dbm, drive_db,
    // band_low_db and band_high_db.
    QTextStream out(stdout);
    // The level with the output it stands for; the drive's drop and the band
    // the field's drop was judged in.
    out << "frequency,level,level_dbm,FieldCalc,FieldTest,Saturation,verdict,drive_db,band_low_db,"
           "band_high_db\n";
    // Prints a named field as a double with three decimals. A field that is empty or not a number
    // prints as 0.000.
    auto cell = [&](int row, const char* field) {
        return QString::number(table.Value(row, QString::fromLatin1(field)).toDouble(), 'f', 3);
    };
    // The callback gets a row index and prints that row from the table as it stands at the time of
    // the call, so FieldTest, Saturation and IS_SEL are whatever the run has written there by
    // then.
    const HeadlessImmunityResult r = RunHeadlessSaturation(
        stand, table, int(*period),
        [&](int row) {
            const int level = table.Value(row, QStringLiteral("level")).toInt();
            // Each row's band is worked out from its own ToleransMax, so band_low_db and
            // band_high_db can differ from row to row.
            const SaturationBand band =
                SaturationBandFor(table.Value(row, QStringLiteral("ToleransMax")).toDouble());
            out << QString::number(table.Value(row, QStringLiteral("frequency")).toDouble(), 'f', 3)
                << ',' << level << ',' << QString::number(LevelToDbm(level), 'f', 2) << ','
                << cell(row, "FieldCalc") << ',' << cell(row, "FieldTest") << ','
                << cell(row, "Saturation") << ','
                << Verdict(table.Value(row, QStringLiteral("IS_SEL")).toInt()) << ','
                << QString::number(band.driveDb, 'f', 2) << ',' << QString::number(band.low, 'f', 2)
                << ',' << QString::number(band.high, 'f', 2) << '\n';
        },
        p.value(QStringLiteral("journal")), *polarization);
    // Flushed before anything more goes to stderr, so the CSV rows already produced are out even
    // when the run ends early.
    out.flush();
    // A run that stops early still leaves its printed rows on stdout but exits with 1. The ": "
    // separator is added only when there is an error text to follow it.
    if (r.end != RunEnd::Complete) {
        std::fprintf(stderr, "zuva-cli: the saturation check did not complete%s%s\n",
                     r.error.isEmpty() ? "" : ": ", qPrintable(r.error));
        return 1;
    }
    // The summary goes to stderr, keeping stdout to the header and the rows.
    std::fprintf(stderr, "%lld rows, %d probe readings, %.1f s of stand time\n",
                 static_cast<long long>(table.RecordCount()), r.probeReadings,
                 r.machineMs / 1000.0);
    // The journal's path is reported only when the run wrote one.
    if (!r.journal.isEmpty()) std::fprintf(stderr, "journal: %s\n", qPrintable(r.journal));
    return 0;
}

}  // namespace zuva::cli
