#pragma once

// The field probe as the runs drive it: its latest readings and the total
// poll. The probe driver implements it; tests and the headless runs give
// their own.

#include "instruments/dataep600.h"

#include <functional>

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
    // Starts the total poll afresh: its first query goes out a whole period
    // (and kFirstQueryMarginMs) from now, then one every period. A run calls
    // it once a generator change has taken effect, so that the probe has
    // measured the new field for its whole measuring time when it is asked.
    virtual void RestartTotalPolling(int periodMs) = 0;
    virtual void StopTotalPolling() = 0;
    // Called once a field reading (total or axes) has been decoded into
    // Data(); an empty handler removes it. At most one: the run that reads
    // the probe.
    virtual void SetReadingHandler(std::function<void()> handler) = 0;
    // The first query after a restart waits this much beyond the period:
    // the change and the query travel by different lines.
    static constexpr int kFirstQueryMarginMs = 2;
    // Stops the operator's own repeated query ("Auto send").
    virtual void StopManualPolling() = 0;
};

}  // namespace zuva
