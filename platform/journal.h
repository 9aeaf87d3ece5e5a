#pragma once

// The run journal: one append-only file per run in the user's data folder,
// so that nothing measured is lost to a crash, a kill or a power cut.
//
// The format is JSON Lines (UTF-8, one JSON object a line). The first line is
// the header: {"zuva":"run-journal","version":1,"kind":...,"started":...,
// ...}. Every other line is one event: {"e":"reading","ms":1234,...}, where
// "ms" counts from the start. Each line goes to the file in one write() as it
// happens, so a killed program loses nothing; the file is synced to the disk
// at most a second after a write, so a power cut loses at most the last
// second. A line that does not parse (the torn tail of a write cut off by a
// power cut) is skipped and counted, never fatal.

#include <QDateTime>
#include <functional>
#include <memory>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

namespace zuva {

constexpr int kJournalVersion = 1;
// The journals' file name ending.
inline const char* kJournalSuffix = ".zvj";

// "calibration", "test", "saturation".
enum class JournalKind { Calibration, ImmunityTest, Saturation };
QString JournalKindName(JournalKind kind);
bool JournalKindFromName(const QString& name, JournalKind* kind);

// Where the journals live: <user data folder>/zuva/journal (XDG_DATA_HOME
// is honoured), or the folder set here (tests). Created when missing.
QString JournalDir();
void SetJournalDir(const QString& dir);

// Writes one run's journal.
class CJournalWriter : public QObject {
    Q_OBJECT
public:
    explicit CJournalWriter(QObject* parent = nullptr);
    ~CJournalWriter() override;

    // A new journal in `dir` whose first line is `header` (kind, version and
    // start time are added). False, with Error(), logged and reported through
    // `failed`, when it cannot be made.
    bool Create(const QString& dir, JournalKind kind, QJsonObject header);
    // Goes on writing an existing journal (a restored run). A torn last line
    // is closed off first so that the next record starts a line of its own.
    bool Reopen(const QString& path, const QDateTime& started);
    // One event. The first failing write is logged and reported through
    // `failed`; later ones are dropped quietly.
    void Append(const QString& event, QJsonObject fields = {});
    // The end record ("complete", "stopped", "failed", "closed"), synced;
    // the journal is closed.
    void End(const QString& result, const QString& reason = {}, QJsonObject fields = {});
    // The program closes in the middle of the run: "closed" (the run can be
    // taken up again).
    void EndWithProgram();
    // Syncs and closes without an end record.
    void Close();

