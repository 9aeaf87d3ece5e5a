#pragma once

#include <QString>

// Walks every page of the running program and saves a PNG of each into dir
// (main.png, diagram.png, probe.png, ...). Returns false when a file could
// not be written.
bool TakeScreenshots(const QString& dir);
