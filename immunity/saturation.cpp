#include "saturation.h"

#include <cmath>

namespace zuva {

QList<FieldDef> SaturationTableFields() {
    return {{QStringLiteral("frequency"), FieldType::Double},
            {QStringLiteral("level"), FieldType::Integer},
            {QStringLiteral("FieldCalc"), FieldType::Double},
            {QStringLiteral("FieldTest"), FieldType::Double},
            {QStringLiteral("Saturation"), FieldType::Double},
            {QStringLiteral("ToleransMin"), FieldType::Double},
            {QStringLiteral("ToleransMax"), FieldType::Double},
            {QStringLiteral("IS_SEL"), FieldType::Integer}};
}

float SaturationDb(float fieldCalc, float fieldTest) {
    return static_cast<float>(20.0 * std::log10(double(fieldCalc) / double(fieldTest)));
}

int SaturationMark(float db, int current) {
    if (db < kSaturationLow) return 2;
    if (db > kSaturationHigh) return 1;
    return current;
}

void CopyFromManualTable(CDataSet& saturation, const CDataSet& manual,
                         const std::function<void(int)>& progress) {
    saturation.DisableControls();
    saturation.EmptyTable();
    for (int r = 0; r < manual.RecordCount(); ++r) {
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

int StoreSaturationReading(CDataSet& t, int row, int pass, float total) {
    if (row < 0 || row >= t.RecordCount()) return pass;
    if (pass == 1) {
        t.SetValue(row, t.FieldIndex(QStringLiteral("FieldCalc")), double(total));
        return 0;
    }
    t.SetValue(row, t.FieldIndex(QStringLiteral("FieldTest")), double(total));
    const float calc = t.Value(row, QStringLiteral("FieldCalc")).toFloat();
    float db = SaturationDb(calc, total);
    // No field at the calibrated level (-inf, or no field at all): the
    // amplifier gives nothing, which is no pass. No field at the lower level
    // only gives +inf, above the band.
    if (std::isnan(db) || db < kSaturationFloorDb) db = kSaturationFloorDb;
    if (db > kSaturationCeilingDb) db = kSaturationCeilingDb;
    t.SetValue(row, t.FieldIndex(QStringLiteral("Saturation")), double(db));
    t.SetValue(row, t.FieldIndex(QStringLiteral("IS_SEL")),
               SaturationMark(db, t.Value(row, QStringLiteral("IS_SEL")).toInt()));
    t.SetValue(row, t.FieldIndex(QStringLiteral("ToleransMax")), kToleranceMax);
    t.SetValue(row, t.FieldIndex(QStringLiteral("ToleransMin")), kToleranceMin);
    return 1;
}

}  // namespace zuva
