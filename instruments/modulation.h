#pragma once

#include <QStringList>

namespace zuva {

// The twelve entries of every modulation list, index 0 "Выкл" (off).
QStringList ModulationNames();
constexpr int kModulationCount = 12;

}  // namespace zuva
