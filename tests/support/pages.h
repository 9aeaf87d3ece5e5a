#pragma once

// Page objects: the tests drive the pages through these, as an operator
// would (sections, switches, buttons, the settings a page shows), and only
// these files name a page's widgets.

#include "calibration/autocalrun.h"
#include "tables/dataset.h"

#include <QPoint>
#include <QString>

class QWindow;

namespace pages {

// The side bar.
void ShowAutoCal();
void ShowGenerator();
void ShowProbe();
void ShowTest();
void ShowSaturation();

// Both instruments switched on by their pages' switches.
void SwitchInstrumentsOn();

// "Автоматическая калибровка поля (F5)".
struct AutoCal {
    // What the page's controls hold, as a run reads them.
    static zuva::RunSettings Shown();
    // Sets the controls.
    static void Set(const zuva::RunSettings& settings);
    // How many point columns the table shows.
    static int PointColumnsShown();
    static zuva::CDataSet& Table();
    static void Start();
    // "Остановить" / "Продолжить".
    static void PauseOrContinue();
    static QString PauseCaption();
    static bool Running();
    // Runs the page's timers by hand in machine time (the probe's poll and
    // the run's tick) until the run stops wanting ticks.
    static void Drive(int maxTicks = 20000);
    // Where "Старт" / "Стоп" are for a real click: the top-level window and
    // the button's centre in it.
    static QWindow* StopButtonAt(QPoint* inWindow);
};

// "Усилитель": the amplifier's stop points.
struct Amplifier {
    // Arms the first stop point at this frequency (a halt, not a timed pause).
    static void ArmStopPoint(double mhz);
};

}  // namespace pages
