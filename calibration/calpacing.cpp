/*
 * Measures how a calibration run was paced from what it left behind. MeasurePacing walks the
 * journal's records to count readings and stored cells, time the gaps between readings at one
 * point, take the wall time and find the largest overshoot above the target field. AddStandRecord
 * then adds probe-query timing from the stand's text record to the same CalPacing. It compares
 * query delays with periodMs, so MeasurePacing must fill the struct first. PacingText formats the
 * filled struct.
 */
#include "calpacing.h"

#include "calibration/caljournal.h"

#include <QFile>
#include <QJsonArray>

#include <cmath>

namespace zuva {

bool MeasurePacing(const Journal& journal, CalPacing* out, QString* error) {
    if (journal.kind != JournalKind::Calibration) {
        if (error) *error = QStringLiteral("not a calibration journal");
        return false;
    }
    RunSettings s;
    if (!RunSettingsFromJson(journal.header.value(QStringLiteral("settings")).toObject(), &s,
                             error))
        return false;
    CalPacing p;
    p.periodMs = s.periodMs;
    p.fast = s.fastLevel;
    // The target field is the limit scaled by the field factor; a target of 0 or below turns off
    // the overshoot check further down.
    const double target = double(s.limit) * double(s.fieldFactor);
    qint64 gaps = 0;
    int gapCount = 0;
    // -1 means there is no reading to measure a gap from. It is set at the start and after any
    // record other than a step, a reading or an evaluation.
    qint64 lastMs = -1;
    int lastPoint = 0;
    for (const QJsonObject& r : journal.records) {
        const QString e = r.value(QStringLiteral("e")).toString();
        const qint64 ms = qint64(r.value(QStringLiteral("ms")).toDouble());
        if (e == QLatin1String("end")) p.wallMs = ms;
        const bool step = e == QLatin1String("step");
        if (!step && e != QLatin1String("reading")) {
            // A point change or a pause is no reading's time.
            if (e != QLatin1String("evaluated")) lastMs = -1;
            continue;
        }
        const int point = r.value(QStringLiteral("point")).toInt();
        ++p.readings;
        if (!step) ++p.cells;
        // A gap counts only between two readings in a row at the same point, so the time spent
        // moving to the next point stays out of the mean.
        if (lastMs >= 0 && point == lastPoint) {
            gaps += ms - lastMs;
            ++gapCount;
        }
        lastMs = ms;
        lastPoint = point;
        // Overshoot is judged only where the level is regulated to the target: every point under
        // constant field, only point 1 otherwise. A step record holds one field, while a stored
        // reading holds an array whose first value is taken. Example: 11.2 V/m against a target of
        // 10 gives 20·log10(1.12) ≈ 0.98 dB.
        const bool regulated = s.method == CalibrationMethod::ConstField || point == 1;
        const double field = step ? r.value(QStringLiteral("field")).toDouble()
                                  : r.value(QStringLiteral("field")).toArray().first().toDouble();
        if (regulated && field > target && target > 0)
            p.maxOvershootDb = qMax(p.maxOvershootDb, 20.0 * std::log10(field / target));
    }
    // Without an end record, or with one at 0 ms, the last record's time stands for the wall time.
    if (p.wallMs == 0 && !journal.records.isEmpty())
        p.wallMs = qint64(journal.records.last().value(QStringLiteral("ms")).toDouble());
    p.meanGapMs = gapCount ? double(gaps) / gapCount : 0.0;
    *out = p;
    return true;
}

bool AddStandRecord(const QString& path, CalPacing* pacing, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    int queries = 0;
    int early = 0;
    double least = -1;
    double changedAt = -1;
    // Each line is read as a time in ms, a source and a command; lines with fewer fields or a time
    // that does not parse are skipped. A generator frequency, power, attenuation or output command
    // marks the change time.
    while (!f.atEnd()) {
        const QList<QByteArray> w = f.readLine().trimmed().split(' ');
        if (w.size() < 3) continue;
        bool ok = false;
        const double ms = w[0].toDouble(&ok);
        if (!ok) continue;
        const QByteArray head = w[2].toUpper();
        if (w[1] == "GEN") {
            if (head == "FREQ" || head == "POW" || head == "ATT" || head.startsWith("OUTP"))
                changedAt = ms;
        } else if (w[1] == "PROBE" && (w[2] == "#00?T*" || w[2] == "#00?A*")) {
            ++queries;
            // Queries before the first generator change are counted but not timed. Example: a
            // change at 1000 ms and a query at 1150 ms with a 200 ms period give 150 ms, counted
            // as early.
            if (changedAt < 0) continue;
            const double after = ms - changedAt;
            if (least < 0 || after < least) least = after;
            if (after < pacing->periodMs) ++early;
        }
    }
    pacing->queries = queries;
    pacing->earlyQueries = early;
    // Stays -1 when no query followed a change.
    pacing->minAfterChangeMs = least;
    return true;
}

QString PacingText(const CalPacing& p) {
    QString t;
    t += QStringLiteral("measuring time: %1 ms, %2 regulator\n")
             .arg(p.periodMs)
             .arg(p.fast ? QStringLiteral("fast") : QStringLiteral("step-table"));
    t += QStringLiteral("readings used: %1 (%2 per frequency and point, %3 stored)\n")
             .arg(p.readings)
             .arg(p.ReadingsPerCell(), 0, 'f', 2)
             .arg(p.cells);
    t += QStringLiteral("wall time: %1 s; wall / (readings x period): %2\n")
             .arg(p.wallMs / 1000.0, 0, 'f', 1)
             .arg(p.WallPerReading(), 0, 'f', 2);
    t += QStringLiteral("mean time between readings within a point: %1 ms (%2 periods)\n")
             .arg(p.meanGapMs, 0, 'f', 0)
             .arg(p.GapPerPeriod(), 0, 'f', 2);
    t += QStringLiteral("largest overshoot above the target: %1 dB\n")
             .arg(p.maxOvershootDb, 0, 'f', 2);
    // queries keeps its -1 default unless AddStandRecord ran, so the stand's line appears only
    // then.
    if (p.queries >= 0)
        t += QStringLiteral(
                 "probe queries: %1 (%2 per reading used); least time from a change "
                 "to a query: %3 ms; sooner than a period after a change: %4\n")
                 .arg(p.queries)
                 .arg(p.QueriesPerReading(), 0, 'f', 2)
                 .arg(p.minAfterChangeMs, 0, 'f', 1)
                 .arg(p.earlyQueries);
    return t;
}

}  // namespace zuva
