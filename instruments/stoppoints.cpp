/*
 * Because a fired point is disarmed, each point fires once; a point at 1.5 MHz fires from 1500 kHz
 * upward.
 */
#include "stoppoints.h"

namespace zuva {

int FireStopPoint(QList<StopPoint>& points, bool pause, int frequencyKHz) {
    for (StopPoint& p : points) {
        if (p.armed && p.frequencyMHz * 1000 <= frequencyKHz) {
            p.armed = false;
            return pause ? 2 : 1;
        }
    }
    return 0;
}

}  // namespace zuva
