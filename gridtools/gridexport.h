#pragma once

// What a data grid copies and saves: its visible columns (titles) and rows,
// written as plain text, CSV, an HTML table, an RTF table or a binary Excel
// workbook (BIFF8 in a compound document, the .xls that Excel and LibreOffice
// open). Plain data: no widgets, so it can run off the user-interface thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zuva {

struct GridSnapshot {
    QString title;  // sheet name / caption
    QStringList headers;
    QList<QList<QVariant>> rows;  // numbers stay numbers; a null cell is invalid
    QList<QStringList> texts;     // the cells as the grid shows them
};

enum class ExportFormat { Text = 1, Csv = 2, Html = 3, Rtf = 4, Xls = 5 };

// The save dialog's filter and the extension of each entry (1-based).
QString ExportFilter();
QString ExportExtension(ExportFormat format);

QByteArray ExportText(const GridSnapshot& s);
QByteArray ExportCsv(const GridSnapshot& s);
QByteArray ExportHtml(const GridSnapshot& s);
QByteArray ExportRtf(const GridSnapshot& s);
QByteArray ExportXls(const GridSnapshot& s);
QByteArray Export(const GridSnapshot& s, ExportFormat format);

// Writes the export to a file, all or nothing. False with a reason when the
// file could not be written.
bool ExportToFile(const GridSnapshot& s, ExportFormat format, const QString& path, QString* error);

}  // namespace zuva
