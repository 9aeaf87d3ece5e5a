// libFuzzer target: the run journal reader and the calibration table rebuilt
// from it, on arbitrary bytes. Nothing may crash; a journal never yields more
// records than it has lines, nor a table more readings than it has records.
#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "platform/journal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    zuva::Journal j;
    QString error;
    if (!zuva::ParseJournal(bytes, &j, &error)) {
        if (error.isEmpty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (j.records.size() + j.damagedLines > bytes.count('\n') + 1) std::abort();
    zuva::CDataSet table(zuva::AutoTableFields());
    zuva::RebuiltCalibration r;
    if (zuva::RebuildCalibration(j, table, &r, &error)) {
        if (r.readings > j.records.size()) std::abort();
        if (table.RecordCount() < 1) std::abort();
        if (r.point < 1 || r.point > r.settings.points + 1) std::abort();
        if (r.row < 0 || r.row >= table.RecordCount()) std::abort();
    }
    return 0;
}
