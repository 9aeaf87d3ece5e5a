/*
 * Writes and reads the companion CSV that holds a calibration file's forward power. SavePowerFile
 * writes a magic line, the .zvs name, the SHA-256 hex of the .zvs bytes, the field, the column
 * header and one CRLF-ended line per row, through QSaveFile, so the file is replaced only on
 * commit. LoadPowerFile checks the same lines in the same positions and refuses on any mismatch,
 * leaving the output empty. The hash ties the companion to exact bytes, so callers must pass the
 * bytes as they are on disk.
 */
#include "powerfile.h"

#include "platform/errortext.h"
#include "tables/cfiledata.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace zuva {

namespace {
const QByteArray kMagic = "# ZUVA forward power 1";
const QByteArray kColumns = "row;MHz;level;forward, dBm;reflected, dBm";
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray Number(double v, int decimals) {
    return QByteArray::number(v, 'f', decimals);
}
}  // namespace

// The suffix is matched case-insensitively ("A.ZVS" gives "A.power.csv"); any other name keeps its
// suffix ("a.dat" gives "a.dat.power.csv").
QString PowerFilePath(const QString& zvsPath) {
    QString base = zvsPath;
    if (base.endsWith(QLatin1String(".zvs"), Qt::CaseInsensitive)) base.chop(4);
    return base + QStringLiteral(".power.csv");
}

bool SavePowerFile(const QString& zvsPath, const QByteArray& zvsBytes, const PowerFile& power,
                   QString* error) {
    const QString path = PowerFilePath(zvsPath);
    // With no rows, a missing companion counts as success; an existing one is removed.
    if (power.rows.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            if (error) *error = QStringLiteral("%1: прежний файл мощности не удалён").arg(path);
            return false;
        }
        return true;
    }
    QByteArray text;
    text += kMagic + "\r\n";
    text += "# zvs: " + QFileInfo(zvsPath).fileName().toUtf8() + "\r\n";
    text += "# zvs-sha256: " + Sha256(zvsBytes) + "\r\n";
    text += "# field, V/m: " + QByteArray::number(power.fieldVm, 'g', 10) + "\r\n";
    text += kColumns + "\r\n";
    for (const PowerRow& r : power.rows) {
        // Rows are written 1-based and powers with four decimals; a NaN reflected power leaves the
        // last column empty.
        text += QByteArray::number(r.row + 1) + ';' + CFileData::GeneralFormat(r.mhz) + ';' +
                QByteArray::number(r.level) + ';' + Number(r.forwardDbm, 4) + ';' +
                (std::isfinite(r.reflectedDbm) ? Number(r.reflectedDbm, 4) : QByteArray()) + "\r\n";
    }
    QSaveFile f(path);
    // errno is cleared so that the value taken after a failed open or write comes from this call.
    errno = 0;
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        const int err = errno;
        if (error) *error = QStringLiteral("%1: %2").arg(path, FileErrorText(f, err));
        // Discards the partial text, so an earlier companion stays as it was.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

PowerFileState LoadPowerFile(const QString& zvsPath, const QByteArray& zvsBytes, PowerFile* out,
                             QString* error) {
    *out = PowerFile{};
    const QString path = PowerFilePath(zvsPath);
    // None only when nothing exists at the path; anything present but unreadable is Refused.
    if (!QFileInfo::exists(path)) return PowerFileState::None;
    // Clears the output on every refusal, so rows read before a bad line are never returned.
    auto refuse = [&](const QString& why) {
        *out = PowerFile{};
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return PowerFileState::Refused;
    };
    QFile f(path);
    errno = 0;
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        const int err = errno;
        return refuse(FileErrorText(f, err));
    }
    if (f.size() > kMaxBytes) return refuse(QStringLiteral("слишком большой файл"));
    QList<QByteArray> lines = f.readAll().split('\n');
    // Trimming drops the CR of CRLF lines, so LF files are read as well; only trailing blank lines
    // are removed, and a blank line in the middle fails as a row.
    for (QByteArray& l : lines) l = l.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < 5 || lines[0] != kMagic)
        return refuse(QStringLiteral("не файл прямой мощности ZUVA"));
    // 14 is the length of the prefix; the .zvs name on the second line is not checked, only the
    // hash.
    if (!lines[2].startsWith("# zvs-sha256: ") || lines[2].mid(14) != Sha256(zvsBytes))
        return refuse(
            QStringLiteral("файл калибровки изменён после записи мощности; "
                           "мощность к нему не относится"));
    bool ok = false;
    if (!lines[3].startsWith("# field, V/m: ")) return refuse(QStringLiteral("нет поля, В/м"));
    out->fieldVm = lines[3].mid(14).toDouble(&ok);
    // The negated comparison also rejects NaN, as well as zero and negative fields.
    if (!ok || !(out->fieldVm > 0) || !std::isfinite(out->fieldVm))
        return refuse(QStringLiteral("неверное поле, В/м"));
    if (lines[4] != kColumns) return refuse(QStringLiteral("неверный заголовок столбцов"));
    int lastRow = -1;
    // Each line needs exactly five fields, strictly increasing row numbers and a forward power
    // from -200 to 100 dBm. Row numbers start at 1: "0;..." gives row -1, which is not above the
    // initial lastRow and is refused.
    for (int i = 5; i < lines.size(); ++i) {
        const QList<QByteArray> c = lines[i].split(';');
        PowerRow r;
        bool a = false, b = false, d = false, e = false;
        if (c.size() == 5) {
            r.row = c[0].toInt(&a) - 1;
            r.mhz = c[1].toDouble(&b);
            r.level = c[2].toInt(&d);
            r.forwardDbm = c[3].toDouble(&e);
            if (!c[4].isEmpty()) {
                bool g = false;
                r.reflectedDbm = c[4].toDouble(&g);
                if (!g || !std::isfinite(r.reflectedDbm)) e = false;
            }
        }
        if (!(a && b && d && e) || r.row <= lastRow || !std::isfinite(r.forwardDbm) ||
            r.forwardDbm < -200 || r.forwardDbm > 100)
            return refuse(QStringLiteral("строка %1 не прочитана").arg(i + 1));
        lastRow = r.row;
        out->rows.append(r);
    }
    return PowerFileState::Loaded;
}

PowerFileState LoadPowerFileFor(const QString& zvsPath, PowerFile* out, QString* error) {
    *out = PowerFile{};
    // Checks for the companion before reading the .zvs, so a missing companion costs no read; an
    // unreadable or oversized .zvs is Refused.
    if (!QFileInfo::exists(PowerFilePath(zvsPath))) return PowerFileState::None;
    QFile zvs(zvsPath);
    if (!zvs.open(QIODevice::ReadOnly) || zvs.size() > kMaxBytes) {
        if (error) *error = QStringLiteral("%1: файл калибровки не прочитан").arg(zvsPath);
        return PowerFileState::Refused;
    }
    return LoadPowerFile(zvsPath, zvs.readAll(), out, error);
}

}  // namespace zuva
