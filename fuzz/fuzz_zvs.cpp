// libFuzzer target: the calibration file loader on arbitrary bytes, and the
// saved form of whatever it read must load back to the same rows.
#include "tables/cfiledata.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFileData f;
    const bool complete = f.Parse(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (f.Rows.size() > qsizetype(size)) std::abort();  // never more rows than lines
    if (complete) {
        CFileData back;
        back.Parse(f.Serialize());
        if (back.Rows.size() != f.Rows.size()) std::abort();
    }
    return 0;
}
