// zuva-cli: the stand's calculations from the command line, for lab scripts
// and for checking results outside the window.
//
//   zuva-cli grid --start MHZ --end MHZ --step X [--mhz] [--manual]
//   zuva-cli evaluate --method power|field --points N --window 6|10
//                     [--one-window] [--math-round] [FILE|-]
//   zuva-cli calibrate --simulate [--method power|field] [--points N]
//                     [--start MHZ --end MHZ --step X [--mhz]] [--limit V] [--no18]
//                     [--period MS] [--seed N] [--realtime] --out FILE.csv
//   zuva-cli zvs dump FILE.zvs
//   zuva-cli zvs make --out FILE.zvs --start MHZ --end MHZ --deflevel V --step X
//                     --percent 0|1 [--note TEXT]       (rows frequency,level,is_sel on stdin)

#include "calibration/acvclutils.h"
#include "calibration/cfindbestvalue.h"
#include "calibration/headlessrun.h"
#include "tables/cfiledata.h"
#include "tables/manualtable.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

using namespace zuva;

namespace {

constexpr int kUsage = 2;

int fail(const QString& message) {
    std::fprintf(stderr, "zuva-cli: %s\n", qPrintable(message));
    return kUsage;
}

const char* kHelp =
    "usage:\n"
    "  zuva-cli grid --start MHZ --end MHZ --step X [--mhz] [--manual]\n"
    "  zuva-cli evaluate --method power|field --points N --window 6|10 [--one-window]\n"
    "                    [--math-round] [FILE|-]\n"
    "  zuva-cli calibrate --simulate [--method power|field] [--points N] [--start MHZ --end MHZ\n"
    "                    --step X [--mhz]] [--limit V] [--no18] [--period MS] [--seed N]\n"
    "                    [--realtime] --out FILE.csv\n"
    "  zuva-cli zvs dump FILE.zvs\n"
    "  zuva-cli zvs make --out FILE.zvs --start MHZ --end MHZ --deflevel V --step X --percent 0|1\n"
    "                    [--note TEXT]   (rows frequency,level,is_sel on standard input)\n";

// Options of the form --name value and --flag.
struct Args {
    QMap<QString, QString> values;
    QStringList flags;
    QStringList positional;
    QString error;
};

Args parse(const QStringList& list, const QStringList& valued, const QStringList& flags) {
    Args a;
    for (int i = 0; i < list.size(); ++i) {
        const QString& arg = list[i];
        if (arg.startsWith(QLatin1String("--"))) {
            const QString name = arg.mid(2);
            if (valued.contains(name)) {
                if (i + 1 >= list.size()) {
                    a.error = QStringLiteral("option --%1 needs a value").arg(name);
                    return a;
                }
                a.values[name] = list[++i];
            } else if (flags.contains(name)) {
                a.flags << name;
            } else {
                a.error = QStringLiteral("unknown option %1").arg(arg);
                return a;
            }
        } else {
            a.positional << arg;
        }
    }
    return a;
}

std::optional<double> number(const Args& a, const QString& name, double min, double max,
                             QString* error) {
    if (!a.values.contains(name)) {
        *error = QStringLiteral("--%1 is required").arg(name);
        return std::nullopt;
    }
    bool ok = false;
    const double v = a.values[name].toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max) {
        *error = QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(min).arg(max);
        return std::nullopt;
    }
    return v;
}

int grid(const QStringList& rest) {
    const Args a = parse(rest, {"start", "end", "step"}, {"mhz", "manual"});
    if (!a.error.isEmpty()) return fail(a.error);
    if (!a.positional.isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(a.positional.first()));
    QString error;
    const auto start = number(a, QStringLiteral("start"), 30, 6000, &error);
    const auto end = start ? number(a, QStringLiteral("end"), 30, 6000, &error) : std::nullopt;
    const auto step = end ? number(a, QStringLiteral("step"), 0.001, 100, &error) : std::nullopt;
    if (!step) return fail(error);
    const bool percent = !a.flags.contains(QStringLiteral("mhz"));
    const QList<double> rows = a.flags.contains(QStringLiteral("manual"))
                                   ? BuildManualGrid(*start, *end, *step, percent)
                                   : BuildFrequencyGrid(*start, *end, *step, percent);
    QTextStream out(stdout);
    for (double f : rows) out << FormatFixed(f, 3) << '\n';
    return 0;
}

