/*
 * Implements the widget-free operations on the manual calibration table: generating a frequency
 * list, importing from the automatic table, interpolating between marked rows, replacing equal
 * levels, and converting to and from a calibration file. Every operation goes through CDataSet by
 * the field names fixed below, and the bulk edits sit between DisableControls and EnableControls.
 * ToFileData writes only frequency, level and mark, so PowerOfTable and AttachPower carry the fwd,
 * ref and fwd_level columns across that conversion separately.
 */
#include "manualtable.h"

#include "calibration/acvclutils.h"

#include <cmath>
#include <limits>

namespace zuva {

namespace {
const QString kFreq = QStringLiteral("frequency");
const QString kLevel = QStringLiteral("level");
const QString kMark = QStringLiteral("IS_SEL");
const QString kFwd = QStringLiteral("fwd");
const QString kRef = QStringLiteral("ref");
const QString kFwdLevel = QStringLiteral("fwd_level");

// Sets the fields between Append and Post, so each row is committed whole; fwd, ref and fwd_level
// stay empty, which is how the other functions tell rows with measured power.
void appendRow(CDataSet& t, double frequency, const QVariant& level, int mark) {
    t.Append();
    t.SetFieldValue(kFreq, frequency);
    t.SetFieldValue(kLevel, level);
    t.SetFieldValue(kMark, mark);
    t.Post();
}
}  // namespace

// The order here is the order of the dataset's fields; the last three are filled only when power
// was measured.
QList<FieldDef> ManualTableFields() {
    return {{kFreq, FieldType::Double},  {kLevel, FieldType::Double},
            {kMark, FieldType::Integer}, {kFwd, FieldType::Double},
            {kRef, FieldType::Double},   {kFwdLevel, FieldType::Double}};
}

// Empties the table first, so generating again replaces the rows rather than adding to them.
void GenerateManualTable(CDataSet& table, double start, double end, double step, bool inPercent) {
    table.DisableControls();
    table.EmptyTable();
    for (double f : BuildManualGrid(start, end, step, inPercent))
        appendRow(table, f, 0, kMarkPlain);
    table.First();
    table.EnableControls();
}

// Stops at the first row whose "best" is invalid, so rows after it are not copied even if they
// have it. Example: best values 2, 0, (empty), 1 copy two rows with marks 1 and 0 and return 2.
int ImportFromAutoTable(CDataSet& manual, const CDataSet& automatic) {
    manual.DisableControls();
    manual.EmptyTable();
    int copied = 0;
    for (int r = 0; r < automatic.RecordCount(); ++r) {
        const QVariant best = automatic.Value(r, QStringLiteral("best"));
        if (!best.isValid()) break;
        appendRow(manual, automatic.Value(r, kFreq).toDouble(), automatic.Value(r, kLevel),
                  best.toInt() > 0 ? kMarkImported : kMarkPlain);
        // The forward power that gave the field at that level, when the
        // stand's meter measured it; it holds for that level only.
        const QVariant fwd = automatic.Value(r, kFwd);
        if (fwd.isValid()) {
            // The row appendRow just posted is the last one; fwd_level keeps the level the power
            // belongs to, so PowerOfTable can later drop it if the level is edited.
            const int row = manual.RecordCount() - 1;
            manual.SetValue(row, manual.FieldIndex(kFwd), fwd);
            manual.SetValue(row, manual.FieldIndex(kRef), automatic.Value(r, kRef));
            manual.SetValue(row, manual.FieldIndex(kFwdLevel), automatic.Value(r, kLevel));
        }
        ++copied;
    }
    manual.First();
    manual.EnableControls();
    return copied;
}

// Walks only as far as the shorter of the table and the file, and keeps a row only if it has both
// fwd and fwd_level. The level is compared in the file's whole-number form: fwd_level 134.4 gives
// 134 and matches a file level of 134, while a row edited to 140 is dropped.
PowerFile PowerOfTable(const CDataSet& table, const CFileData& file) {
    PowerFile out;
    out.fieldVm = file.GetDefLevel();
    for (int row = 0; row < table.RecordCount() && row < int(file.RowCount()); ++row) {
        const QVariant fwd = table.Value(row, kFwd);
        const QVariant at = table.Value(row, kFwdLevel);
        if (!fwd.isValid() || !at.isValid()) continue;
        // A level changed since it was measured has no measured power.
        if (FileInt(at.toDouble()) != file.Rows[row].Level) continue;
        PowerRow r;
        r.row = row;
        r.mhz = file.Rows[row].Frequency;
        r.level = file.Rows[row].Level;
        r.forwardDbm = fwd.toDouble();
        const QVariant ref = table.Value(row, kRef);
        if (ref.isValid()) r.reflectedDbm = ref.toDouble();
        out.rows.append(r);
    }
    return out;
}

// Rows outside the table are skipped; a NaN reflected power becomes an empty value, and fwd_level
// takes the file's whole-number level, so the next PowerOfTable matches it.
void AttachPower(CDataSet& table, const PowerFile& power) {
    for (const PowerRow& r : power.rows) {
        if (r.row < 0 || r.row >= table.RecordCount()) continue;
        table.SetValue(r.row, table.FieldIndex(kFwd), r.forwardDbm);
        table.SetValue(r.row, table.FieldIndex(kRef),
                       std::isfinite(r.reflectedDbm) ? QVariant(r.reflectedDbm) : QVariant());
        table.SetValue(r.row, table.FieldIndex(kFwdLevel), double(r.level));
    }
}

// Trace with marks 1,0,0,1 and levels 10,?,?,16: row 0 becomes the start, row 3 the end, the
// increment is (16-10)/3 = 2, so rows 1 and 2 get 12 and 14 with mark 0, and row 3 becomes the
// next start.
void InterpolateUnmarked(CDataSet& table) {
    table.DisableControls();
    const int level = table.FieldIndex(kLevel);
    const int mark = table.FieldIndex(kMark);
    int startRow = -1;
    float startLevel = 0;
    int endRow = -1;
    float endLevel = 0;
    const int n = table.RecordCount();
    for (int row = 0; row < n; ++row) {
        const bool marked = table.Value(row, mark).toInt() > 0;
        if (marked && startRow < 0) {
            startRow = row;
            startLevel = table.Value(row, level).toFloat();
            // Moves past the start row so it cannot also be taken as the end; a start on the last
            // row ends the walk.
            if (++row >= n) break;
        }
        if (table.Value(row, mark).toInt() > 0 && endRow < 0) {
            const QVariant v = table.Value(row, level);
            if (v.isValid()) {
                endRow = row;
                endLevel = v.toFloat();
            } else {
                // A marked row without a level is cleared and the search for an end anchor goes on
                // past it.
                table.SetValue(row, level, 0);
                table.SetValue(row, mark, kMarkPlain);
            }
        }
        if (startRow >= 0 && endRow >= startRow + 1) {
            const int span = endRow - startRow;
            const float increment = (endLevel - startLevel) / float(span);
            for (int k = 1, r = startRow + 1; r < endRow; ++k, ++r) {
                const float v = float(k) * increment + startLevel;
                // Rounds through two-decimal text so the stored level has two decimals.
                table.SetValue(r, level, FormatFixed(v, 2).toDouble());
                table.SetValue(r, mark, kMarkPlain);
            }
            startRow = endRow;
            startLevel = endLevel;
            endRow = -1;
            // The end anchor becomes the next start; the loop's increment then continues from the
            // row after it.
            row = startRow;  // the loop moves on to the row after the new start anchor
        }
    }
    table.EnableControls();
}

// Fifteen significant digits in 'g' form: 137 gives "137" and 137.5 gives "137.5";
// ReplaceEqualLevels compares the source text against this form.
QString LevelText(double level) {
    return QString::number(level, 'g', 15);
}

// Accepts a decimal comma ("12,5" becomes 12.5) and returns 0 before touching the table if the
// text does not parse; rows with an empty level never match.
int ReplaceEqualLevels(CDataSet& table, const QString& source, const QString& destination) {
    bool ok = false;
    QString d = destination.trimmed();
    d.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = d.toDouble(&ok);
    if (!ok) return 0;
    table.DisableControls();
    int changed = 0;
    const int level = table.FieldIndex(kLevel);
    for (int row = 0; row < table.RecordCount(); ++row) {
        const QVariant cur = table.Value(row, level);
        if (cur.isValid() && LevelText(cur.toDouble()) == source) {
            table.SetValue(row, level, v);
            table.SetValue(row, table.FieldIndex(kMark), kMarkPlain);
            ++changed;
        }
    }
    table.EnableControls();
    return changed;
}

// NaN gives 0; nearbyint rounds in the current rounding mode (half to even by default, 2.5 gives
// 2), and anything at or beyond the 32-bit bounds is held there, e.g. 3e9 gives 2147483647.
int32_t FileInt(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value);
    if (r <= kFileLevelMin) return std::numeric_limits<int32_t>::min();
    if (r >= kFileLevelMax) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

CFileData ToFileData(const CDataSet& table, const ManualHeader& h, const QString& path) {
    CFileData f;
    f.SetFileName(path);
    f.SetStartFreq(static_cast<float>(h.start));
    f.SetEndFreq(static_cast<float>(h.end));
    f.SetTypeStep(h.inPercent);
    // The default level is truncated toward zero before the conversion: 10.9 is stored as 10.
    f.SetDefLevel(FileInt(std::trunc(h.defLevel)));
    f.SetStep(static_cast<float>(h.step));
    f.SetNote(h.note);
    for (int r = 0; r < table.RecordCount(); ++r) {
        ZUVS_DATA row;
        row.Frequency = static_cast<float>(table.Value(r, kFreq).toDouble());
        row.Level = FileInt(table.Value(r, kLevel).toDouble());
        row.IsSel = FileInt(table.Value(r, kMark).toDouble());
        f.AddRow(row);
    }
    return f;
}

// Loads only frequency, level and mark; the power columns come afterwards through AttachPower.
void FromFileData(CDataSet& table, const CFileData& file) {
    table.DisableControls();
    table.EmptyTable();
    for (int i = 0; i < int(file.RowCount()); ++i)
        appendRow(table, double(file.GetFrequency(i)), double(file.GetLevel(i)), file.GetIsSel(i));
    table.First();
    table.EnableControls();
}

}  // namespace zuva