    bool IsOpen() const { return file_.isOpen(); }
    QString Path() const { return path_; }
    QString Error() const { return error_; }
    // How many times the file was synced (for measuring the cost).
    int Syncs() const { return syncs_; }
    // The longest time between syncs while records are pending, ms.
    static constexpr int kSyncEveryMs = 1000;

signals:
    void failed(const QString& reason);

private:
    bool WriteLine(const QByteArray& line);
    void Sync();
    void Fail(const QString& reason);
    QFile file_;
    QString path_;
    QString error_;
    QDateTime started_;
    // Held while the journal is open: no other program offers, reports or
    // touches a journal that a live run is writing.
    std::unique_ptr<QLockFile> lock_;
    void TakeLock();
    QElapsedTimer sinceSync_;
    QTimer syncTimer_;
    bool dirty_ = false;
    bool failedOnce_ = false;
    int syncs_ = 0;
};

// A live program (this one or another) is writing this journal now.
bool JournalInUse(const QString& path);

// Whether a run's journal can be written in `dir` now: a scratch file is
// made, written and synced there (so that a read-only folder, a file in its
// place or a full disk are found before the run begins). False with the
// reason in the operator's words.
bool JournalDirWritable(const QString& dir, QString* reason);

// What every run's recorder shares: its writer, its folder, the operator's
// choice to run without a journal, and the end with the program.
class CRunRecorder : public QObject {
    Q_OBJECT
public:
    explicit CRunRecorder(QObject* parent = nullptr);
    // Where new journals go (JournalDir() unless set).
    void SetDir(const QString& dir) { dir_ = dir; }
    QString Dir() const;
    // Before a run starts: whether its journal can be written (see
    // JournalDirWritable).
    bool CanWrite(QString* reason) const { return JournalDirWritable(Dir(), reason); }
    // The operator chose to run the next run without a journal.
    void SkipNextJournal() { skipNext_ = true; }
    // The operator went on with these instruments past their due date: the
    // next journal's header says so.
    void NotePastDueAccepted(const QStringList& instruments) { pastDue_ = instruments; }
    // What every journal's header says of the instruments on the stand
    // ("instruments": generator resource, probe serial, ...).
    void SetInstruments(std::function<QJsonObject()> describe) { describe_ = std::move(describe); }
    // The antenna's polarization as the page states it at the start
    // ("polarization" in the header).
    void SetPolarization(std::function<QString()> polarization) {
        polarization_ = std::move(polarization);
    }
    // The program is closing: a journal still open ends as "closed" (the
    // run can be taken up at the next start).
    void ProgramClosing() { writer_.EndWithProgram(); }
    const CJournalWriter& Writer() const { return writer_; }

signals:
    // The journal could not be written.
    void failed(const QString& reason);

protected:
    // The run's journal, unless the operator chose to go without one (then
    // nothing is written and false is returned quietly).
    bool CreateJournal(JournalKind kind, const QJsonObject& header);
    CJournalWriter writer_;

private:
    QString dir_;
    bool skipNext_ = false;
    QStringList pastDue_;
    std::function<QJsonObject()> describe_;
    std::function<QString()> polarization_;
};

// The antenna's polarization: codes ("horizontal", "vertical") and their
// words, in the order the pages offer them.
QList<QPair<QString, QString>> Polarizations();
// A code's words ("горизонтальная"); the code itself when unknown, "не
// указана" when empty.
QString CodeWords(const QList<QPair<QString, QString>>& list, const QString& code);
inline QString PolarizationWords(const QString& code) {
    return CodeWords(Polarizations(), code);
}

class IRunOperator;
enum class RunKind;
// Before a run starts: no instrument on the stand is past its calibration's
// due date, or the operator chose to go on anyway (the journal says so); and
// its journal can be written, or the operator chose to run without one
// (the choice is logged). False: the run is not to start.
bool RunStartGate(CRunRecorder* recorder, RunKind kind, IRunOperator& op);

// A journal as read back.
struct Journal {
    QString path;
    JournalKind kind = JournalKind::Calibration;
    QJsonObject header;
    QDateTime started;
    QList<QJsonObject> records;  // every event after the header, in order
    // Lines that were not records a run can write (a torn tail, a value no
    // run produces): skipped.
    int damagedLines = 0;
    // The end record's "result", empty when the run never ended (cut off).
    QString endResult;
    // The operator declined to restore it.
    bool declined = false;
    // Its cut-off was reported in the event log.
    bool reported = false;
    // A later start switched off the generator the cut-off run may have left on.
    bool rfChecked = false;
    // A live program is writing it (see JournalInUse).
    bool inUse = false;
    bool Ended() const { return !endResult.isEmpty(); }
    // Cut off (no end record) or closed with the program in the middle of
    // the run: its run can be taken up again.
    bool Interrupted() const {
        return !inUse && (endResult.isEmpty() || endResult == QLatin1String("closed"));
    }
    // "complete", "stopped", "failed" or "interrupted".
    QString State() const {
        return inUse           ? QStringLiteral("running")
               : Interrupted() ? QStringLiteral("interrupted")
                               : endResult;
    }
    int Count(const QString& event) const;
};

// Reads a journal from its bytes; false with `error` when they are not one
// (no header line, a foreign or newer file).
bool ParseJournal(const QByteArray& data, Journal* out, QString* error);
// Reads a journal file (at most kMaxJournalBytes).
bool ReadJournal(const QString& path, Journal* out, QString* error);
constexpr qint64 kMaxJournalBytes = qint64(1) << 30;

// The header and the end of a journal file, without its records (the last
// lines are read to learn whether the run ended or was declined).
bool ReadJournalSummary(const QString& path, Journal* out, QString* error);

// The journals in `dir`, oldest first: summaries only, or with every record
// when `records`. Unreadable files are left out and named in `skipped`.
QList<Journal> ListJournals(const QString& dir, bool records = false,
                            QStringList* skipped = nullptr);

// Removes complete journals that are older than `maxAgeDays` and beyond the
// newest `keep` ones. Interrupted journals and foreign files are never
// removed. Returns the paths removed.
QStringList PruneJournals(const QString& dir, const QDateTime& now, int keep = 200,
                          int maxAgeDays = 90);
// The same over journals already listed (ListJournals order); the ones
// removed leave the list.
QStringList PruneJournals(QList<Journal>& journals, const QDateTime& now, int keep = 200,
                          int maxAgeDays = 90);

}  // namespace zuva
