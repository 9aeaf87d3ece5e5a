/*
 * Writes and reads run journals. CJournalWriter creates a uniquely named file, writes the header,
 * then appends each record with one unbuffered write and syncs no later than kSyncEveryMs after
 * it; a lock file beside the journal marks it as being written. CRunRecorder adds the
 * polarization, instruments, equipment register and accepted past-due instruments to the header,
 * and honours the operator's choice to skip a journal; RunStartGate decides before a run whether
 * it may start. For reading, ParseJournal and ReadJournal take every record, ReadJournalSummary
 * only the header and the tail, and Note turns records into the run's state flags. ListJournals
 * sorts the files and PruneJournals deletes old ended ones.
 */
#include "journal.h"

#include "platform/equipment.h"
#include "platform/errortext.h"

#include "platform/platform.h"
#include "platform/runoperator.h"
#include "platform/ulogclass.h"

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace zuva {

namespace {

// The value of the header's "zuva" key: ParseHeader rejects a file whose first line lacks it.
const QString kMagic = QStringLiteral("run-journal");
// The tail read for a summary: the end record is short, so the last line of
// an ended journal is always in it.
constexpr qint64 kTailBytes = 64 * 1024;

// A line counts as a record only when it is a JSON object with a string "e". `out` may already be
// overwritten when the "e" check fails.
bool ParseRecord(const QByteArray& line, QJsonObject* out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *out = doc.object();
    return out->value(QStringLiteral("e")).isString();
}

// A time a run can have been at: this century or the next.
bool PlausibleTime(const QDateTime& t) {
    // A date outside years 2000 to 2199 marks a header or record time as implausible.
    return t.isValid() && t.date().year() >= 2000 && t.date().year() <= 2199;
}

// What a run of this program can have written; anything else (a hand edit,
// a damaged disk) is counted as unreadable instead of being reported.
bool PlausibleRecord(const QJsonObject& r) {
    // A missing or null key passes unless `needed`. A present non-number fails: "point": "3"
    // fails, and so does "point": 17 for being above 16.
    auto number = [&](const char* key, double lo, double hi, bool needed) {
        const QJsonValue v = r.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return !needed;
        if (!v.isDouble()) return false;
        const double d = v.toDouble();
        return std::isfinite(d) && d >= lo && d <= hi;
    };
    // A missing key passes. A present non-string reads as an empty string, which never parses as a
    // date and so fails.
    auto time = [&](const char* key) {
        const QJsonValue v = r.value(QLatin1String(key));
        return v.isUndefined() ||
               PlausibleTime(QDateTime::fromString(v.toString(), Qt::ISODateWithMs));
    };
    // 400 days is 3.456e10 ms: the bound for "ms" and for the durations below.
    constexpr double kDayMs = 24.0 * 3600 * 1000;
    // "ms" counts from the start on the system clock, which a time
    // correction may set back: only its size is bounded.
    if (!number("ms", -400 * kDayMs, 400 * kDayMs, false)) return false;
    const QString e = r.value(QStringLiteral("e")).toString();
    // "evaluated" and "end" records are checked for "ms" only.
    if (e == QLatin1String("evaluated") || e == QLatin1String("end")) return true;
    // The scalars most records carry.
    if (!number("row", 0, 1e6, false) || !number("point", 1, 16, false)) return false;
    if (!number("mhz", 1e-3, 1e6, false) || !number("level", 0, 255, false)) return false;
    if (e == QLatin1String("reading"))
        return number("value", -1e9, 1e9, false) && number("const", -1e9, 1e9, false) &&
               number("total", 0, 1e6, false) && number("x", 0, 1e6, false) &&
               number("y", 0, 1e6, false) && number("z", 0, 1e6, false);
    if (e == QLatin1String("row"))
        return number("att", 0, 255, false) && number("on_ms", 0, 400 * kDayMs, false) &&
               time("on_at") && time("off_at") && number("calc", 0, 1e6, false) &&
               number("test", 0, 1e6, false) && number("db", -1e3, 1e3, false) &&
               number("mark", 0, 255, false);
    if (e == QLatin1String("stop-answered")) return number("waited_ms", 0, 400 * kDayMs, false);
    // "fwd" is the only required field here: a "power" record without it counts as damaged.
    if (e == QLatin1String("power"))
        return number("fwd", -200, 100, true) && number("ref", -200, 100, false) &&
               number("target", -300, 200, false) && number("readings", 0, 100, false);
    // Unknown event names are kept as records, not counted as damaged.
    return true;
}

// The header is checked in order (magic, version, kind, start time), and the first failure sets
// `error` and stops the parse.
bool ParseHeader(const QByteArray& line, Journal* out, QString* error) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    const QJsonObject h = doc.object();
    if (err.error != QJsonParseError::NoError || !doc.isObject() ||
        h.value(QStringLiteral("zuva")).toString() != kMagic) {
        *error = QStringLiteral("not a ZUVA run journal");
        return false;
    }
    // A missing or non-numeric version reads as 0 and is rejected like a newer one.
    const int version = h.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > kJournalVersion) {
        *error = QStringLiteral("journal version %1 is not known to this program").arg(version);
        return false;
    }
    if (!JournalKindFromName(h.value(QStringLiteral("kind")).toString(), &out->kind)) {
        *error = QStringLiteral("unknown run kind \"%1\"")
                     .arg(h.value(QStringLiteral("kind")).toString().left(40));
        return false;
    }
    // A missing time and an implausible time are reported separately, so the operator sees which
    // one it was.
    out->started =
        QDateTime::fromString(h.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    if (!out->started.isValid()) {
        *error = QStringLiteral("the journal's start time is missing");
        return false;
    }
    if (!PlausibleTime(out->started)) {
        *error = QStringLiteral("the journal's start time %1 is not a time of a run")
                     .arg(h.value(QStringLiteral("started")).toString().left(40));
        return false;
    }
    out->header = h;
    return true;
}

// Follows what a record says about the run's state.
void Note(Journal* j, const QJsonObject& r) {
    // Records are applied in file order, so the last one wins: "declined" followed by "restored"
    // leaves declined false. An end without "result" sets "unknown", so Ended() is still true.
    const QString e = r.value(QStringLiteral("e")).toString();
    if (e == QLatin1String("end"))
        j->endResult = r.value(QStringLiteral("result")).toString(QStringLiteral("unknown"));
    else if (e == QLatin1String("declined"))
        j->declined = true;
    else if (e == QLatin1String("restored"))
        j->declined = false;
    else if (e == QLatin1String("reported"))
        j->reported = true;
    else if (e == QLatin1String("rf-off"))
        j->rfChecked = true;
}

}  // namespace

