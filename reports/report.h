#pragma once

// Reports made from run journals (and calibration files): the calibration
// with the uniformity explanation per frequency, the saturation check, the
// immunity test. A report is HTML with its charts as images; it is written
// as one self-contained HTML file (images as PNG data) or as a PDF through
// Qt's own text layout (tables break across pages between rows, with their
// header row repeated). Needs Qt Gui (fonts, painting), no widgets.

#include "platform/journal.h"

#include <QDate>
#include <QImage>
#include <QMap>
#include <QString>

#include <limits>

namespace zuva {

// What only the lab knows and states in every report. What belongs to one
// run (the equipment under test, the verdict) is in its journal.
struct LabDetails {
    QString lab;
    QString stand;
    QString operatorName;
    QString notes;
    QString customer;
    QString checkedBy;
    QString approvedBy;
    QString reportPrefix;  // the lab's part of the report number
    int standard = 0;      // an index into Standards()
    // The stand's expanded measurement uncertainty as the lab estimated it
    // (NaN: not stated) and its coverage factor.
    double uncertaintyDb = std::numeric_limits<double>::quiet_NaN();
    double coverageK = 2;
    // Given when the report is issued (empty: a preview).
    QString number;
    QDate issued;
};
// The standards a report can name, with their editions.
QStringList Standards();
// The lab's details as the report page keeps them (its stored section).
LabDetails StoredLabDetails();

struct Report {
    QString title;
    QString number;                // the report's number (empty: a preview)
    QString html;                  // images referred to by name
    QMap<QString, QImage> images;  // name -> chart
};

// A new report number for `lab` (prefix-year-sequence, e.g. "ИЛ-2026-0007"),
// recorded with `source` in the register of issued numbers beside the
// journals; a number once given is never given again. False with the reason
// when the register cannot be read or written (no number is given then).
bool IssueReportNumber(LabDetails* lab, const QString& source, QString* error);
// The register's file (<journal folder>/report-numbers.json).
QString ReportRegisterPath();

// False with `error` when the journal is not of that kind or is unusable.
bool CalibrationReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
bool SaturationReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
bool TestReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
// A calibration report from a .zvs file: the levels and the note it keeps.
// The file holds no date and no instruments: they are taken from the newest
// calibration journal in `journalDir` (JournalDir() when empty) whose range,
// step, field and levels are the file's, which the report names.
bool CalibrationFileReport(const QString& path, const LabDetails& lab, Report* out, QString* error,
                           const QString& journalDir = {});

// The first page of the report as the PDF lays it out, `width` pixels wide.
QImage FirstPage(const Report& report, int width);

// Writes the report as PDF (a name ending in .pdf) or HTML (.html, .htm). A
// PDF's every page ends with its number ("стр. N из M") and the report's.
bool WriteReport(const Report& report, const QString& path, QString* error);

}  // namespace zuva
