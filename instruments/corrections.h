#pragma once

// Correction tables of the stand's passive parts, frequency (MHz) -> dB, as
// the lab keeps them in CSV files: the directional coupler's forward and
// reflected coupling and the cables between it and the power meter. Forward
// power at the amplifier's output is the meter's reading plus the
// corrections at that frequency. Between two rows a table is interpolated
// linearly in the logarithm of the frequency; outside its rows it says
// nothing, and a run whose range it does not cover is refused with the
// reason.

#include <QByteArray>
#include <QList>
#include <QString>

namespace zuva {

class CCorrectionTable {
public:
    // Reads the file; false with `error` (the file and the line) when it is
    // not a table: every row "MHz;dB" or "MHz,dB" (a first line of text is
    // a heading; with ";" a decimal comma is taken), frequencies positive and
    // rising, at least two rows.
    bool Load(const QString& path, QString* error);
    bool Parse(const QByteArray& text, QString* error);

    int Size() const { return int(rows_.size()); }
    QString Name() const { return name_; }
    double FirstMHz() const { return rows_.isEmpty() ? 0 : rows_.first().mhz; }
    double LastMHz() const { return rows_.isEmpty() ? 0 : rows_.last().mhz; }
    // Empty when the table covers start..end MHz, else why not.
    QString CoverageProblem(double startMHz, double endMHz) const;
    // The correction at this frequency, dB; NaN outside the table.
    double At(double mhz) const;

private:
    struct Row {
        double mhz;
        double db;
    };
    QList<Row> rows_;
    QString name_;
};

// Forward power at the amplifier's output: the meter's reading plus every
// correction at `mhz`; NaN when a table does not reach that frequency.
double CorrectedDbm(double meterDbm, const QList<const CCorrectionTable*>& tables, double mhz);

}  // namespace zuva
