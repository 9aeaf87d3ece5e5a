// zuva-cli report: a calibration, saturation or immunity-test report from a
// run journal (or a calibration file) as PDF or HTML.

#include "cli.h"

#include "platform/journal.h"
#include "reports/report.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace zuva::cli {

// Checks the kind, source and --out, builds the lab details from stored values and options, finds
// the source, makes and numbers the report, writes it and prints its path and number.
int ReportCommand(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"out", "The report: FILE.pdf or FILE.html.", "FILE"},
                  {"last", "The newest journal of that kind."},
                  {"dir", "The journal folder (the user's own by default).", "DIR"},
                  {"lab", "The lab's name.", "TEXT"},
                  {"stand", "The stand.", "TEXT"},
                  {"operator", "The operator.", "TEXT"},
                  {"customer", "The customer.", "TEXT"},
                  {"checked-by", "Who checked the report.", "NAME"},
                  {"approved-by", "Who approved the report.", "NAME"},
                  {"prefix", "The lab's prefix of the report number.", "TEXT"},
                  {"standard",
                   "The standard: 0 ГОСТ Р 51317.4.3-2006, 1 ГОСТ IEC 61000-4-3-2016, "
                   "2 IEC 61000-4-3:2020.",
                   "N"},
                  {"uncertainty", "The stand's expanded uncertainty, dB.", "DB"},
                  {"coverage", "Its coverage factor k.", "K"},
                  {"notes", "Notes.", "TEXT"}});
    p.addPositionalArgument(QStringLiteral("kind"),
                            QStringLiteral("calibration, saturation or test"));
    p.addPositionalArgument(QStringLiteral("source"),
                            QStringLiteral("A journal (or, for calibration, a .zvs file)"),
                            QStringLiteral("[JOURNAL|FILE]"));
    if (const int r =
            Parse(p, QStringLiteral("report"),
                  QStringLiteral("Makes a report from a run journal as PDF or HTML."), args);
        r >= 0)
        return r;
    const QStringList pos = p.positionalArguments();
    JournalKind kind;
    // The first positional argument must name a journal kind; that kind picks both the --last
    // search and the report built.
    if (pos.isEmpty() || !JournalKindFromName(pos[0], &kind))
        return Fail(
            QStringLiteral("report calibration|saturation|test (JOURNAL|FILE|--last) --out FILE"));
    if (!p.isSet(QStringLiteral("out")))
        return Fail(QStringLiteral("--out FILE.pdf|FILE.html is required"));
    // Fails when FILE and --last are both given or both missing, the same rule as journal show.
    if (p.isSet(QStringLiteral("last")) == (pos.size() == 2) || pos.size() > 2)
        return Fail(QStringLiteral("report takes a JOURNAL or FILE, or --last"));
    // The lab's details as the program keeps them; an option given wins.
    LabDetails lab = StoredLabDetails();
    // An option given replaces the stored value even when it is empty, so e.g. --notes "" clears
    // stored notes.
    auto text = [&p](const char* option, QString* to) {
        if (p.isSet(QLatin1String(option))) *to = p.value(QLatin1String(option));
    };
    text("lab", &lab.lab);
    text("stand", &lab.stand);
    text("operator", &lab.operatorName);
    text("customer", &lab.customer);
    text("checked-by", &lab.checkedBy);
    text("approved-by", &lab.approvedBy);
    text("prefix", &lab.reportPrefix);
    text("notes", &lab.notes);
    if (p.isSet(QStringLiteral("standard"))) {
        bool ok = false;
        lab.standard = p.value(QStringLiteral("standard")).toInt(&ok);
        // The allowed numbers follow the size of Standards(), not a fixed count.
        if (!ok || lab.standard < 0 || lab.standard >= Standards().size())
            return Fail(QStringLiteral("--standard is 0, 1 or 2"));
    }
    for (const char* option : {"uncertainty", "coverage"}) {
        if (!p.isSet(QLatin1String(option))) continue;
        bool ok = false;
        const double v = p.value(QLatin1String(option)).toDouble(&ok);
        // !(v > 0 && v <= 100) also turns NaN away, since every comparison with NaN is false; the
        // range is (0, 100].
        if (!ok || !(v > 0 && v <= 100))
            return Fail(QStringLiteral("--%1 takes a positive number").arg(QLatin1String(option)));
        (std::strcmp(option, "uncertainty") == 0 ? lab.uncertaintyDb : lab.coverageK) = v;
    }
    // The register of report numbers lives beside the journals.
    if (p.isSet(QStringLiteral("dir"))) SetJournalDir(p.value(QStringLiteral("dir")));

    QString source;
    if (pos.size() == 2) {
        source = pos[1];
    } else {
        const QString dir =
            p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : JournalDir();
        const QList<Journal> all = ListJournals(dir);
        // Searches from the end of the list and keeps the last journal of the requested kind.
        for (auto it = all.rbegin(); it != all.rend() && source.isEmpty(); ++it)
            if (it->kind == kind) source = it->path;
        if (source.isEmpty())
            return Fail(QStringLiteral("no %1 journal in %2").arg(JournalKindName(kind), dir));
    }
    Report report;
    QString error;
    // The suffix test ignores case, and only a calibration report can be made from a .zvs file;
    // any other source is read as a journal.
    const bool file = kind == JournalKind::Calibration &&
                      QFileInfo(source).suffix().toLower() == QLatin1String("zvs");
    // Builds the report into `report` from the current `lab`, so a second call after numbering
    // picks up the issued number.
    auto make = [&] {
        if (file) return CalibrationFileReport(source, lab, &report, &error);
        Journal j;
        if (!ReadJournal(source, &j, &error)) return false;
        return kind == JournalKind::Calibration  ? CalibrationReport(j, lab, &report, &error)
               : kind == JournalKind::Saturation ? SaturationReport(j, lab, &report, &error)
                                                 : TestReport(j, lab, &report, &error);
    };
    // A report that cannot be made takes no number; one made is issued:
    // numbered and made again with its number.
    if (!make() || !IssueReportNumber(&lab, source, &error) || !make())
        return Fail(QStringLiteral("%1: %2").arg(source, error));
    if (!WriteReport(report, p.value(QStringLiteral("out")), &error)) return Fail(error);
    // Two lines on standard output: the report's path, then its number.
    std::printf("%s\n%s\n", qPrintable(p.value(QStringLiteral("out"))), qPrintable(report.number));
    return 0;
}

}  // namespace zuva::cli
