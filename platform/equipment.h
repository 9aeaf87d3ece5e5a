#pragma once

// The lab's equipment register: every instrument of the stand with its
// identity and calibration status, and which of them stand on this stand
// now. It lives in one JSON file in the user's data folder beside the
// journals; every run journal records the instruments on the stand at its
// start, and every report lists them.

#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QString>

namespace zuva {

struct EquipmentItem {
    QString kind;  // "генератор", "усилитель", "антенна", "датчик поля", ...
    QString model;
    QString serial;
    QDate calibrated;  // the last calibration (verification)
    QDate due;         // when the next one is due
    bool onStand = false;

    // Past its due date on `today` (an instrument without a due date never is).
    bool PastDue(const QDate& today) const { return due.isValid() && due < today; }
    QJsonObject ToJson() const;
    static EquipmentItem FromJson(const QJsonObject& o);
    // "генератор VKG06, № 1234, поверен 01.02.2026, до 01.02.2027".
    QString Words() const;
};

// The kinds the register offers.
QStringList EquipmentKinds();

class CEquipmentRegister {
public:
    // The register file (<data folder>/zuva/equipment.json), or the one set
    // here (tests).
    static QString DefaultPath();
    static void SetPath(const QString& path);

    // Reads the register; false with the reason (a missing file is an empty
    // register, no error).
    bool Load(QString* error = nullptr);
    // Writes it whole or not at all; false with the reason.
    bool Save(QString* error = nullptr) const;

    QList<EquipmentItem> items;

    QList<EquipmentItem> OnStand() const;
    // Those on the stand past their due date on `today`.
    QList<EquipmentItem> PastDue(const QDate& today) const;
    // The stand's instruments as a journal header records them.
    QJsonArray OnStandJson() const;
};

}  // namespace zuva
