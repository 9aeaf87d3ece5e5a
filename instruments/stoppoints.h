#pragma once

#include <QList>

namespace zuva {

// What the automatic calibration asks of the amplifier page at every tuning.
class IStopPoints {
public:
    virtual ~IStopPoints() = default;
    // 0: go on; 1: stop with a message; 2: pause for GetPauseSeconds().
    virtual int CheckStopPoint(int frequencyKHz) = 0;
    virtual int GetPauseSeconds() = 0;
};

struct StopPoint {
    double frequencyMHz = 0;
    bool armed = false;
};

// Looks at the points in order; the first armed one whose frequency (MHz x
// 1000) is at most the given frequency fires: it is disarmed and the result is
// 2 when a fired point pauses, 1 when it stops. 0 when none fires.
int FireStopPoint(QList<StopPoint>& points, bool pause, int frequencyKHz);

}  // namespace zuva