// These names are both the header's "kind" values and the stems of journal file names.
QString JournalKindName(JournalKind kind) {
    switch (kind) {
        case JournalKind::Calibration:
            return QStringLiteral("calibration");
        case JournalKind::ImmunityTest:
            return QStringLiteral("test");
        case JournalKind::Saturation:
            return QStringLiteral("saturation");
    }
    return {};
}

// Inverts JournalKindName by trying each kind in turn. `kind` is left untouched when no name
// matches.
bool JournalKindFromName(const QString& name, JournalKind* kind) {
    for (JournalKind k :
         {JournalKind::Calibration, JournalKind::ImmunityTest, JournalKind::Saturation})
        if (JournalKindName(k) == name) {
            *kind = k;
            return true;
        }
    return false;
}

namespace {
// Empty until SetJournalDir is called; while empty, JournalDir uses the user data folder.
QString& JournalDirOverride() {
    static QString dir;
    return dir;
}
}  // namespace

void SetJournalDir(const QString& dir) {
    JournalDirOverride() = dir;
}

// The result of mkpath is ignored here; JournalDirWritable is what detects a folder that cannot be
// made.
QString JournalDir() {
    if (!JournalDirOverride().isEmpty()) {
        QDir().mkpath(JournalDirOverride());
        return JournalDirOverride();
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The fallback used when Qt reports no writable data location.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/zuva/journal");
    QDir().mkpath(dir);
    return dir;
}

// --- writing ----------------------------------------------------------------

CJournalWriter::CJournalWriter(QObject* parent) : QObject(parent) {
    // Single-shot: Append arms it only when no sync is already pending.
    syncTimer_.setSingleShot(true);
    connect(&syncTimer_, &QTimer::timeout, this, &CJournalWriter::Sync);
}

CJournalWriter::~CJournalWriter() {
    Close();
}

bool CJournalWriter::Create(const QString& dir, JournalKind kind, QJsonObject header) {
    // Close first, so that a journal still open is synced and unlocked before the new one replaces
    // it.
    Close();
    error_.clear();
    failedOnce_ = false;
    if (!QDir().mkpath(dir)) {
        Fail(QStringLiteral("cannot make the folder %1").arg(dir));
        return false;
    }
    started_ = Clock().now();
    header.insert(QStringLiteral("zuva"), kMagic);
    header.insert(QStringLiteral("version"), kJournalVersion);
    header.insert(QStringLiteral("kind"), JournalKindName(kind));
    // Local time with its offset from UTC.
    header.insert(QStringLiteral("started"),
                  started_.toOffsetFromUtc(started_.offsetFromUtc()).toString(Qt::ISODateWithMs));
    // Names take the form "calibration-yyyyMMdd-HHmmss.zvj", then "-2", "-3" and so on up to
    // "-999" when the earlier names exist.
    const QString stem = JournalKindName(kind) + QLatin1Char('-') +
                         started_.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000 && !file_.isOpen(); ++n) {
        path_ = QDir(dir).filePath(stem + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                                   QLatin1String(kJournalSuffix));
        file_.setFileName(path_);
        // NewOnly makes the open fail when the name exists, so two runs started in the same second
        // get separate files. Unbuffered hands each write straight to the system.
        if (file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly |
                       QIODevice::Unbuffered))
            break;
        // errno is saved before QFileInfo::exists can change it. An existing file means "try the
        // next name"; any other failure ends Create.
        const int err = errno;
        if (QFileInfo::exists(path_)) continue;
        Fail(QStringLiteral("не удалось создать %1: %2").arg(path_, FileErrorText(file_, err)));
        return false;
    }
    if (!file_.isOpen()) {
        Fail(QStringLiteral("в папке %1 нет свободного имени для журнала").arg(dir));
        return false;
    }
    // A lock that cannot be taken does not stop the journal; it is then written without a lock.
    TakeLock();
    // A journal without its header would not parse, so the file is removed rather than left
    // behind.
    if (!WriteLine(QJsonDocument(header).toJson(QJsonDocument::Compact))) {
        file_.close();
        lock_.reset();
        QFile::remove(path_);
        return false;
    }
    // The new name must survive a power cut too: sync the folder once.
    Sync();
    // Syncs the folder's entry for the new name; a folder that cannot be opened is skipped without
    // an error.
    const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return true;
}

