/*
 * Reads reports back as text. Rows pulls table rows out of HTML with two non-greedy regular
 * expressions and turns each cell into plain text. Pages runs pdftotext and splits its output into
 * one string per page.
 */
#include "reporttext.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace reporttext {

QList<QStringList> Rows(const QString& html, int cells) {
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> out;
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QStringList texts;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
            texts << QTextDocumentFragment::fromHtml(c.next().captured(1)).toPlainText().trimmed();
        // Only rows with exactly `cells` cells are kept, so header rows (th, not td) and rows of
        // other tables drop out.
        if (texts.size() == cells) out << texts;
    }
    return out;
}

QStringList Pages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which
    // the next line drops.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages) page = page.simplified();
    return pages;
}

}  // namespace reporttext
