// zuva-cli zvs: calibration files (.zvs) printed and written.

#include "cli.h"

#include "tables/cfiledata.h"
#include "tables/manualtable.h"

#include <QFile>
#include <cstdio>
#include <QTextStream>

#include <cmath>

namespace zuva::cli {

namespace {

// Escapes the note so it always fits on the dump's one header line. For example, a note of a\b
// followed by a line break comes out as a\\b\n. Doubling the backslash keeps a literal backslash-n
// in the note distinct from an escaped line break.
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

}  // namespace

// Handles "zvs dump" and "zvs make"; the first argument picks which one, and the remaining
// arguments go to that command's own parser.
int Zvs(const QStringList& args) {
    QStringList rest = args;
    if (rest.isEmpty()) return Fail(QStringLiteral("zvs needs dump or make"));
    const QString sub = rest.takeFirst();
    // Help is recognised only in first place; "zvs dump --help" reaches dump's parser instead.
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        QTextStream(stdout) << "usage: zuva-cli zvs dump FILE.zvs\n"
                               "       zuva-cli zvs make --out FILE.zvs --start MHZ --end MHZ "
                               "--deflevel V --step X --percent 0|1 [--note TEXT]\n"
                               "(zuva-cli zvs dump --help, zuva-cli zvs make --help for more)\n";
        return 0;
    }
    if (sub == QLatin1String("dump")) {
        QCommandLineParser p;
        p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The calibration file."));
        if (const int r = Parse(p, QStringLiteral("zvs dump"),
                                QStringLiteral("Prints a calibration file: its header line, "
                                               "then frequency,level,is_sel per row."),
                                rest);
            r >= 0)
            return r;
        // From here rest holds only the positional arguments, and dump takes exactly one.
        rest = p.positionalArguments();
        if (rest.size() != 1) return Fail(QStringLiteral("zvs dump takes one file"));
        CFileData f;
        f.SetFileName(rest.first());
        // Load refuses what is no regular file (a FIFO would block for ever)
        // and what is too big to be a calibration file.
        const bool ok = f.Load();
        if (!f.LoadError().isEmpty())
            return Fail(QStringLiteral("cannot read %1: %2").arg(rest.first(), f.LoadError()));
        QTextStream out(stdout);
        // Header line fields, in order: start, end, default level, step, step kind (1 for
        // percent), the header's row count and the escaped note.
        out << CFileData::GeneralFormat(f.GetStartFreq()) << ','
            << CFileData::GeneralFormat(f.GetEndFreq()) << ',' << f.GetDefLevel() << ','
            << CFileData::GeneralFormat(f.GetStep()) << ',' << (f.GetTypeStep() ? 1 : 0) << ','
            << f.Header.Count << ',' << escapeNote(f.GetNote()) << '\n';
        // One line per row that was read. The header's count above may differ from how many lines
        // follow.
        for (int i = 0; i < int(f.RowCount()); ++i)
            out << CFileData::GeneralFormat(f.GetFrequency(i)) << ',' << f.Rows[i].Level << ','
                << f.GetIsSel(i) << '\n';
        out.flush();
        // Exits with 0 only when the load succeeded and no row was flagged. Otherwise the printed
        // data stays on stdout, and the problem rows are listed on stderr with exit 1.
        if (ok && f.ProblemRows() == 0) return 0;
        std::fprintf(stderr, "zuva-cli: %s: not read as written:\n%s\n", qPrintable(rest.first()),
                     qPrintable(ProblemRowsText(f)));
        return 1;
    }
    // Any first argument other than dump, make or help is refused here.
    if (sub != QLatin1String("make"))
        return Fail(QStringLiteral("unknown zvs command %1").arg(sub));
    QCommandLineParser p;
    p.addOptions({{"out", "The file to write.", "FILE"},
                  {"start", "First frequency, MHz.", "MHZ"},
                  {"end", "Last frequency, MHz.", "MHZ"},
                  {"deflevel", "The field the table was made for, V/m.", "V"},
                  {"step", "The step.", "X"},
                  {"percent", "1: the step is in %, 0: in MHz.", "0|1"},
                  {"note", "The file's note.", "TEXT"}});
    if (const int r = Parse(p, QStringLiteral("zvs make"),
                            QStringLiteral("Writes a calibration file from rows "
                                           "frequency,level,is_sel on standard input."),
                            rest);
        r >= 0)
        return r;
    // make reads its rows from stdin, so any positional argument is an error.
    if (!p.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    if (!p.isSet(QStringLiteral("out"))) return Fail(QStringLiteral("--out FILE.zvs is required"));
    QString error;
    // Chained like the other commands: the first bad value stops the chain, and one test on pct
    // reports it. start, end, deflevel and step lie in 0..1e6, and percent is 0 or 1.
    const auto start = Number(p, QStringLiteral("start"), 0, 1e6, &error);
    const auto end = start ? Number(p, QStringLiteral("end"), 0, 1e6, &error) : std::nullopt;
    const auto def = end ? Number(p, QStringLiteral("deflevel"), 0, 1e6, &error) : std::nullopt;
    const auto step = def ? Number(p, QStringLiteral("step"), 0, 1e6, &error) : std::nullopt;
    const auto pct = step ? Number(p, QStringLiteral("percent"), 0, 1, &error) : std::nullopt;
    if (!pct) return Fail(error);
    CDataSet table(ManualTableFields());
    QFile in;
    // Reads stdin through QFile so the rows can be taken line by line with readLine.
    in.open(stdin, QIODevice::ReadOnly);
    int lineNo = 0;
    while (!in.atEnd()) {
        // Each read is capped at about 1 MiB; the rest of a longer line is read as the next line.
        const QString line = QString::fromUtf8(in.readLine(1 << 20)).trimmed();
        // Blank lines are counted too, so the line numbers in messages match the input.
        ++lineNo;
        if (line.isEmpty()) continue;
        const QStringList c = line.split(QLatin1Char(','));
        bool ok1 = false, ok2 = false, ok3 = false;
        const double f = c.value(0).toDouble(&ok1);
        const double l = c.value(1).toDouble(&ok2);
        const double m = c.value(2).toDouble(&ok3);
        // Exactly three fields are needed, each a finite number. "1,2", "1,2,3,4", "nan" and "inf"
        // are all refused, and the whole command fails on the first bad line.
        if (c.size() != 3 || !ok1 || !ok2 || !ok3 || !std::isfinite(f) || !std::isfinite(l) ||
            !std::isfinite(m))
            return Fail(QStringLiteral("line %1: expected frequency,level,is_sel").arg(lineNo));
        // The level and is_sel are each checked against the range a calibration file can hold.
        if (l < kFileLevelMin || l > kFileLevelMax || m < kFileLevelMin || m > kFileLevelMax)
            return Fail(QStringLiteral("line %1: level and is_sel must be whole numbers a "
                                       "calibration file can hold (%2 to %3)")
                            .arg(lineNo)
                            .arg(qint64(kFileLevelMin))
                            .arg(qint64(kFileLevelMax)));
        // One record per accepted line, kept in input order. Nothing here refuses a table that
        // ends up with no rows.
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
    // Any nonzero percent value marks the step as a percentage.
    h.inPercent = *pct != 0;
    h.note = p.value(QStringLiteral("note"));
    // The file is written only after every line has been read and checked, so a bad line leaves
    // the output file untouched.
    if (!ToFileData(table, h, p.value(QStringLiteral("out"))).Save())
        return Fail(QStringLiteral("cannot write %1").arg(p.value(QStringLiteral("out"))));
    return 0;
}

}  // namespace zuva::cli
