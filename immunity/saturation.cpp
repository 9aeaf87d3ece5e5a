/*
 * Holds the saturation check's table arithmetic. The run calls StoreSaturationReading and, with a
 * power meter, StoreSaturationPower twice per row: pass 1 at the calibrated level, then the lower
 * pass. The second call derives the drop and the mark from what the first stored, so both must
 * come in that order on the same row. SaturationLevelDrop and SaturationBandFor give the step and
 * the band both functions judge against.
 */
#include "saturation.h"

#include <cmath>

namespace zuva {

QList<FieldDef> SaturationTableFields() {
    // Eleven fields; the last three hold the forward power of both passes and its drop, written
    // only by StoreSaturationPower.
    return {{QStringLiteral("frequency"), FieldType::Double},
            {QStringLiteral("level"), FieldType::Integer},
            {QStringLiteral("FieldCalc"), FieldType::Double},
            {QStringLiteral("FieldTest"), FieldType::Double},
            {QStringLiteral("Saturation"), FieldType::Double},
            {QStringLiteral("ToleransMin"), FieldType::Double},
            {QStringLiteral("ToleransMax"), FieldType::Double},
            {QStringLiteral("IS_SEL"), FieldType::Integer},
            {QStringLiteral("FwdCalc"), FieldType::Double},
            {QStringLiteral("FwdTest"), FieldType::Double},
            {QStringLiteral("FwdDrop"), FieldType::Double}};
}

float SaturationDb(float fieldCalc, float fieldTest) {
    // Worked in double and narrowed at the end: fields of 10 and 5 give 20 log10(2) = 6.02 dB. A
    // zero `fieldTest` gives +inf, a zero `fieldCalc` -inf, both zero NaN.
    return static_cast<float>(20.0 * std::log10(double(fieldCalc) / double(fieldTest)));
}

// At 70/255 dB a level, 5.1 / 0.2745 is 18.58, floored to 18 levels.
int SaturationLevelDrop(double dbPerLevel) {
    // A hair of slack so that 5.1 / 0.255 is 20 whatever the rounding.
    return int(std::floor(kSaturationStepDb / dbPerLevel + 1e-9));
}

SaturationBand SaturationBandFor(double driveDropDb) {
    // For a 4.94 dB drive drop the band is [2.94, 4.94] dB; a row clamped at level 0 gets a
    // smaller drop and a lower band.
    SaturationBand b;
    b.driveDb = driveDropDb;
    b.low = driveDropDb - kSaturationShortfallDb;
    b.high = driveDropDb;
    return b;
}

int SaturationMark(float db, const SaturationBand& band, int current) {
    // In single precision as the ratio is kept: 3.0 stays in the band at 5.0.
    if (db < float(band.low)) return 2;
    if (db > float(band.high)) return 1;
    // Inside the band the mark is left as it was.
    return current;
}

void CopyFromManualTable(CDataSet& saturation, const CDataSet& manual,
                         const std::function<void(int)>& progress) {
    // Controls stay disabled while the table is emptied and refilled, and are enabled again once
    // the cursor is back on the first record.
    saturation.DisableControls();
    saturation.EmptyTable();
    for (int r = 0; r < manual.RecordCount(); ++r) {
        // The callback gets the 1-based count of the row about to be copied.
        if (progress) progress(r + 1);
        saturation.Append();
        saturation.SetFieldValue(QStringLiteral("frequency"),
                                 manual.Value(r, QStringLiteral("frequency")));
        saturation.SetFieldValue(QStringLiteral("level"), manual.Value(r, QStringLiteral("level")));
        saturation.SetFieldValue(QStringLiteral("IS_SEL"), 0);
        saturation.Post();
    }
    saturation.First();
    saturation.EnableControls();
}

int StoreSaturationReading(CDataSet& t, int row, int pass, float total, double driveDropDb) {
    // A row outside the table stores nothing and keeps the pass.
    if (row < 0 || row >= t.RecordCount()) return pass;
    // Pass 1 only keeps the calibrated reading and moves on to the lower pass (0).
    if (pass == 1) {
        t.SetValue(row, t.FieldIndex(QStringLiteral("FieldCalc")), double(total));
        return 0;
    }
    t.SetValue(row, t.FieldIndex(QStringLiteral("FieldTest")), double(total));
    // Read back from the table, so the pass-1 call must have stored it for this same row.
    const float calc = t.Value(row, QStringLiteral("FieldCalc")).toFloat();
    float db = SaturationDb(calc, total);
    // No field at the calibrated level (-inf, or no field at all): the
    // amplifier gives nothing, which is no pass. No field at the lower level
    // only gives +inf, above the band.
    if (std::isnan(db) || db < kSaturationFloorDb) db = kSaturationFloorDb;
    // A zero field at the lower level becomes 99 dB, above any band, so it marks 1.
    if (db > kSaturationCeilingDb) db = kSaturationCeilingDb;
    const SaturationBand band = SaturationBandFor(driveDropDb);
    t.SetValue(row, t.FieldIndex(QStringLiteral("Saturation")), double(db));
    t.SetValue(row, t.FieldIndex(QStringLiteral("IS_SEL")),
               SaturationMark(db, band, t.Value(row, QStringLiteral("IS_SEL")).toInt()));
    // The lines drawn are the band judged.
    t.SetValue(row, t.FieldIndex(QStringLiteral("ToleransMax")), band.high);
    t.SetValue(row, t.FieldIndex(QStringLiteral("ToleransMin")), band.low);
    // The next reading starts the following row at its calibrated level.
    return 1;
}

void StoreSaturationPower(CDataSet& t, int row, int pass, double forwardDbm, double driveDropDb) {
    if (row < 0 || row >= t.RecordCount()) return;
    if (pass == 1) {
        t.SetValue(row, t.FieldIndex(QStringLiteral("FwdCalc")), forwardDbm);
        return;
    }
    t.SetValue(row, t.FieldIndex(QStringLiteral("FwdTest")), forwardDbm);
    // Positive when the power fell: 30 dBm then 25.5 dBm gives 4.5 dB.
    const double drop = t.Value(row, QStringLiteral("FwdCalc")).toDouble() - forwardDbm;
    t.SetValue(row, t.FieldIndex(QStringLiteral("FwdDrop")), drop);
    // The forward power's drop is the verdict: the field's stays beside it.
    const SaturationBand band = SaturationBandFor(driveDropDb);
    // Unlike SaturationMark this always overwrites the mark and allows 0.5 dB above the band: at a
    // 4.94 dB drive drop, 2.5 dB gives 2, 4.0 gives 0, 5.6 gives 1.
    t.SetValue(row, t.FieldIndex(QStringLiteral("IS_SEL")),
               drop < band.low          ? 2
               : drop > band.high + 0.5 ? 1
                                        : 0);
}

}  // namespace zuva
