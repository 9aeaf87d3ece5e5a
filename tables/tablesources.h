#pragma once

// How one page's table reaches another: the saturation check loads the
// manual table, the manual table imports the automatic one. The page that
// owns a table implements its source; the main window hands it over.

#include "tables/dataset.h"

namespace zuva {

struct ManualTableView {
    double defLevel = 0;  // V/m
    double startMHz = 0;
    double endMHz = 0;
    CDataSet* table = nullptr;
};

class IManualTableSource {
public:
    virtual ~IManualTableSource() = default;
    virtual ManualTableView ManualTable() = 0;
};

struct AutoTableView {
    bool running = false;  // a calibration is under way: nothing to take yet
    double startMHz = 0;
    double endMHz = 0;
    bool inPercent = false;
    double step = 0;
    double limit = 0;  // V/m
    CDataSet* table = nullptr;
};

class IAutoTableSource {
public:
    virtual ~IAutoTableSource() = default;
    virtual AutoTableView AutoTable() = 0;
};

}  // namespace zuva
