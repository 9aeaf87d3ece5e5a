// zuva-cli journal: the run journals, listed, and one shown as its table.

#include "cli.h"

#include "instruments/generatorvkg.h"

#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "calibration/calpacing.h"
#include "calibration/headlessrun.h"
#include "immunity/runjournals.h"
#include "platform/journal.h"

#include <QJsonArray>
#include <QTextStream>

#include <cstdio>

namespace zuva::cli {

namespace {

// The counts column of the list: readings, regulation steps and the header's frequencies for a
// calibration; recorded "row" records out of the header's planned rows for a test or saturation
// run. A kind not listed gives an empty cell.
QString Counts(const Journal& j) {
    const int rows = int(j.header.value(QStringLiteral("rows")).toArray().size());
    switch (j.kind) {
        case JournalKind::Calibration:
            return QStringLiteral("%1 readings, %2 regulation steps, %3 frequencies")
                .arg(j.Count(QStringLiteral("reading")))
                .arg(j.Count(QStringLiteral("step")))
                .arg(j.header.value(QStringLiteral("frequencies")).toArray().size());
        case JournalKind::ImmunityTest:
        case JournalKind::Saturation:
            return QStringLiteral("%1 of %2 rows").arg(j.Count(QStringLiteral("row"))).arg(rows);
    }
    return {};
}

// Only a JSON number is written, with up to 10 significant digits; a missing, null or non-number
// value gives an empty cell.
QString Number(const QJsonValue& v) {
    return v.isDouble() ? QString::number(v.toDouble(), 'g', 10) : QString();
}

// The rows a test or saturation journal recorded, as CSV.
QByteArray RowsCsv(const Journal& j) {
    const bool test = j.kind == JournalKind::ImmunityTest;
    // The keys are in the order of the header columns written below; level_dbm is not read but
    // worked out from level.
    const QStringList keys =
        test ? QStringList{QStringLiteral("mhz"),       QStringLiteral("level"),
                           QStringLiteral("level_dbm"), QStringLiteral("att"),
                           QStringLiteral("on_ms"),     QStringLiteral("on_at"),
                           QStringLiteral("off_at")}
             : QStringList{QStringLiteral("mhz"),       QStringLiteral("level"),
                           QStringLiteral("level_dbm"), QStringLiteral("calc"),
                           QStringLiteral("test"),      QStringLiteral("db"),
                           QStringLiteral("mark"),      QStringLiteral("drive_db")};
    QByteArray out =
        test ? "frequency,level,level_dbm,att,on_ms,on_at,off_at\n"
             : "frequency,level,level_dbm,FieldCalc,FieldTest,Saturation,mark,drive_db\n";
    for (const QJsonObject& r : j.records) {
        // Only records whose "e" field is "row" become CSV lines; other records are skipped.
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        QStringList cells;
        for (const QString& k : keys) {
            if (k == QLatin1String("level_dbm")) {
                // A record without level reads as 0 here and still gets a level_dbm cell, with two
                // decimals.
                cells << QString::number(LevelToDbm(r.value(QStringLiteral("level")).toDouble()),
                                         'f', 2);
                continue;
            }
            const QJsonValue v = r.value(k);
            // Strings go in as they are, numbers through Number above.
            cells << (v.isString() ? v.toString() : Number(v));
        }
        out += cells.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return out;
}

// Prints the journals in `dir` as a tab-separated table, then the skipped files to standard error.
int List(const QString& dir) {
    QStringList skipped;
    const QList<Journal> all = ListJournals(dir, true, &skipped);
    QTextStream out(stdout);
    out << "started\tkind\tstate\tcounts\tfile\n";
    for (const Journal& j : all)
        out << j.started.toString(Qt::ISODate) << '\t' << JournalKindName(j.kind) << '\t'
            << j.State() << '\t' << Counts(j) << '\t' << j.path << '\n';
    // Flushing first keeps the table ahead of the skipped-file messages when both streams share a
    // terminal.
    out.flush();
    for (const QString& s : skipped) std::fprintf(stderr, "zuva-cli: skipped %s\n", qPrintable(s));
    return 0;
}

int Show(const QString& path) {
    Journal j;
    QString error;
    if (!ReadJournal(path, &j, &error)) return Fail(error);
    // Damaged lines are reported but do not stop the command.
    if (j.damagedLines > 0)
        std::fprintf(stderr, "zuva-cli: %d damaged line(s) in %s left out\n", j.damagedLines,
                     qPrintable(path));
    if (j.kind != JournalKind::Calibration) {
        // Test and saturation journals are shown as their recorded rows; only a calibration is
        // rebuilt into a table.
        std::fwrite(RowsCsv(j).constData(), 1, size_t(RowsCsv(j).size()), stdout);
        return 0;
    }
    // The calibration is replayed into an empty table with the automatic table's fields, then
    // written with as many point columns as the run's settings had.
    CDataSet table(AutoTableFields());
    RebuiltCalibration rebuilt;
    if (!RebuildCalibration(j, table, &rebuilt, &error))
        return Fail(QStringLiteral("%1: %2").arg(path, error));
    if (rebuilt.badRecords > 0)
        std::fprintf(stderr, "zuva-cli: %d record(s) that do not fit the table left out\n",
                     rebuilt.badRecords);
    const QByteArray csv = AutoTableCsv(table, rebuilt.settings.points);
    std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    return 0;
}

// Prints how a calibration was paced, measured from the journal, with the stand's own record added
// when --stand-log names one.
int Pace(const QString& path, const QString& standRecord) {
    Journal j;
    QString error;
    if (!ReadJournal(path, &j, &error)) return Fail(error);
    CalPacing pacing;
    if (!MeasurePacing(j, &pacing, &error)) return Fail(QStringLiteral("%1: %2").arg(path, error));
    if (!standRecord.isEmpty() && !AddStandRecord(standRecord, &pacing, &error)) return Fail(error);
    QTextStream(stdout) << PacingText(pacing);
    return 0;
}

}  // namespace

// Dispatches on the first positional argument to list, show, verdict or pace and returns that
// action's exit status.
int JournalCommand(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"dir", "The journal folder (the user's own by default).", "DIR"},
                  {"last", "show: the newest calibration journal."},
                  {"verdict", "verdict: conforms, fails or none.", "V"},
                  {"effects", "verdict: the effects seen on the equipment under test.", "TEXT"},
                  {"by", "verdict: who concludes.", "NAME"},
                  {"stand-log", "pace: the stand's record of what it received.", "FILE"}});
    p.addPositionalArgument(QStringLiteral("action"),
                            QStringLiteral("list, show, verdict or pace"));
    p.addPositionalArgument(QStringLiteral("file"),
                            QStringLiteral("show, verdict, pace: the journal file"),
                            QStringLiteral("[FILE]"));
    if (const int r = Parse(p, QStringLiteral("journal"),
                            QStringLiteral("Lists the run journals, or shows one as its table "
                                           "(a calibration as frequency,const,Point1..PointN,"
                                           "level,best)."),
                            args);
        r >= 0)
        return r;
    const QStringList pos = p.positionalArguments();
    // The folder is used only by list and by show --last; the other actions take the journal's own
    // path.
    const QString dir =
        p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : JournalDir();
    const QString action = pos.value(0);
    if (action == QLatin1String("list")) {
        if (pos.size() > 1) return Fail(QStringLiteral("unexpected argument %1").arg(pos[1]));
        return List(dir);
    }
    if (action == QLatin1String("verdict")) {
        // The conclusion on a test run, written into its journal.
        if (pos.size() != 2 || !p.isSet(QStringLiteral("verdict")))
            return Fail(QStringLiteral("journal verdict FILE --verdict conforms|fails|none"));
        QString error;
        if (!RecordVerdict(pos[1], p.value(QStringLiteral("verdict")),
                           p.value(QStringLiteral("effects")), p.value(QStringLiteral("by")),
                           &error))
            return Fail(QStringLiteral("%1: %2").arg(pos[1], error));
        return 0;
    }
    if (action == QLatin1String("pace")) {
        // How a calibration was paced: readings, their times, the probe's queries.
        if (pos.size() != 2)
            return Fail(QStringLiteral("journal pace FILE [--stand-log STAND.LOG]"));
        return Pace(pos[1], p.value(QStringLiteral("stand-log")));
    }
    if (action != QLatin1String("show"))
        return Fail(
            QStringLiteral("journal list | journal show FILE|--last | journal verdict "
                           "FILE --verdict V | journal pace FILE [--stand-log LOG]"));
    // The comparison is true when --last and FILE are both given or both missing, e.g. "journal
    // show" alone (false == false) or "journal show x.log --last" (true == true); either way it
    // fails.
    if (p.isSet(QStringLiteral("last")) == (pos.size() == 2) || pos.size() > 2)
        return Fail(QStringLiteral("journal show takes a FILE or --last"));
    if (pos.size() == 2) return Show(pos[1]);
    const QList<Journal> all = ListJournals(dir);
    // Walks the list from its end, so the last calibration in ListJournals' order is the one
    // shown.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == JournalKind::Calibration) return Show(it->path);
    return Fail(QStringLiteral("no calibration journal in %1").arg(dir));
}

}  // namespace zuva::cli
