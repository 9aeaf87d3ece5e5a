/*
 * Reads correction tables from CSV text and evaluates them. Load checks the file and hands its
 * bytes to Parse, which validates every line and replaces the rows only when the whole text
 * passes. At interpolates the stored rows in log frequency, and CorrectedDbm adds every table's
 * value to a meter reading.
 */
#include "corrections.h"

#include "platform/errortext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <limits>

namespace zuva {

namespace {
// Larger files are refused before being read into memory.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
}  // namespace

bool CCorrectionTable::Load(const QString& path, QString* error) {
    QFile f(path);
    const QFileInfo info(path);
    // A directory is refused with its own words; a missing path falls through to the open error.
    if (info.exists() && !info.isFile()) {
        if (error) *error = QStringLiteral("%1: не файл").arg(path);
        return false;
    }
    // Cleared so FileErrorText gets the error of this open, not an older one.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        const int err = errno;
        if (error) *error = QStringLiteral("%1: %2").arg(path, FileErrorText(f, err));
        return false;
    }
    if (f.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1: слишком большой файл для таблицы поправок").arg(path);
        return false;
    }
    QString why;
    if (!Parse(f.readAll(), &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    // Set only after a successful parse, so a failed load keeps the previous rows and name.
    name_ = QFileInfo(path).fileName();
    return true;
}

bool CCorrectionTable::Parse(const QByteArray& text, QString* error) {
    QList<Row> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // trimmed() also drops a CR; error line numbers count from 1, empty lines included.
        QByteArray line = lines[i].trimmed();
        if (i == 0 && line.startsWith("\xEF\xBB\xBF")) line = line.mid(3);  // a BOM
        if (line.isEmpty()) continue;
        const bool semicolon = line.contains(';');
        // With ';' a decimal comma is taken: "100;-20,5" is 100 MHz, -20.5 dB. Without ';',
        // "100,-20,5" has three cells and is refused.
        QList<QByteArray> cells = line.split(semicolon ? ';' : ',');
        bool okF = false, okD = false;
        double mhz = 0, db = 0;
        if (cells.size() == 2) {
            if (semicolon) {
                cells[0].replace(',', '.');
                cells[1].replace(',', '.');
            }
            mhz = cells[0].trimmed().toDouble(&okF);
            db = cells[1].trimmed().toDouble(&okD);
        }
        if (!okF || !okD) {
            if (rows.isEmpty() && i == 0) continue;  // the heading
            if (error)
                *error = QStringLiteral("строка %1: нужны частота, МГц, и поправка, дБ").arg(i + 1);
            return false;
        }
        if (!std::isfinite(mhz) || !std::isfinite(db) || mhz <= 0 || std::abs(db) > 100) {
            if (error) *error = QStringLiteral("строка %1: значение вне допустимого").arg(i + 1);
            return false;
        }
        // Strictly rising, so a repeated frequency is refused and At never divides by a zero span.
        if (!rows.isEmpty() && mhz <= rows.last().mhz) {
            if (error) *error = QStringLiteral("строка %1: частоты должны возрастать").arg(i + 1);
            return false;
        }
        rows.append({mhz, db});
    }
    if (rows.size() < 2) {
        if (error) *error = QStringLiteral("в таблице поправок меньше двух строк");
        return false;
    }
    rows_ = rows;
    return true;
}

QString CCorrectionTable::CoverageProblem(double startMHz, double endMHz) const {
    if (rows_.isEmpty()) return QStringLiteral("таблица поправок не загружена");
    // Both ends inclusive.
    if (startMHz >= FirstMHz() && endMHz <= LastMHz()) return {};
    return QStringLiteral("таблица поправок %1 охватывает %2–%3 МГц, а прогону нужно %4–%5 МГц")
        .arg(name_)
        .arg(FirstMHz(), 0, 'g', 10)
        .arg(LastMHz(), 0, 'g', 10)
        .arg(startMHz, 0, 'g', 10)
        .arg(endMHz, 0, 'g', 10);
}

double CCorrectionTable::At(double mhz) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (rows_.isEmpty() || !(mhz >= FirstMHz() && mhz <= LastMHz())) return nan;
    for (int i = 1; i < rows_.size(); ++i) {
        if (mhz > rows_[i].mhz) continue;
        const Row& a = rows_[i - 1];
        const Row& b = rows_[i];
        // The first row at or above `mhz` closes the segment: between 10 MHz at 0 dB and 1000 MHz
        // at -4 dB, 100 MHz gives t = 0.5, -2 dB.
        const double t = std::log10(mhz / a.mhz) / std::log10(b.mhz / a.mhz);
        return a.db + t * (b.db - a.db);
    }
    return rows_.last().db;
}

double CorrectedDbm(double meterDbm, const QList<const CCorrectionTable*>& tables, double mhz) {
    double dbm = meterDbm;
    // A NaN from any table makes the sum NaN; an empty list returns the reading unchanged.
    for (const CCorrectionTable* t : tables) dbm += t->At(mhz);
    return dbm;
}

}  // namespace zuva
