// zuva-cli calibrate: a whole automatic calibration on the simulated stand.

#include "cli.h"

#include "platform/journal.h"

#include "calibration/autotable.h"
#include "calibration/headlessrun.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace zuva::cli {

// Reads the options into RunSettings, runs the headless calibration and writes the table to --out
// as CSV. It then prints per-point counts and totals to stdout, and returns 1 when the run did not
// complete, even though the CSV was written.
int Calibrate(const QStringList& args) {
    QCommandLineParser p;
    AddStandOptions(p);
    p.addOptions({{"method", "power (default) or field.", "METHOD"},
                  {"points", "4 (default), 5, 9 or 16.", "N"},
                  {"start", "First frequency, MHz (80).", "MHZ"},
                  {"end", "Last frequency, MHz (200).", "MHZ"},
                  {"step", "Step, % (1), or MHz with --mhz.", "X"},
                  {"mhz", "The step is in MHz."},
                  {"limit", "Target field, V/m (3).", "V"},
                  {"no18", "No 1.8 factor for the modulation's peak."},
                  {"period", "Probe poll period, ms (1000).", "MS"},
                  {"realtime", "Take real time instead of machine time."},
                  {"fast", "The fast level regulator (\"Быстрая регулировка\")."},
                  {"journal", "Write the run's journal into this folder.", "DIR"},
                  {"polarization", "The antenna's polarization: horizontal or vertical.", "P"},
                  {"out", "Where the table goes, as CSV.", "FILE"}});
    // A non-negative result from Parse is the exit code to return at once; a negative one means go
    // on.
    if (const int r = Parse(p, QStringLiteral("calibrate"),
                            QStringLiteral("Calibrates the field on the simulated stand."), args);
        r >= 0)
        return r;
    if (!p.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    QString error;
    const std::optional<StandParameters> params = StandFromOptions(p, &error);
    if (!params) return Fail(error);
    // Checked before the run, so a long run never ends with nowhere to write.
    if (!p.isSet(QStringLiteral("out"))) return Fail(QStringLiteral("--out FILE.csv is required"));
    RunSettings s;
    const QString method = p.isSet(QStringLiteral("method")) ? p.value(QStringLiteral("method"))
                                                             : QStringLiteral("power");
    // Only the exact words "power" and "field" are accepted.
    if (method != QLatin1String("power") && method != QLatin1String("field"))
        return Fail(QStringLiteral("--method must be power or field"));
    s.method = method == QLatin1String("power") ? CalibrationMethod::ConstPower
                                                : CalibrationMethod::ConstField;
    s.points = p.isSet(QStringLiteral("points")) ? p.value(QStringLiteral("points")).toInt() : 4;
    if (s.points != 4 && s.points != 5 && s.points != 9 && s.points != 16)
        return Fail(QStringLiteral("--points must be 4, 5, 9 or 16"));
    // A single window is taken only with 4 points.
    s.oneWindow = s.points == 4;
    // Each Number is read only when the one before gave a value, so error keeps the first failure
    // and the single check below covers all five. Ranges: start and end 30–6000 MHz, step 0.1–100,
    // limit 1–200 V/m, period 50–10000 ms; the last argument is the default.
    const auto start = Number(p, QStringLiteral("start"), 30, 6000, &error, 80);
    const auto end = start ? Number(p, QStringLiteral("end"), 30, 6000, &error, 200) : std::nullopt;
    const auto step = end ? Number(p, QStringLiteral("step"), 0.1, 100, &error, 1) : std::nullopt;
    const auto limit = step ? Number(p, QStringLiteral("limit"), 1, 200, &error, 3) : std::nullopt;
    const auto period =
        limit ? Number(p, QStringLiteral("period"), 50, 10000, &error, 1000) : std::nullopt;
    if (!period) return Fail(error);
    s.start = *start;
    s.end = *end;
    s.step = *step;
    s.inPercent = !p.isSet(QStringLiteral("mhz"));
    // The limit is truncated: 3.7 becomes 3.
    s.limit = int(*limit);
    s.fieldFactor = p.isSet(QStringLiteral("no18")) ? 1.0f : 1.8f;
    s.periodMs = int(*period);
    s.fastLevel = p.isSet(QStringLiteral("fast"));

    CSimStand stand(*params);
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings = s;
    o.realtime = p.isSet(QStringLiteral("realtime"));
    // An unset --journal gives an empty folder, which means no journal.
    o.journalDir = p.value(QStringLiteral("journal"));
    // Checked against Polarizations() after the stand and table are built, but before the run.
    const auto polarization = Code(p, QStringLiteral("polarization"), Polarizations(), &error);
    if (!polarization) return Fail(error);
    o.polarization = *polarization;
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);

    QFile out(p.value(QStringLiteral("out")));
    // Written whatever the outcome, so a partial table is kept; a failure to open, write or flush
    // ends with the file's error text.
    if (!out.open(QIODevice::WriteOnly) || out.write(AutoTableCsv(table, s.points)) < 0 ||
        !out.flush())
        return Fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    out.close();

    QTextStream txt(stdout);
    int readings = 0;
    int steps = 0;
    // stepsPerPoint.value(k) gives 0 where that list is shorter than the readings list.
    for (int k = 0; k < r.readingsPerPoint.size(); ++k) {
        txt << "point " << (k + 1) << ": " << r.readingsPerPoint[k] << " readings, "
            << r.stepsPerPoint.value(k) << " regulation steps\n";
        readings += r.readingsPerPoint[k];
        steps += r.stepsPerPoint.value(k);
    }
    txt << "per frequency and point: " << QString::number(r.regulation.MeanReadings(), 'f', 2)
        << " readings on average, " << r.regulation.maxReadings << " at most\n";
    txt << "largest overshoot above the target: "
        << QString::number(r.regulation.maxOvershootDb, 'f', 2) << " dB\n";
    // machineMs is shown in seconds with one decimal: 125340 becomes "125.3".
    txt << "total: " << readings << " readings, " << steps << " regulation steps, "
        << table.RecordCount() << " rows, " << QString::number(r.machineMs / 1000.0, 'f', 1)
        << " s of stand time\n";
    if (!r.journal.isEmpty()) txt << "journal: " << r.journal << "\n";
    txt.flush();
    // The colon and the reason appear only when there is an error text.
    if (!r.completed) {
        std::fprintf(stderr, "zuva-cli: the run did not complete%s%s\n",
                     r.error.isEmpty() ? "" : ": ", qPrintable(r.error));
        return 1;
    }
    return 0;
}

}  // namespace zuva::cli