int evaluate(const QStringList& rest) {
    const Args a = parse(rest, {"method", "points", "window"}, {"one-window", "math-round"});
    if (!a.error.isEmpty()) return fail(a.error);
    const QString method = a.values.value(QStringLiteral("method"));
    if (method != QLatin1String("power") && method != QLatin1String("field"))
        return fail(QStringLiteral("--method must be power or field"));
    const int points = a.values.value(QStringLiteral("points")).toInt();
    if (points != 4 && points != 5 && points != 9 && points != 16)
        return fail(QStringLiteral("--points must be 4, 5, 9 or 16"));
    const int window = a.values.value(QStringLiteral("window")).toInt();
    if (window != 6 && window != 10) return fail(QStringLiteral("--window must be 6 or 10"));
    const bool oneWindow = a.flags.contains(QStringLiteral("one-window"));
    if (oneWindow && points != 4) return fail(QStringLiteral("--one-window needs --points 4"));
    if (a.positional.size() > 1) return fail(QStringLiteral("one input file at most"));

    QFile in;
    const QString file = a.positional.value(0, QStringLiteral("-"));
    if (file == QLatin1String("-")) {
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read standard input"));
    } else {
        in.setFileName(file);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot open %1: %2").arg(file, in.errorString()));
    }
    // Header: frequency,const,Point1,...,PointN (in any order; more points are ignored).
    QString header = QString::fromUtf8(in.readLine()).trimmed();
    if (header.startsWith(QChar(0xFEFF))) header.remove(0, 1);
    const QStringList cols = header.split(QLatin1Char(','));
    const int fCol = int(cols.indexOf(QStringLiteral("frequency")));
    const int cCol = int(cols.indexOf(QStringLiteral("const")));
    QList<int> pCols;
    for (int k = 1; k <= points; ++k) pCols << int(cols.indexOf(QStringLiteral("Point%1").arg(k)));
    if (fCol < 0 || cCol < 0 || pCols.contains(-1))
        return fail(QStringLiteral("the header must name frequency, const and Point1..Point%1")
                        .arg(points));

    const CalibrationMethod m = method == QLatin1String("power") ? CalibrationMethod::ConstPower
                                                                 : CalibrationMethod::ConstField;
    const double kNull = std::numeric_limits<double>::quiet_NaN();
    QTextStream out(stdout);
    out << "frequency,level,best\n";
    int lineNo = 1;
    while (!in.atEnd()) {
        const QByteArray raw = in.readLine(1 << 20);
        ++lineNo;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        const QStringList cells = line.split(QLatin1Char(','));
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
        if (!ok || std::isnan(freq))
            return fail(QStringLiteral("line %1: bad frequency").arg(lineNo));
        row.constValue = cell(cCol, &ok);
        if (!ok) return fail(QStringLiteral("line %1: bad const").arg(lineNo));
        for (int c : pCols) {
            row.points << cell(c, &ok);
            if (!ok) return fail(QStringLiteral("line %1: bad point value").arg(lineNo));
        }
        const EvaluationResult r =
            EvaluateRow(row, m, oneWindow, window, a.flags.contains(QStringLiteral("math-round")));
        out << FormatFixed(freq, 3) << ',' << r.level << ',' << r.best << '\n';
    }
    return 0;
}

