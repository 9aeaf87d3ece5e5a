#pragma once

// Reports made from run journals (and calibration files): the calibration
// with the uniformity explanation per frequency, the saturation check, the
// immunity test. A report is HTML with its charts as images; it is written
// as one self-contained HTML file (images as PNG data) or as a PDF through
// Qt's own text layout (tables break across pages with their header row
// repeated). Needs Qt Gui (fonts, painting), no widgets.

#include "platform/journal.h"

#include <QImage>
#include <QMap>
#include <QString>

namespace zuva {

// What only the lab knows; the test report adds what IEC 61000-4-3 asks the
// operator to state.
struct LabDetails {
    QString lab;
    QString stand;
    QString operatorName;
    QString eut;  // the equipment under test
    QString notes;
    QString eutMode;      // its operating mode
    QString arrangement;  // antenna, distance, polarisation, sides exposed
    QString criterion;    // the performance criterion
    QString effects;      // observed per frequency band
    QString verdict;
};

struct Report {
    QString title;
    QString html;                   // images referred to by name
    QMap<QString, QImage> images;   // name -> chart
};

// False with `error` when the journal is not of that kind or is unusable.
bool CalibrationReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
bool SaturationReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
bool TestReport(const Journal& journal, const LabDetails& lab, Report* out, QString* error);
// A calibration report from a .zvs file: the levels it keeps, without what
// only a journal knows (readings, groups, times).
bool CalibrationFileReport(const QString& path, const LabDetails& lab, Report* out,
                           QString* error);

// The first page of the report as the PDF lays it out, `width` pixels wide.
QImage FirstPage(const Report& report, int width);

// Writes the report as PDF (a name ending in .pdf) or HTML (.html, .htm).
bool WriteReport(const Report& report, const QString& path, QString* error);

}  // namespace zuva
