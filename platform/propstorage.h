#pragma once

// Page settings kept between runs. Each page that keeps settings owns one
// CPropStorage naming its section and listing its stored properties by path
// ("GroupChart.GroupSettings.GroupFreq.edStep.<P>.Value"); the page binds each
// path to a getter and a setter on its control.
//
// Where: the key "Kelvora - Ostrel" of the current user (on Windows directly
// below HKEY_CURRENT_USER; elsewhere Qt's native per-user settings file of that
// name), one group per section, one string value "Line0000000000",
// "Line0000000001", ... per line of the section's text. A line holds one
// property: its path, "=", and its value in JSON (so texts with semicolons,
// equals signs, line breaks and Cyrillic read back as written).

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;

namespace zuva {

// The store behind every section: reads and writes a section's lines.
class SettingsStore {
public:
    // A section's lines from "Line0000000000" on, up to the first missing one.
    static QStringList ReadSection(const QString& section);
    // Replaces a section's lines, removing "Line" values left over beyond the
    // last one written. False when the store refused the write.
    static bool WriteSection(const QString& section, const QStringList& lines);

    static QString LineName(int number);

    // Points the store at a settings file of our own format instead of the
    // user's registry or native file (tests, the command-line tool). Empty
    // path: back to the native location.
    static void SetFileOverride(const QString& path);
    static std::unique_ptr<QSettings> Open();
    // A settings file larger than this is no file of the program's: it is
    // set aside (renamed) and the program starts from its defaults.
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
};

class CPropStorage {
public:
    using Getter = std::function<QVariant()>;
    // Assigns a loaded value; returns false (and changes nothing) when the
    // value is of the wrong type or out of range.
    using Setter = std::function<bool(const QVariant&)>;

    explicit CPropStorage(QString section);

    const QString& Section() const { return section_; }
    void Add(const QString& path, Getter get, Setter set);
    QStringList Paths() const;

    // Reads the section and assigns every listed property that has a good
    // stored value; the others keep their current value. Then runs
    // AfterLoadProps. Returns the number of properties assigned.
    int Load();
    // Writes every listed property. False when the store refused the write.
    bool Save();

    // The section's text as written by Save, and what Load does with it.
    QStringList ToLines() const;
    int FromLines(const QStringList& lines);

    bool LoadedThisRun() const { return loaded_; }
    bool SavedSinceLoad() const { return saved_; }

    std::function<void()> AfterLoadProps;

private:
    struct Prop {
        QString path;
        Getter get;
        Setter set;
    };
    QString section_;
    QList<Prop> props_;
    bool loaded_ = false;
    bool saved_ = false;
};

// Value checks for setters.
bool ToInt(const QVariant& v, int* out);
bool ToDouble(const QVariant& v, double* out);

}  // namespace zuva