int calibrate(const QStringList& rest) {
    const Args a =
        parse(rest, {"method", "points", "start", "end", "step", "limit", "period", "seed", "out"},
              {"simulate", "mhz", "no18", "realtime"});
    if (!a.error.isEmpty()) return fail(a.error);
    if (!a.flags.contains(QStringLiteral("simulate")))
        return fail(QStringLiteral("only --simulate runs are possible from the command line"));
    if (!a.values.contains(QStringLiteral("out")))
        return fail(QStringLiteral("--out FILE.csv is required"));
    RunSettings s;
    const QString method = a.values.value(QStringLiteral("method"), QStringLiteral("power"));
    if (method != QLatin1String("power") && method != QLatin1String("field"))
        return fail(QStringLiteral("--method must be power or field"));
    s.method = method == QLatin1String("power") ? CalibrationMethod::ConstPower
                                                : CalibrationMethod::ConstField;
    s.points = a.values.value(QStringLiteral("points"), QStringLiteral("4")).toInt();
    if (s.points != 4 && s.points != 5 && s.points != 9 && s.points != 16)
        return fail(QStringLiteral("--points must be 4, 5, 9 or 16"));
    s.oneWindow = s.points == 4;
    QString error;
    Args withDefaults = a;
    for (const auto& [k, v] : {std::pair{"start", "80"},
                               {"end", "200"},
                               {"step", "1"},
                               {"limit", "3"},
                               {"period", "1000"},
                               {"seed", "12345"}})
        if (!withDefaults.values.contains(QString::fromLatin1(k)))
            withDefaults.values[QString::fromLatin1(k)] = QString::fromLatin1(v);
    const auto start = number(withDefaults, QStringLiteral("start"), 30, 6000, &error);
    const auto end =
        start ? number(withDefaults, QStringLiteral("end"), 30, 6000, &error) : std::nullopt;
    const auto step =
        end ? number(withDefaults, QStringLiteral("step"), 0.1, 100, &error) : std::nullopt;
    const auto limit =
        step ? number(withDefaults, QStringLiteral("limit"), 1, 200, &error) : std::nullopt;
    const auto period =
        limit ? number(withDefaults, QStringLiteral("period"), 50, 10000, &error) : std::nullopt;
    const auto seed = period ? number(withDefaults, QStringLiteral("seed"), 0, 4294967295.0, &error)
                             : std::nullopt;
    if (!seed) return fail(error);
    s.start = *start;
    s.end = *end;
    s.step = *step;
    s.inPercent = !a.flags.contains(QStringLiteral("mhz"));
    s.limit = int(*limit);
    s.fieldFactor = a.flags.contains(QStringLiteral("no18")) ? 1.0f : 1.8f;
    s.periodMs = int(*period);

    StandParameters params;
    params.seed = unsigned(*seed);
    CSimStand stand(params);
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings = s;
    o.realtime = a.flags.contains(QStringLiteral("realtime"));
    const HeadlessResult r = RunHeadlessCalibration(stand, table, o);

    QFile out(a.values.value(QStringLiteral("out")));
    if (!out.open(QIODevice::WriteOnly) || out.write(AutoTableCsv(table, s.points)) < 0 ||
        !out.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    out.close();

    QTextStream txt(stdout);
    int readings = 0;
    int steps = 0;
    for (int k = 0; k < r.readingsPerPoint.size(); ++k) {
        txt << "point " << (k + 1) << ": " << r.readingsPerPoint[k] << " readings, "
            << r.stepsPerPoint.value(k) << " regulation steps\n";
        readings += r.readingsPerPoint[k];
        steps += r.stepsPerPoint.value(k);
    }
    txt << "total: " << readings << " readings, " << steps << " regulation steps, "
        << table.RecordCount() << " rows, " << QString::number(r.machineMs / 1000.0, 'f', 1)
        << " s of stand time\n";
    txt.flush();
    if (!r.completed) {
        std::fprintf(stderr, "zuva-cli: the run did not complete%s%s\n",
                     r.error.isEmpty() ? "" : ": ", qPrintable(r.error));
        return 1;
    }
    return 0;
}

QString escapeNote(const QString& note) {
    QString out;
    for (QChar c : note) {
        if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

int zvs(QStringList rest) {
    if (rest.isEmpty()) return fail(QStringLiteral("zvs needs dump or make"));
    const QString sub = rest.takeFirst();
    if (sub == QLatin1String("dump")) {
        if (rest.size() != 1) return fail(QStringLiteral("zvs dump takes one file"));
        if (!QFile(rest.first()).open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot open %1").arg(rest.first()));
        CFileData f;
        f.SetFileName(rest.first());
        const bool ok = f.Load();
        QTextStream out(stdout);
        out << CFileData::GeneralFormat(f.GetStartFreq()) << ','
            << CFileData::GeneralFormat(f.GetEndFreq()) << ',' << f.GetDefLevel() << ','
            << CFileData::GeneralFormat(f.GetStep()) << ',' << (f.GetTypeStep() ? 1 : 0) << ','
            << f.Header.Count << ',' << escapeNote(f.GetNote()) << '\n';
        for (int i = 0; i < int(f.RowCount()); ++i)
            out << CFileData::GeneralFormat(f.GetFrequency(i)) << ',' << f.Rows[i].Level << ','
                << f.GetIsSel(i) << '\n';
        out.flush();
        return ok ? 0 : 1;
    }
    if (sub != QLatin1String("make"))
        return fail(QStringLiteral("unknown zvs command %1").arg(sub));
    const Args a = parse(rest, {"out", "start", "end", "deflevel", "step", "percent", "note"}, {});
    if (!a.error.isEmpty()) return fail(a.error);
    if (!a.positional.isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(a.positional.first()));
    if (!a.values.contains(QStringLiteral("out")))
        return fail(QStringLiteral("--out FILE.zvs is required"));
    QString error;
    const auto start = number(a, QStringLiteral("start"), 0, 1e6, &error);
    const auto end = start ? number(a, QStringLiteral("end"), 0, 1e6, &error) : std::nullopt;
    const auto def = end ? number(a, QStringLiteral("deflevel"), 0, 1e6, &error) : std::nullopt;
    const auto step = def ? number(a, QStringLiteral("step"), 0, 1e6, &error) : std::nullopt;
    const auto pct = step ? number(a, QStringLiteral("percent"), 0, 1, &error) : std::nullopt;
    if (!pct) return fail(error);
    CDataSet table(ManualTableFields());
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine(1 << 20)).trimmed();
        ++lineNo;
        if (line.isEmpty()) continue;
        const QStringList c = line.split(QLatin1Char(','));
        bool ok1 = false, ok2 = false, ok3 = false;
        const double f = c.value(0).toDouble(&ok1);
        const double l = c.value(1).toDouble(&ok2);
        const double m = c.value(2).toDouble(&ok3);
        if (c.size() != 3 || !ok1 || !ok2 || !ok3 || !std::isfinite(f) || !std::isfinite(l) ||
            !std::isfinite(m))
            return fail(QStringLiteral("line %1: expected frequency,level,is_sel").arg(lineNo));
        table.Append();
        table.SetFieldValue(QStringLiteral("frequency"), f);
        table.SetFieldValue(QStringLiteral("level"), l);
        table.SetFieldValue(QStringLiteral("IS_SEL"), m);
        table.Post();
    }
    ManualHeader h;
    h.start = *start;
    h.end = *end;
    h.defLevel = *def;
    h.step = *step;
    h.inPercent = *pct != 0;
    h.note = a.values.value(QStringLiteral("note"));
    if (!ToFileData(table, h, a.values.value(QStringLiteral("out"))).Save())
        return fail(QStringLiteral("cannot write %1").arg(a.values.value(QStringLiteral("out"))));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h")) {
        std::fputs(kHelp, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kUsage : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("grid")) return grid(args);
    if (command == QLatin1String("evaluate")) return evaluate(args);
    if (command == QLatin1String("calibrate")) return calibrate(args);
    if (command == QLatin1String("zvs")) return zvs(args);
    std::fputs(kHelp, stderr);
    return fail(QStringLiteral("unknown command %1").arg(command));
}
