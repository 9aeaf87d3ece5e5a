#pragma once

// A whole automatic calibration with no window, on the simulated stand: the
// probe moves to each point the run asks for, an unattended operator
// confirms, goes on at the power limit and stops on a silent probe, and time
// is machine time unless real time is asked for.

#include "calibration/autocalrun.h"
#include "instruments/simstand.h"

namespace zuva {

struct HeadlessOptions {
    RunSettings settings;
    bool realtime = false;
    qint64 maxTicks = 20'000'000;  // timer steps: a run that would not end is cut off
    QString journalDir;            // where the run's journal goes (none when empty)
    QString polarization;          // the antenna's, for the journal
    bool powerMeter = false;       // the stand's meter on its coupler records every reading
};

struct HeadlessResult {
    bool completed = false;  // evaluated at the end
    QList<int> readingsPerPoint;
    QList<int> stepsPerPoint;
    RegulationStats regulation;
    qint64 machineMs = 0;
    int probeQueries = 0;  // queries the probe was sent
    QString error;
    QString journal;  // the journal written
};

HeadlessResult RunHeadlessCalibration(CSimStand& stand, CDataSet& table,
                                      const HeadlessOptions& options);

// The table as CSV: frequency,const,Point1..PointN,level,best (and, with
// the meter's readings, Fwd1,Ref1..FwdN,RefN,fwd,ref).
QByteArray AutoTableCsv(const CDataSet& table, int points);

}  // namespace zuva
