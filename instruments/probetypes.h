#pragma once

#include <QString>

namespace zuva {

// The probe types of the EP-600 series and their ranges (informational).
struct ProbeType {
    const char* name;
    double minFreqMHz;
    double maxFreqMHz;
    double minField;
    double maxField;
};

constexpr ProbeType kProbeTypes[] = {
    {"PMM EP-600", 0.1, 9250, 0.14, 140},  {"PMM EP-601", 0.01, 9250, 0.5, 500},
    {"PMM EP-602", 0.05, 9250, 1.5, 1500}, {"PMM EP-603", 0.3, 18000, 0.17, 170},
    {"PMM EP-604", 0.3, 26500, 0.4, 800},
};
constexpr int kProbeTypeCount = 5;

// A number in general format: no trailing zeros, "." as separator (0.1, 9250).
QString GeneralNumber(double v);

}  // namespace zuva
