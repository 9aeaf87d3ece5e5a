/*
 * Keeps the stand's register of test equipment in a JSON file and answers which items are on the
 * stand and which are past due. EquipmentItem converts to and from JSON with dates as
 * year-month-day text, and Words renders one item as a Russian line for display. Load replaces the
 * whole list from the file and Save writes the whole list back. Both use the path from
 * DefaultPath, which SetPath overrides for every register at once.
 */
#include "equipment.h"

#include "platform/errortext.h"
#include "platform/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace zuva {

namespace {
// Empty means the default location beside the journal directory.
QString g_path;
const char* const kDateFormat = "yyyy-MM-dd";
}  // namespace

QStringList EquipmentKinds() {
    return {QStringLiteral("генератор"),
            QStringLiteral("усилитель"),
            QStringLiteral("антенна"),
            QStringLiteral("датчик поля"),
            QStringLiteral("измеритель мощности"),
            QStringLiteral("направленный ответвитель"),
            QStringLiteral("кабель"),
            QStringLiteral("прочее")};
}

// An invalid date is written as an empty string, which FromJson reads back as an invalid date.
QJsonObject EquipmentItem::ToJson() const {
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("model"), model},
            {QStringLiteral("serial"), serial},
            {QStringLiteral("calibrated"), calibrated.toString(QLatin1String(kDateFormat))},
            {QStringLiteral("due"), due.toString(QLatin1String(kDateFormat))},
            {QStringLiteral("on_stand"), onStand}};
}

// Missing fields come back empty, invalid or false; texts are cut to 80, 200 and 100 characters.
EquipmentItem EquipmentItem::FromJson(const QJsonObject& o) {
    EquipmentItem i;
    i.kind = o.value(QStringLiteral("kind")).toString().left(80);
    i.model = o.value(QStringLiteral("model")).toString().left(200);
    i.serial = o.value(QStringLiteral("serial")).toString().left(100);
    i.calibrated = QDate::fromString(o.value(QStringLiteral("calibrated")).toString(),
                                     QLatin1String(kDateFormat));
    i.due =
        QDate::fromString(o.value(QStringLiteral("due")).toString(), QLatin1String(kDateFormat));
    i.onStand = o.value(QStringLiteral("on_stand")).toBool();
    return i;
}

// With no model, serial or dates, a cable reads "кабель, № не указан, срок поверки не указан".
QString EquipmentItem::Words() const {
    QString s = kind;
    if (!model.isEmpty()) s += QLatin1Char(' ') + model;
    s += serial.isEmpty() ? QStringLiteral(", № не указан") : QStringLiteral(", № ") + serial;
    if (calibrated.isValid())
        s += QStringLiteral(", поверен %1").arg(calibrated.toString(QStringLiteral("dd.MM.yyyy")));
    s +=
        due.isValid()
            ? QStringLiteral(", действителен до %1").arg(due.toString(QStringLiteral("dd.MM.yyyy")))
            : QStringLiteral(", срок поверки не указан");
    return s;
}

QString CEquipmentRegister::DefaultPath() {
    if (!g_path.isEmpty()) return g_path;
    // The directory containing the journal directory: /data/journal, with no trailing slash, gives
    // /data/equipment.json.
    return QFileInfo(JournalDir()).absolutePath() + QStringLiteral("/equipment.json");
}

void CEquipmentRegister::SetPath(const QString& path) {
    g_path = path;
}

bool CEquipmentRegister::Load(QString* error) {
    // Cleared first, so any failure leaves the register empty; a missing file is a success with no
    // items.
    items.clear();
    QFile f(DefaultPath());
    if (!f.exists()) return true;
    // Files over 4 MiB are refused before reading.
    if (f.size() > 4 * 1024 * 1024) {
        if (error) *error = QStringLiteral("файл реестра оборудования слишком велик");
        return false;
    }
    // Cleared so FileErrorText sees only the errno left by this open.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = FileErrorText(f, errno);
        return false;
    }
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error) *error = QStringLiteral("файл реестра оборудования повреждён");
        return false;
    }
    // A missing or non-array "instruments" yields no items, and entries that are not objects are
    // skipped.
    for (const QJsonValue& v : doc.object().value(QStringLiteral("instruments")).toArray())
        if (v.isObject()) items.append(EquipmentItem::FromJson(v.toObject()));
    return true;
}

bool CEquipmentRegister::Save(QString* error) const {
    const QString path = DefaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray list;
    for (const EquipmentItem& i : items) list.append(i.ToJson());
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("zuva"), QStringLiteral("equipment-register")},
                                  {QStringLiteral("version"), 1},
                                  {QStringLiteral("instruments"), list}})
            .toJson(QJsonDocument::Indented);
    return SaveWholeFile(path, bytes, error);
}

QList<EquipmentItem> CEquipmentRegister::OnStand() const {
    QList<EquipmentItem> out;
    for (const EquipmentItem& i : items)
        if (i.onStand) out.append(i);
    return out;
}

// Only items on the stand are checked.
QList<EquipmentItem> CEquipmentRegister::PastDue(const QDate& today) const {
    QList<EquipmentItem> out;
    for (const EquipmentItem& i : OnStand())
        if (i.PastDue(today)) out.append(i);
    return out;
}

QJsonArray CEquipmentRegister::OnStandJson() const {
    QJsonArray a;
    for (const EquipmentItem& i : OnStand()) a.append(i.ToJson());
    return a;
}

}  // namespace zuva
