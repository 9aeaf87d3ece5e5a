#pragma once

#include <QString>

// Walks every page of the running program and saves a PNG of each into dir
// (main.png, diagram.png, probe.png, ...). Returns false when a file could
// not be written. On the simulated stand (`demo`) the instruments are first
// given something to show: the generator on, the probe read once.
bool TakeScreenshots(const QString& dir, bool demo);
