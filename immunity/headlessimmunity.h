#pragma once

// The immunity test and the saturation check with no window, on the
// simulated stand and in machine time: the same engines the pages drive, an
// operator that answers in code (a silent probe stops the run), and the
// timers played by CMachineTimers.

#include "immunity/immunityrun.h"
#include "immunity/runjournals.h"
#include "instruments/simstand.h"
#include "platform/runoperator.h"

#include <functional>

class CFileData;

namespace zuva {

struct HeadlessImmunityResult {
    RunEnd end = RunEnd::None;
    qint64 machineMs = 0;
    int probeReadings = 0;
    QString error;     // why the run did not start or did not complete
    QStringList told;  // what the operator was told
    QString journal;   // the run's journal (when a folder was given)
};

using TestRowSink = std::function<void(int row, double mhz, int level, int att, qint64 onMs)>;
// With `journalDir` the run writes its journal there (stating `eut`); with
// `powerMeter` the stand's meter records forward power at every row (and
// levels it when the settings ask to).
HeadlessImmunityResult RunHeadlessTest(CSimStand& stand, CDataSet& table,
                                       const ImmunitySettings& settings, const TestRowSink& onRow,
                                       const QString& journalDir = {}, const EutDetails& eut = {},
                                       bool powerMeter = false);

using SaturationRowSink = std::function<void(int row)>;
// With `powerMeter` the stand's meter reads forward power at both levels and
// the rows are judged on its drop.
HeadlessImmunityResult RunHeadlessSaturation(CSimStand& stand, CDataSet& table, int measureMs,
                                             const SaturationRowSink& onRow,
                                             const QString& journalDir = {},
                                             const QString& polarization = {},
                                             bool powerMeter = false);

// Fills a test table (frequency, level, IS_SEL) from a calibration file;
// false with the reason when the file cannot be read whole.
bool LoadTestTable(const QString& path, CDataSet& table, QString* error);
// Reads a calibration file for a headless run: false, with the rows named,
// when any row cannot be played as written (or the file is not whole).
bool LoadPlayableFile(const QString& path, CFileData* file, QString* error);

}  // namespace zuva
