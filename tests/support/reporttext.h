#pragma once

// Reports read back as a reader reads them: the rows of their tables (from
// the HTML) and the text of each PDF page (pdftotext).

#include <QList>
#include <QString>
#include <QStringList>

namespace reporttext {

// The rows of the report's tables that have `cells` cells, each cell's text
// (tags stripped, entities undone).
QList<QStringList> Rows(const QString& html, int cells);
// The text of every page of a PDF, whitespace run together.
QStringList Pages(const QString& pdf);

}  // namespace reporttext