// `started` is the original run's start, so the "ms" of new records continues from the same zero
// point.
bool CJournalWriter::Reopen(const QString& path, const QDateTime& started) {
    Close();
    error_.clear();
    failedOnce_ = false;
    path_ = path;
    started_ = started;
    file_.setFileName(path);
    // Refuses before opening, so two live programs never append to one journal.
    if (JournalInUse(path)) {
        error_ = QStringLiteral("журнал %1 пишет другая запущенная программа").arg(path);
        return false;
    }
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        error_ = QStringLiteral("не удалось открыть %1: %2").arg(path, FileErrorText(file_, errno));
        return false;
    }
    TakeLock();
    // A torn last line gets its end, so that it stays one damaged line.
    const qint64 size = file_.size();
    // A second, read-only handle reads the last byte. If it cannot, `last` stays '\n' and nothing
    // is added; an empty line writes just the newline.
    if (size > 0) {
        char last = '\n';
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly) && probe.seek(size - 1)) probe.getChar(&last);
        if (last != '\n' && !WriteLine(QByteArray())) return false;
    }
    return true;
}

// Records are dropped quietly while no journal is open.
void CJournalWriter::Append(const QString& event, QJsonObject fields) {
    if (!file_.isOpen()) return;
    QJsonObject r;
    r.insert(QStringLiteral("e"), event);
    r.insert(QStringLiteral("ms"), started_.msecsTo(Clock().now()));
    // Fields are inserted after "e" and "ms", so a field of the same name replaces them.
    for (auto it = fields.begin(); it != fields.end(); ++it) r.insert(it.key(), it.value());
    if (!WriteLine(QJsonDocument(r).toJson(QJsonDocument::Compact))) return;
    dirty_ = true;
    // The first write, or one at least kSyncEveryMs after the last sync, syncs at once. Otherwise
    // the timer gets the remainder: a write 300 ms after a sync arms it for 700 ms. A failed write
    // schedules nothing.
    if (!sinceSync_.isValid() || sinceSync_.elapsed() >= kSyncEveryMs)
        Sync();
    else if (!syncTimer_.isActive())
        syncTimer_.start(int(kSyncEveryMs - sinceSync_.elapsed()));
}

