#pragma once

// The field probe as the runs drive it: its latest readings and the total
// poll. The probe driver implements it; tests and the headless runs give
// their own.

#include "instruments/dataep600.h"

namespace zuva {

class IProbeControl {
public:
    virtual ~IProbeControl() = default;
    virtual CDataEP600& Data() = 0;
    virtual bool PortOpen() = 0;
    // Connects the probe (if it is not) with this poll period.
    virtual void ConnectProbe(int periodMs) = 0;
    // Starts the total poll; a poll that runs is left running.
    virtual void StartTotalPolling(int periodMs) = 0;
    virtual void StopTotalPolling() = 0;
    // Stops the operator's own repeated query ("Auto send").
    virtual void StopManualPolling() = 0;
};

}  // namespace zuva
