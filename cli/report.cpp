// zuva-cli report: a calibration, saturation or immunity-test report from a
// run journal (or a calibration file) as PDF or HTML.

#include "cli.h"

#include "platform/journal.h"
#include "reports/report.h"

#include <QFileInfo>

#include <cstdio>

namespace zuva::cli {

int ReportCommand(const QStringList& args) {
    QCommandLineParser p;
    p.addOptions({{"out", "The report: FILE.pdf or FILE.html.", "FILE"},
                  {"last", "The newest journal of that kind."},
                  {"dir", "The journal folder (the user's own by default).", "DIR"},
                  {"lab", "The lab's name.", "TEXT"},
                  {"stand", "The stand.", "TEXT"},
                  {"operator", "The operator.", "TEXT"},
                  {"eut", "The equipment under test.", "TEXT"},
                  {"notes", "Notes.", "TEXT"}});
    p.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("calibration, saturation or test"));
    p.addPositionalArgument(QStringLiteral("source"),
                            QStringLiteral("A journal (or, for calibration, a .zvs file)"),
                            QStringLiteral("[JOURNAL|FILE]"));
    if (const int r = Parse(p, QStringLiteral("report"),
                            QStringLiteral("Makes a report from a run journal as PDF or HTML."),
                            args);
        r >= 0)
        return r;
    const QStringList pos = p.positionalArguments();
    JournalKind kind;
    if (pos.isEmpty() || !JournalKindFromName(pos[0], &kind))
        return Fail(QStringLiteral("report calibration|saturation|test (JOURNAL|FILE|--last) --out FILE"));
    if (!p.isSet(QStringLiteral("out"))) return Fail(QStringLiteral("--out FILE.pdf|FILE.html is required"));
    if (p.isSet(QStringLiteral("last")) == (pos.size() == 2) || pos.size() > 2)
        return Fail(QStringLiteral("report takes a JOURNAL or FILE, or --last"));
    LabDetails lab;
    lab.lab = p.value(QStringLiteral("lab"));
    lab.stand = p.value(QStringLiteral("stand"));
    lab.operatorName = p.value(QStringLiteral("operator"));
    lab.eut = p.value(QStringLiteral("eut"));
    lab.notes = p.value(QStringLiteral("notes"));

    QString source;
    if (pos.size() == 2) {
        source = pos[1];
    } else {
        const QString dir =
            p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : JournalDir();
        const QList<Journal> all = ListJournals(dir);
        for (auto it = all.rbegin(); it != all.rend() && source.isEmpty(); ++it)
            if (it->kind == kind) source = it->path;
        if (source.isEmpty())
            return Fail(QStringLiteral("no %1 journal in %2").arg(JournalKindName(kind), dir));
    }
    Report report;
    QString error;
    bool ok = false;
    if (kind == JournalKind::Calibration && QFileInfo(source).suffix().toLower() == QLatin1String("zvs")) {
        ok = CalibrationFileReport(source, lab, &report, &error);
    } else {
        Journal j;
        if (!ReadJournal(source, &j, &error)) return Fail(error);
        ok = kind == JournalKind::Calibration ? CalibrationReport(j, lab, &report, &error)
             : kind == JournalKind::Saturation ? SaturationReport(j, lab, &report, &error)
                                               : TestReport(j, lab, &report, &error);
    }
    if (!ok) return Fail(QStringLiteral("%1: %2").arg(source, error));
    if (!WriteReport(report, p.value(QStringLiteral("out")), &error)) return Fail(error);
    std::printf("%s\n", qPrintable(p.value(QStringLiteral("out"))));
    return 0;
}

}  // namespace zuva::cli