void CJournalWriter::End(const QString& result, const QString& reason, QJsonObject f) {
    if (!file_.isOpen()) return;
    f.insert(QStringLiteral("result"), result);
    if (!reason.isEmpty()) f.insert(QStringLiteral("reason"), reason);
    // Close syncs the end record, since Append has set dirty_.
    Append(QStringLiteral("end"), f);
    Close();
}

void CJournalWriter::EndWithProgram() {
    // Journal::Interrupted counts a "closed" end as a run that can be taken up again.
    End(QStringLiteral("closed"), QStringLiteral("the program was closed during the run"));
}

void CJournalWriter::Close() {
    // Stopped first, so that no timer-driven Sync runs after the file is closed.
    syncTimer_.stop();
    if (!file_.isOpen()) return;
    if (dirty_) Sync();
    file_.close();
    lock_.reset();  // unlocks and removes the lock file
}

void CJournalWriter::TakeLock() {
    lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);  // stale only when its process is gone
    // If tryLock fails, the journal is still written, just without a held lock.
    lock_->tryLock(0);
}

// A successful tryLock means no one holds the lock, so it is released at once. Only
// LockFailedError (held by a live process) counts as in use; any other lock error reads as not in
// use.
bool JournalInUse(const QString& path) {
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

bool CJournalWriter::WriteLine(const QByteArray& line) {
    QByteArray bytes = line;
    bytes.append('\n');
    // The size before the write is where a partial write is cut back to.
    const qint64 before = file_.size();
    // One write() per line: a killed program leaves whole lines behind.
    errno = 0;
    const qint64 n = file_.write(bytes);
    if (n != bytes.size()) {
        const int err = errno;
        // A record goes in whole or not at all: what a full disk let
        // through of it is taken back.
        if (n > 0 && before >= 0) file_.resize(before);
        Fail(QStringLiteral("не удалось записать %1: %2").arg(path_, FileErrorText(file_, err)));
        return false;
    }
    return true;
}

void CJournalWriter::Sync() {
    syncTimer_.stop();
    // Restarted even with no file open, so the next Append measures from here.
    sinceSync_.start();
    if (!file_.isOpen()) return;
    dirty_ = false;
    ++syncs_;
    // fdatasync flushes the data to the disk. A failure goes through Fail, so only the first
    // failure since Create or Reopen is logged and signalled.
    if (::fdatasync(file_.handle()) != 0)
        Fail(QStringLiteral("не удалось сохранить %1 на диск: %2")
                 .arg(path_, SystemErrorText(errno).isEmpty() ? QStringLiteral("ошибка записи")
                                                              : SystemErrorText(errno)));
}

void CJournalWriter::Fail(const QString& reason) {
    // error_ always holds the latest reason, while the log and the signal get only the first one.
    error_ = reason;
    if (failedOnce_) return;
    failedOnce_ = true;
    if (appLog) appLog->Write(QStringLiteral("ERROR"), QStringLiteral("Журнал прогона: ") + reason);
    emit failed(reason);
}

bool JournalDirWritable(const QString& dir, QString* reason) {
    if (!QDir().mkpath(dir)) {
        const QFileInfo info(dir);
        *reason = info.exists() && !info.isDir()
                      ? QStringLiteral("на месте папки журналов %1 лежит файл").arg(dir)
                      : QStringLiteral("папка журналов %1 не создаётся").arg(dir);
        return false;
    }
    // A journal's first records: a header and some readings.
    QFile scratch(QDir(dir).filePath(
        QStringLiteral(".write-check-%1").arg(QCoreApplication::applicationPid())));
    errno = 0;
    if (!scratch.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *reason = QStringLiteral("в папке %1 не создаётся файл: %2")
                      .arg(dir, FileErrorText(scratch, errno));
        return false;
    }
    // 16 KiB of newlines, written and synced, stands in for a journal's first records.
    const QByteArray block(16 * 1024, '\n');
    errno = 0;
    const bool written = scratch.write(block) == block.size() && ::fdatasync(scratch.handle()) == 0;
    // errno is captured before close and remove can overwrite it.
    const int err = errno;
    scratch.close();
    scratch.remove();
    if (!written) {
        *reason = QStringLiteral("в папку %1 не записывается: %2")
                      .arg(dir, SystemErrorText(err).isEmpty() ? QStringLiteral("ошибка записи")
                                                               : SystemErrorText(err));
        return false;
    }
    return true;
}

CRunRecorder::CRunRecorder(QObject* parent) : QObject(parent) {
    // The recorder re-emits the writer's failure, so listeners need only the recorder.
    connect(&writer_, &CJournalWriter::failed, this, &CRunRecorder::failed);
}

QString CRunRecorder::Dir() const {
    return dir_.isEmpty() ? JournalDir() : dir_;
}

QList<QPair<QString, QString>> Polarizations() {
    return {{QStringLiteral("horizontal"), QStringLiteral("горизонтальная")},
            {QStringLiteral("vertical"), QStringLiteral("вертикальная")}};
}

// Example: "vertical" gives "вертикальная"; an unknown "diagonal" comes back unchanged.
QString CodeWords(const QList<QPair<QString, QString>>& list, const QString& code) {
    if (code.isEmpty()) return QStringLiteral("не указана");
    for (const auto& p : list)
        if (p.first == code) return p.second;
    return code;
}

bool CRunRecorder::CreateJournal(JournalKind kind, const QJsonObject& header) {
    // The skip applies to one run only: the flag is cleared as it is used.
    if (skipNext_) {
        skipNext_ = false;
        if (appLog)
            appLog->Write(QStringLiteral("INFO"),
                          QStringLiteral("Прогон идёт без журнала (выбор оператора)"));
        return false;
    }
    QJsonObject h = header;
    // A caller's own "polarization" or "instruments" wins over these callbacks, whereas
    // "equipment" is always taken from the register.
    if (polarization_ && !h.contains(QStringLiteral("polarization")))
        h.insert(QStringLiteral("polarization"), polarization_());
    if (describe_ && !h.contains(QStringLiteral("instruments")))
        h.insert(QStringLiteral("instruments"), describe_());
    // The lab's register: what stood on the stand when the run began.
    CEquipmentRegister reg;
    // If the register cannot be read, the header simply has no "equipment".
    if (reg.Load()) h.insert(QStringLiteral("equipment"), reg.OnStandJson());
    if (!pastDue_.isEmpty()) {
        h.insert(QStringLiteral("past_due_accepted"), QJsonArray::fromStringList(pastDue_));
        // Cleared so that an acceptance is recorded in the next journal only.
        pastDue_.clear();
    }
    return writer_.Create(Dir(), kind, h);  // a failure is logged and reported
}

// The past-due check comes first, then the writability check. An unreadable register is logged but
// does not stop the run. A null recorder skips the journal check and lets the run start.
bool RunStartGate(CRunRecorder* recorder, RunKind kind, IRunOperator& op) {
    CEquipmentRegister reg;
    QString registerError;
    if (reg.Load(&registerError)) {
        QStringList late;
        for (const EquipmentItem& i : reg.PastDue(Clock().now().date())) late << i.Words();
        if (!late.isEmpty()) {
            const bool goOn = op.GoOnPastDue(kind, late);
            if (appLog)
                appLog->Write(QStringLiteral("ERROR"),
                              QStringLiteral("Срок поверки истёк: %1: %2")
                                  .arg(late.join(QStringLiteral("; ")),
                                       goOn ? QStringLiteral("оператор продолжил")
                                            : QStringLiteral("прогон не начат")));
            if (!goOn) return false;
            // The acceptance is recorded in the next journal's header through CreateJournal.
            if (recorder) recorder->NotePastDueAccepted(late);
        }
    } else if (appLog) {
        appLog->Write(QStringLiteral("ERROR"),
                      QStringLiteral("Реестр оборудования не прочитан: ") + registerError);
    }
    QString reason;
    if (!recorder || recorder->CanWrite(&reason)) return true;
    const bool without = op.GoOnWithoutJournal(kind, reason, false);
    if (appLog)
        appLog->Write(QStringLiteral("ERROR"),
                      QStringLiteral("Журнал прогона не записывается (%1): %2")
                          .arg(reason, without ? QStringLiteral("оператор начал прогон без журнала")
                                               : QStringLiteral("прогон не начат")));
    // Only reached with a recorder, since a null one returned true above.
    if (without) recorder->SkipNextJournal();
    return without;
}

// --- reading ----------------------------------------------------------------

int Journal::Count(const QString& event) const {
    // Counts records whose "e" equals `event` exactly; damaged lines are not among the records.
    return int(std::count_if(records.begin(), records.end(), [&](const QJsonObject& r) {
        return r.value(QStringLiteral("e")).toString() == event;
    }));
}

bool ParseJournal(const QByteArray& data, Journal* out, QString* error) {
    *out = Journal{};
    // A file without a newline is a header-only journal.
    const qsizetype firstEnd = data.indexOf('\n');
    if (!ParseHeader(data.left(firstEnd < 0 ? data.size() : firstEnd), out, error)) return false;
    if (firstEnd < 0) return true;
    qsizetype pos = firstEnd + 1;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0) end = data.size();
        const QByteArray line = data.mid(pos, end - pos);
        pos = end + 1;
        // Blank lines are skipped without counting them as damaged.
        if (line.trimmed().isEmpty()) continue;
        QJsonObject r;
        // A line that is not a record, or holds a value no run writes, is counted but neither kept
        // nor passed to Note.
        if (!ParseRecord(line, &r) || !PlausibleRecord(r)) {
            ++out->damagedLines;
            continue;
        }
        Note(out, r);
        out->records.append(r);
    }
    return true;
}

