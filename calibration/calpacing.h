#pragma once

// How a calibration was paced, measured from what it left behind: its
// journal (every reading used, with its time) and, where the stand kept one,
// the stand's own timed record of the commands and probe queries it received
// (zuva-stand-sim --log). What `zuva-cli journal pace` prints and the
// real-time benchmark reports.

#include "platform/journal.h"

#include <QString>

namespace zuva {

struct CalPacing {
    int periodMs = 0;           // the probe's measuring time
    bool fast = false;          // "Быстрая регулировка"
    int readings = 0;           // readings used: regulation steps and stored readings
    int cells = 0;              // stored readings (frequency and point)
    qint64 wallMs = 0;          // from the start to the run's end
    double meanGapMs = 0;       // mean time between consecutive readings used within a point
    double maxOvershootDb = 0;  // at regulated points, above the target
    // From the stand's record (-1: none read).
    int queries = -1;              // field queries the probe received
    int earlyQueries = -1;         // of them, sent sooner than a period after a change
    double minAfterChangeMs = -1;  // the least time from a change to a query

    double WallPerReading() const {
        return readings && periodMs ? double(wallMs) / (double(readings) * periodMs) : 0.0;
    }
    double GapPerPeriod() const { return periodMs ? meanGapMs / periodMs : 0.0; }
    double ReadingsPerCell() const { return cells ? double(readings) / cells : 0.0; }
    double QueriesPerReading() const {
        return readings && queries >= 0 ? double(queries) / readings : 0.0;
    }
};

// False (with `error`) for a journal that is not a calibration's.
bool MeasurePacing(const Journal& journal, CalPacing* out, QString* error);

// Adds what the stand's record shows: the probe's field queries, and for each
// the time since the generator last changed frequency, level or output.
// False (with `error`) when the record cannot be read.
bool AddStandRecord(const QString& path, CalPacing* pacing, QString* error);

// The figures, one per line.
QString PacingText(const CalPacing& p);

}  // namespace zuva
