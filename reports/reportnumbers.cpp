// The register of issued report numbers and the lab's stored details.

#include "report.h"

#include "platform/errortext.h"
#include "platform/platform.h"
#include "platform/propstorage.h"
#include "platform/ulogclass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>

namespace zuva {

// The order of this list is what LabDetails::standard and the stored cbStandard ItemIndex count
// in. Entries may be appended, but reordering them changes the standard each stored setting names.
QStringList Standards() {
    return {QStringLiteral("ГОСТ Р 51317.4.3-2006 (МЭК 61000-4-3:2006)"),
            QStringLiteral("ГОСТ IEC 61000-4-3-2016"), QStringLiteral("IEC 61000-4-3:2020")};
}

namespace {

// A number the lab typed: "1,5" and "1.5" alike; NaN for anything else.
double LabNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : std::nan("");
}

// The prefix as a number may carry it: letters, digits, '-', '.', '/'.
QString CleanPrefix(const QString& prefix) {
    QString p = prefix.trimmed();
    // Everything but word characters, '-', '.' and '/' is dropped, and then 20 characters are
    // kept: " ИЛ 7 " becomes "ИЛ7". An empty result falls back to ZUVA.
    p.remove(QRegularExpression(QStringLiteral("[^\\w\\-./]"),
                                QRegularExpression::UseUnicodePropertiesOption));
    p = p.left(20);
    return p.isEmpty() ? QStringLiteral("ZUVA") : p;
}

}  // namespace

LabDetails StoredLabDetails() {
    LabDetails l;
    QString uncertainty, coverage;
    CPropStorage s(QStringLiteral("Report"));
    // Registers a text property named "<name>.<P>.Text". A stored value that is not a string is
    // refused, so the field keeps its default.
    auto text = [&s](const char* name, QString* to) {
        s.Add(
            QString::fromLatin1(name) + QStringLiteral(".<P>.Text"), [to] { return QVariant(*to); },
            [to](const QVariant& v) {
                if (v.typeId() != QMetaType::QString) return false;
                *to = v.toString();
                return true;
            });
    };
    text("edLab", &l.lab);
    text("edStand", &l.stand);
    text("edOperator", &l.operatorName);
    text("edNotes", &l.notes);
    text("edCustomer", &l.customer);
    text("edCheckedBy", &l.checkedBy);
    text("edApprovedBy", &l.approvedBy);
    text("edPrefix", &l.reportPrefix);
    text("edUncertainty", &uncertainty);
    text("edCoverage", &coverage);
    s.Add(
        QStringLiteral("cbStandard.<P>.ItemIndex"), [&l] { return QVariant(l.standard); },
        [&l](const QVariant& v) {
            bool ok = false;
            const int i = v.toInt(&ok);
            // An index outside Standards() is refused, so standard stays 0.
            if (!ok || i < 0 || i >= Standards().size()) return false;
            l.standard = i;
            return true;
        });
    // FromLines can fill the fields only once all of them are registered. The two numeric fields
    // arrive as text and are converted after it.
    s.FromLines(SettingsStore::ReadSection(s.Section()));
    l.uncertaintyDb = LabNumber(uncertainty);
    const double k = LabNumber(coverage);
    // NaN fails both comparisons, so an unreadable or out-of-range factor falls back to 2.
    l.coverageK = k > 0 && k <= 10 ? k : 2;
    return l;
}

QString ReportRegisterPath() {
    return QDir(JournalDir()).filePath(QStringLiteral("report-numbers.json"));
}

bool IssueReportNumber(LabDetails* lab, const QString& source, QString* error) {
    const QString path = ReportRegisterPath();
    // The folder is created first so that the lock file and the register can be created in a fresh
    // journal folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One program at a time takes a number.
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock older than 30 s counts as stale and is taken over. tryLock waits up to 5 s before the
    // busy message.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(5000)) {
        *error = QStringLiteral("реестр номеров отчётов %1 занят другой программой").arg(path);
        return false;
    }
    QJsonArray issued;
    {
        QFile f(path);
        if (f.exists()) {
            errno = 0;
            if (!f.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("реестр номеров отчётов %1 не читается: %2")
                             .arg(path, FileErrorText(f, errno));
                return false;
            }
            QJsonParseError pe{};
            const QJsonDocument doc = QJsonDocument::fromJson(f.read(64 << 20), &pe);
            const QJsonObject o = doc.object();
            if (pe.error != QJsonParseError::NoError ||
                o.value(QStringLiteral("zuva")).toString() != QLatin1String("report-numbers")) {
                // A number could be given twice from a damaged register:
                // none is given until the lab mends or moves it.
                *error = QStringLiteral(
                             "реестр номеров отчётов %1 повреждён; номер не выдан, пока "
                             "файл не исправлен или не убран")
                             .arg(path);
                return false;
            }
            issued = o.value(QStringLiteral("issued")).toArray();
        }
    }
    const QDateTime now = Clock().now();
    const QString prefix = CleanPrefix(lab->reportPrefix);
    const QString stem = QStringLiteral("%1-%2-").arg(prefix).arg(now.date().year());
    int last = 0;
    for (const QJsonValue& v : issued) {
        const QString n = v.toObject().value(QStringLiteral("number")).toString();
        // The stem is "<prefix>-<year>-". If "<prefix>-<year>-0007" is the highest number issued,
        // the next is 0008. A new year or prefix starts again from 0001, and after 9999 comes
        // 10000, which still parses.
        if (n.startsWith(stem)) last = qMax(last, n.mid(stem.size()).toInt());
    }
    const QString number = stem + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'));
    issued.append(QJsonObject{{QStringLiteral("number"), number},
                              {QStringLiteral("issued"), now.toString(Qt::ISODate)},
                              {QStringLiteral("source"), source}});
    // A number counts only once the whole register with it is on disk.
    QString why;
    if (!SaveWholeFile(
            path,
            QJsonDocument(QJsonObject{{QStringLiteral("zuva"), QStringLiteral("report-numbers")},
                                      {QStringLiteral("issued"), issued}})
                .toJson(),
            &why)) {
        *error = QStringLiteral("реестр номеров отчётов %1 не записан: %2").arg(path, why);
        return false;
    }
    // The lab fields change only after the register is saved, so a failed call leaves them as they
    // were.
    lab->number = number;
    lab->issued = now.date();
    if (appLog)
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Отчёту присвоен номер %1 (%2)").arg(number, source));
    return true;
}

}  // namespace zuva