bool ReadJournal(const QString& path, Journal* out, QString* error) {
    QFile f(path);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // The size is checked before readAll, so a file over 1 GiB is never loaded.
    if (f.size() > kMaxJournalBytes) {
        *error = QStringLiteral("%1 is too large for a journal").arg(path);
        return false;
    }
    if (!ParseJournal(f.readAll(), out, error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    out->path = path;
    out->inUse = JournalInUse(path);
    return true;
}

bool ReadJournalSummary(const QString& path, Journal* out, QString* error) {
    *out = Journal{};
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // The header line may be long (a restart's baseline table).
    const QByteArray first = f.readLine(kMaxJournalBytes);
    if (!ParseHeader(first.trimmed(), out, error)) return false;
    out->path = path;
    out->inUse = JournalInUse(path);
    const qint64 size = f.size();
    // Starts at the later of the end of the header and 64 KiB before the end, so the header is
    // never read twice. The first tail line may begin mid-record; it then fails to parse and is
    // skipped.
    const qint64 from = qMax(f.pos(), size - kTailBytes);
    // A failed seek still returns true, with the header's state only.
    if (!f.seek(from)) return true;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The state is what the last records say.
    for (const QByteArray& line : lines) {
        QJsonObject r;
        // Records are neither kept nor plausibility-checked here, and damagedLines stays 0.
        if (!line.trimmed().isEmpty() && ParseRecord(line, &r)) Note(out, r);
    }
    return true;
}

QList<Journal> ListJournals(const QString& dir, bool records, QStringList* skipped) {
    QList<Journal> out;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*") + QLatin1String(kJournalSuffix)}, QDir::Files);
    for (const QFileInfo& fi : files) {
        Journal j;
        QString error;
        const bool ok = records ? ReadJournal(fi.filePath(), &j, &error)
                                : ReadJournalSummary(fi.filePath(), &j, &error);
        if (ok)
            out.append(j);
        else if (skipped)
            skipped->append(fi.fileName() + QStringLiteral(": ") + error);
    }
    // Ties in start time are ordered by path, so the order is the same on every listing.
    std::stable_sort(out.begin(), out.end(), [](const Journal& a, const Journal& b) {
        return a.started != b.started ? a.started < b.started : a.path < b.path;
    });
    return out;
}

QStringList PruneJournals(QList<Journal>& journals, const QDateTime& now, int keep,
                          int maxAgeDays) {
    QList<Journal> complete;
    for (const Journal& j : journals)
        if (!j.Interrupted() && !j.inUse) complete.append(j);
    QStringList removed;
    // Newest first: the first `keep` stay whatever their age.
    for (qsizetype i = complete.size() - 1 - keep; i >= 0; --i) {
        const Journal& j = complete[i];
        // A file that cannot be removed stays both on disk and in the list.
        if (j.started.daysTo(now) > maxAgeDays && QFile::remove(j.path)) removed << j.path;
    }
    journals.removeIf([&](const Journal& j) { return removed.contains(j.path); });
    return removed;
}

QStringList PruneJournals(const QString& dir, const QDateTime& now, int keep, int maxAgeDays) {
    // Uses summaries only, which is enough for the start time, the end result and the lock.
    QList<Journal> journals = ListJournals(dir);
    return PruneJournals(journals, now, keep, maxAgeDays);
}

}  // namespace zuva
