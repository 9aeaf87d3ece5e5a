#pragma once

#include <QString>

namespace zuva {
class CSimStand;
}

// Walks every page of the running program and saves a PNG of each into dir
// (main.png, diagram.png, probe.png, ...). Returns false when a file could
// not be written. On the simulated stand (`stand` given) the instruments are
// first given something to show (the generator on, the probe read), and the
// automatic calibration page is shown during and after a real run.
bool TakeScreenshots(const QString& dir, zuva::CSimStand* stand);
