// zuva-cli evaluate: the uniform-field evaluation of a table given as CSV.

#include "cli.h"

#include "instruments/generatorvkg.h"

#include "calibration/acvclutils.h"
#include "calibration/cfindbestvalue.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <limits>

namespace zuva::cli {

// Reads the table, checks every option first, then evaluates each non-empty row with EvaluateRow
// and writes one CSV line per row to standard output. A bad row stops the run with kUsage, and the
// rows printed before it stay printed.
int Evaluate(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"method", "power or field.", "METHOD"},
                  {"points", "4, 5, 9 or 16.", "N"},
                  {"window", "6 or 10 dB.", "DB"},
                  {"one-window", "Only the 6 dB window (4 points)."},
                  {"math-round", "Round the level half away from zero."},
                  {"explain",
                   "Add the uniform group (points joined by +), its spread and the "
                   "margin left in the window, dB."}});
    p.addPositionalArgument(QStringLiteral("FILE"),
                            QStringLiteral("CSV with frequency,const,Point1..PointN; - or none "
                                           "for standard input."));
    // Parse returns -1 to go on; 0 (help shown) or kUsage (parse error) ends the command with that
    // status.
    if (const int r = Parse(p, QStringLiteral("evaluate"),
                            QStringLiteral("Evaluates a calibration table: level and best point "
                                           "per frequency."),
                            args);
        r >= 0)
        return r;
    const QString method = p.value(QStringLiteral("method"));
    if (method != QLatin1String("power") && method != QLatin1String("field"))
        return Fail(QStringLiteral("--method must be power or field"));
    // toInt gives 0 for an absent or non-numeric value, which is not an allowed count, so --points
    // is required in effect; --window works the same way.
    const int points = p.value(QStringLiteral("points")).toInt();
    if (points != 4 && points != 5 && points != 9 && points != 16)
        return Fail(QStringLiteral("--points must be 4, 5, 9 or 16"));
    const int window = p.value(QStringLiteral("window")).toInt();
    if (window != 6 && window != 10) return Fail(QStringLiteral("--window must be 6 or 10"));
    const bool oneWindow = p.isSet(QStringLiteral("one-window"));
    // The single 6 dB window is only defined here for the four-point layout.
    if (oneWindow && points != 4) return Fail(QStringLiteral("--one-window needs --points 4"));
    if (p.positionalArguments().size() > 1) return Fail(QStringLiteral("one input file at most"));

    QFile in;
    // With no FILE the input is "-", standard input.
    const QString file = p.positionalArguments().value(0, QStringLiteral("-"));
    if (file == QLatin1String("-")) {
        if (!in.open(stdin, QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read standard input"));
    } else {
        // A device or a FIFO never ends; a table is a file.
        const QFileInfo info(file);
        // Only a path that exists is checked here; a missing one falls through to open, whose
        // error text is reported.
        if (info.exists() && !info.isFile())
            return Fail(QStringLiteral("%1 is not a regular file").arg(file));
        in.setFileName(file);
        if (!in.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot open %1: %2").arg(file, in.errorString()));
    }
    // Header: frequency,const,Point1,...,PointN (in any order; more points are ignored).
    // A line longer than any table's is no table (and is never held whole).
    constexpr qint64 kMaxLine = 64 * 1024;
    const QByteArray headerLine = in.readLine(kMaxLine);
    // readLine(maxSize) reads at most maxSize - 1 bytes, so a line that fills all 65535 without
    // ending in '\n' is taken as too long.
    if (headerLine.size() >= kMaxLine - 1 && !headerLine.endsWith('\n'))
        return Fail(QStringLiteral("line 1 is longer than %1 bytes: not a table").arg(kMaxLine));
    QString header = QString::fromUtf8(headerLine).trimmed();
    // A UTF-8 byte order mark decodes to U+FEFF at the start and would otherwise keep the first
    // column name from matching, e.g. "frequency".
    if (header.startsWith(QChar(0xFEFF))) header.remove(0, 1);
    const QStringList cols = header.split(QLatin1Char(','));
    const int fCol = int(cols.indexOf(QStringLiteral("frequency")));
    const int cCol = int(cols.indexOf(QStringLiteral("const")));
    QList<int> pCols;
    // Point columns are found by name, so with --points 5 the header needs Point1..Point5 and any
    // Point6 column is never read.
    for (int k = 1; k <= points; ++k) pCols << int(cols.indexOf(QStringLiteral("Point%1").arg(k)));
    if (fCol < 0 || cCol < 0 || pCols.contains(-1))
        return Fail(QStringLiteral("the header must name frequency, const and Point1..Point%1")
                        .arg(points));

    const CalibrationMethod m = method == QLatin1String("power") ? CalibrationMethod::ConstPower
                                                                 : CalibrationMethod::ConstField;
    // NaN marks an empty cell in the row handed to EvaluateRow.
    const double kNull = std::numeric_limits<double>::quiet_NaN();
    QTextStream out(stdout);
    const bool explain = p.isSet(QStringLiteral("explain"));
    // level_dbm: the generator output the level stands for (empty where no
    // group was found and the level is only the mark 255).
    out << (explain ? "frequency,level,best,group,spread_db,margin_db,level_dbm\n"
                    : "frequency,level,best,level_dbm\n");
    int lineNo = 1;
    while (!in.atEnd()) {
        const QByteArray raw = in.readLine(kMaxLine);
        ++lineNo;
        if (raw.size() >= kMaxLine - 1 && !raw.endsWith('\n')) {
            // The stream buffers, so flushing puts the rows already evaluated on standard output
            // before the error goes to standard error.
            out.flush();
            return Fail(
                QStringLiteral("line %1 is longer than %2 bytes").arg(lineNo).arg(kMaxLine));
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        const QStringList cells = line.split(QLatin1Char(','));
        // cells.value(c) gives an empty string for a column past the end of a short row, so a
        // missing cell reads as empty (NaN) rather than as an error; text that is not a finite
        // number sets ok to false.
        auto cell = [&](int c, bool* ok) -> double {
            const QString t = cells.value(c).trimmed();
            *ok = true;
            if (t.isEmpty()) return kNull;  // an empty cell
            const double v = t.toDouble(ok);
            if (!std::isfinite(v)) *ok = false;
            return v;
        };
        bool ok = true;
        EvaluationRow row;
        const double freq = cell(fCol, &ok);
        // The frequency must be present; const and point cells may be empty.
        if (!ok || std::isnan(freq)) {
            out.flush();
            return Fail(QStringLiteral("line %1: bad frequency").arg(lineNo));
        }
        row.constValue = cell(cCol, &ok);
        if (!ok) {
            out.flush();
            return Fail(QStringLiteral("line %1: bad const").arg(lineNo));
        }
        for (int c : pCols) {
            row.points << cell(c, &ok);
            if (!ok) {
                out.flush();
                return Fail(QStringLiteral("line %1: bad point value").arg(lineNo));
            }
        }
        const EvaluationResult r =
            EvaluateRow(row, m, oneWindow, window, p.isSet(QStringLiteral("math-round")),
                        CGeneratorVKG::DbPerLevel());
        out << FormatFixed(freq, 3) << ',' << r.level << ',' << r.best;
        if (explain) {
            QStringList group;
            for (int k : r.group) group << QString::number(k);
            // With no group the spread and margin cells stay empty, since there is nothing to
            // measure them over.
            out << ',' << group.join(QLatin1Char('+')) << ','
                << (r.group.isEmpty() ? QString() : FormatFixed(r.spreadDb, 2)) << ','
                << (r.group.isEmpty() ? QString() : FormatFixed(r.marginDb, 2));
        }
        // The test is r.best > 0, so a row without a best point leaves level_dbm blank.
        out << ',' << (r.best > 0 ? FormatFixed(LevelToDbm(r.level), 2) : QString()) << '\n';
    }
    return 0;
}

}  // namespace zuva::cli
