#pragma once

// The forward power of a calibration file, kept beside it. A .zvs made on a
// stand with a power meter gets a companion "<name>.power.csv" that holds,
// for the file's rows that have it, the forward (and reflected) power at the
// coupler that gave the calibrated field at the row's level:
//
//   # ZUVA forward power 1
//   # zvs: chamber1.zvs
//   # zvs-sha256: 5f2c...
//   # field, V/m: 10
//   row;MHz;level;forward, dBm;reflected, dBm
//   1;80;134;35.1200;21.0031
//
// The .zvs itself stays exactly as a meter-less stand writes it, so every
// reader of the format reads it as before. The companion names the bytes of
// the .zvs it belongs to: a .zvs changed since (saved again, edited) makes
// the companion stale, and a stale or damaged one is refused with the reason,
// never half used.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <limits>

namespace zuva {

struct PowerRow {
    int row = 0;  // the .zvs row, 0-based
    double mhz = 0;
    int level = 0;
    double forwardDbm = 0;
    double reflectedDbm = std::numeric_limits<double>::quiet_NaN();
};

struct PowerFile {
    double fieldVm = 0;  // the field the calibration's levels give
    QList<PowerRow> rows;
};

// "<dir>/<name>.power.csv" for "<dir>/<name>.zvs".
QString PowerFilePath(const QString& zvsPath);

// Writes the companion of the .zvs whose bytes are `zvsBytes` (all of it or
// nothing); false with `error`. With no rows, removes a companion left from
// an earlier file of that name (it would be stale) and writes nothing.
bool SavePowerFile(const QString& zvsPath, const QByteArray& zvsBytes, const PowerFile& power,
                   QString* error);

enum class PowerFileState { None, Loaded, Refused };
// Reads the companion of the .zvs whose bytes are `zvsBytes`: None when
// there is none, Refused with `error` when it is damaged or belongs to other
// bytes (then `out` is left empty).
PowerFileState LoadPowerFile(const QString& zvsPath, const QByteArray& zvsBytes, PowerFile* out,
                             QString* error);
// The same, reading the .zvs's bytes from its file.
PowerFileState LoadPowerFileFor(const QString& zvsPath, PowerFile* out, QString* error);

}  // namespace zuva
