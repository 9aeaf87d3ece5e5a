#include "propstorage.h"

#include "platform/ulogclass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace zuva {

namespace {

// When this is not empty, OpenStore uses this INI file in place of the native location.
QString g_fileOverride;

const char* const kKey = "Kelvora - Ostrel";

// QJsonDocument serializes only arrays and objects, so the value is wrapped in a one-element array
// and the brackets are cut off: 5 gives "[5]" and then "5".
QString encodeValue(const QVariant& v) {
    const QJsonArray wrapper{QJsonValue::fromVariant(v)};
    QByteArray json = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    // Strip the wrapping brackets: "[value]" -> "value".
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Puts the brackets back so any single JSON value parses. An empty text gives "[]" and "1,2" gives
// two elements; both are rejected.
bool decodeValue(const QString& text, QVariant* out) {
    QJsonParseError err{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return false;
    *out = doc.array().at(0).toVariant();
    return true;
}

}  // namespace

QString SettingsStore::LineName(int number) {
    // The number is zero-padded to ten digits, so 3 gives Line0000000003.
    return QStringLiteral("Line%1").arg(number, 10, 10, QChar('0'));
}

void SettingsStore::SetFileOverride(const QString& path) {
    g_fileOverride = path;
}

namespace {
std::unique_ptr<QSettings> OpenStore() {
    if (!g_fileOverride.isEmpty())
        return std::make_unique<QSettings>(g_fileOverride, QSettings::IniFormat);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(kKey),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(kKey));
#endif
}

// The program's settings are a few kilobytes; a file of megabytes is none
// of its own (every read and write would parse all of it). It is set aside
// once, under a name that says so, and the program starts from its defaults.
void SetAsideForeignStore(const QString& path) {
    const QFileInfo info(path);
    // A missing file, or one within kMaxBytes, is left where it is.
    if (!info.isFile() || info.size() <= SettingsStore::kMaxBytes) return;
    const QString aside = path + QStringLiteral(".too-large-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // If the rename fails, the file stays in place and only the log records it.
    const bool moved = QFile::rename(path, aside);
    if (appLog)
        appLog->Write(QStringLiteral("ERROR"),
                      moved ? QStringLiteral("Файл настроек %1 (%2 байт) не похож на настройки "
                                             "программы: отложен как %3")
                                  .arg(path)
                                  .arg(info.size())
                                  .arg(aside)
                            : QStringLiteral("Файл настроек %1 (%2 байт) не похож на настройки "
                                             "программы и не отложен")
                                  .arg(path)
                                  .arg(info.size()));
}
}  // namespace

// The first QSettings is destroyed before the file is renamed. A new one is then opened at the
// same location. After a failed rename, that is the same oversized file.
std::unique_ptr<QSettings> SettingsStore::Open() {
    auto store = OpenStore();
    const QString file = store->fileName();
    // A missing file reports size 0 and passes.
    if (QFileInfo(file).size() <= kMaxBytes) return store;
    store.reset();
    SetAsideForeignStore(file);
    return OpenStore();
}

QStringList SettingsStore::ReadSection(const QString& section) {
    const auto s = Open();
    s->beginGroup(section);
    QStringList lines;
    // Reading stops at the first missing index, so a gap hides any lines after it.
    for (int i = 0;; ++i) {
        const QVariant v = s->value(LineName(i));
        if (!v.isValid()) break;
        lines << v.toString();
    }
    return lines;
}

bool SettingsStore::WriteSection(const QString& section, const QStringList& lines) {
    const auto s = Open();
    if (!s->isWritable()) return false;
    s->beginGroup(section);
    for (int i = 0; i < lines.size(); ++i) s->setValue(LineName(i), lines[i]);
    for (const QString& key : s->childKeys()) {
        bool ok = false;
        // Keys that do not start with "Line", or whose rest is not a number, are left untouched.
        const int n = key.startsWith(QLatin1String("Line")) ? key.mid(4).toInt(&ok) : -1;
        if (ok && n >= lines.size()) s->remove(key);
    }
    s->endGroup();
    // The sync is done first, so that status() reports the result of this write.
    s->sync();
    return s->status() == QSettings::NoError;
}

CPropStorage::CPropStorage(QString section) : section_(std::move(section)) {}

void CPropStorage::Add(const QString& path, Getter get, Setter set) {
    props_.append(Prop{path, std::move(get), std::move(set)});
}

QStringList CPropStorage::Paths() const {
    QStringList out;
    for (const Prop& p : props_) out << p.path;
    return out;
}

QStringList CPropStorage::ToLines() const {
    QStringList lines;
    for (const Prop& p : props_) lines << p.path + QLatin1Char('=') + encodeValue(p.get());
    return lines;
}

// Splits at the first '=' only, so a.b="x=y" sets a.b to x=y. Lines with no '=' or with an empty
// path, values that do not decode, and unknown paths are skipped. Only the first property with a
// matching path is tried, and it counts only if its setter accepts the value.
int CPropStorage::FromLines(const QStringList& lines) {
    int assigned = 0;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;  // garbled line: skip it
        const QString path = line.left(eq);
        QVariant value;
        if (!decodeValue(line.mid(eq + 1), &value)) continue;
        for (const Prop& p : props_) {
            if (p.path == path) {
                if (p.set(value)) ++assigned;
                break;
            }
        }
    }
    return assigned;
}

// loaded_ is set even when nothing was assigned. Clearing saved_ makes SavedSinceLoad refer to
// this load. AfterLoadProps runs after all setters have run.
int CPropStorage::Load() {
    const int assigned = FromLines(SettingsStore::ReadSection(section_));
    loaded_ = true;
    saved_ = false;
    if (AfterLoadProps) AfterLoadProps();
    return assigned;
}

// saved_ is set whether or not the write succeeded.
bool CPropStorage::Save() {
    const bool ok = SettingsStore::WriteSection(section_, ToLines());
    saved_ = true;
    return ok;
}

// Accepts only numeric types. A double must be whole and within int range: 3.0 gives 3, while 3.5,
// 1e10 and the string "3" fail.
bool ToInt(const QVariant& v, int* out) {
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Int &&
        v.typeId() != QMetaType::LongLong)
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < INT_MIN || d > INT_MAX) return false;
    *out = static_cast<int>(d);
    return true;
}

// Numeric types only; NaN and infinities are rejected.
bool ToDouble(const QVariant& v, double* out) {
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Int &&
        v.typeId() != QMetaType::LongLong)
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d)) return false;
    *out = d;
    return true;
}

}  // namespace zuva
