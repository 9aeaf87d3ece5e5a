#pragma once

// The VKG signal generator: the program's one link to it (VISA session,
// connection status, status log lines, RF indicators), the level and
// attenuator mappings, and CGeneratorVKG, one generator setting with the
// command sequences that send it. Commands are fire-and-forget: only the
// connection itself is checked.

#include "visa.h"
#include "instruments/standconfig.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <QObject>

namespace zuva {

constexpr int GEN_POWER = 0x1111;
constexpr int GEN_ATT = 0x2222;

// The VKG generators' USB identifiers, as they appear in the resource string.
constexpr unsigned kVkgUsbVendorId = 0x2E88;
constexpr unsigned kVkgUsbProductId = 0x0006;

// The frequencies the generator plays, kHz.
constexpr int kVkgMinFrequencyKHz = 30000;
constexpr int kVkgMaxFrequencyKHz = 6000000;

// A serial number longer than this is refused.
constexpr int kMaxGeneratorSerial = 19;

// Level 0..255 <-> attenuator code (the complement of the level rotated
// left by one bit): level 0 -> 255, 127 -> 1, 128 -> 254, 255 -> 0.
int LevelToAttCode(int level);
int AttCodeToLevel(int code);
// 255 * (dBm + 40) / 70 in integer arithmetic, not clamped.
int DbmToLevel(int dbm);
// The size of one level in dB of generator output: the 255 steps from level
// 0 (-40 dBm) to level 255 (+30 dBm) are 70/255 dB each. Everything that
// turns levels into dB (the uniform-field window, the saturation check, the
// fast regulator, the simulated stand, the reports) takes it from here.
constexpr double kVkgDbPerLevel = 70.0 / 255.0;
// The generator output in dBm that a level stands for.
double LevelToDbm(double level);

// The commands of modulation entry 1..11 with its tail (empty for 0 and for
// indexes outside the table).
QList<QByteArray> ModulationCommands(int index, int depthPercent);

// Leading decimal digits of a reply as an integer (anything else counts as 0).
int ReplyAsInt(const QByteArray& reply);
// A reply for the log: without its line end.
QString ReplyText(const QByteArray& reply);

// The generator driver: the VISA session and the whole SCPI command set of
// the VKG generators. Pages and runs call it; nobody else writes SCPI.
class CGeneratorLink : public QObject {
    Q_OBJECT
public:
    // With a resource, Connect opens it instead of the generator's USB one
    // (a LAN generator, the simulated stand); it is the stand's, fixed for
    // the link's life.
    explicit CGeneratorLink(QString resourceOverride = {},
                            GeneratorFamily family = GeneratorFamily::Vkg,
                            QObject* parent = nullptr);
    GeneratorFamily Family() const { return family_; }
    // The family and resource the operator chose (on a disconnected link;
    // a stand that named its generator keeps its own).
    bool StandNamedGenerator() const { return !resourceOverride.isEmpty(); }
    void Choose(GeneratorFamily family, const QString& resource);
    // A generic SCPI generator: what "*IDN?" said at connect (empty for the
    // VKG family, which is named by its serial number).
    QString Identity() const { return identity_; }
    // A generic SCPI generator reads its error queue after every step; the
    // errors since the last call, in the instrument's words (empty: none).
    QString TakeStepError();

    // 0 while connected, -1 otherwise.
    int ConnectStatus() const { return connectStatus; }
    bool Connected() const { return connectStatus == 0; }
    QString ResourceOverride() const { return resourceOverride; }

    // Opens the generator with this serial number; 0 when connected, -1
    // otherwise (with "Ошибка соединения!" in the log).
    int Connect(const QString& serial);
    // "*RST", close, "Закрыто".
    void Disconnect();

    static QString UsbResource(const QString& serial);
    // Empty when the serial number may go into a resource string, otherwise
    // why not.
    static QString SerialProblem(const QString& serial);

    // Sends a command. A failed write on an open session means the link is
    // lost (see LinkLost).
    void Send(const QByteArray& command);
    // Sends a query and returns its reply; empty when nothing came back
    // (never the previous reply). No answer on an open session means the
    // link is lost.
    QByteArray Query(const QByteArray& query);
    // The open session stopped working (a write failed or a query got no
    // answer). The session is closed and connectStatus is -1; the runs stop
    // on it. Cleared by the next successful Connect.
    bool LinkLost() const { return lost_; }
    QString LostReason() const { return lostReason_; }
    QString Resource() const { return resource_; }
    // The command set. Each is fire-and-forget on a working link; a failure
    // marks the link lost.
    // The safe output level, -40 dBm, before anything that may raise it.
    void SafePower();
    void SetFrequencyKHz(int kHz);
    // The frequency last sent, kHz (0: none since the link was made).
    int SentFrequencyKHz() const { return sentKHz_; }
    // The power as the operator typed it (a decimal number of dBm).
    void SetPowerText(const QByteArray& dbm);
    void SetPowerDbm(int dbm);
    void SetAttCode(int code);
    void OutputOn();
    void OutputOff();
    // "*RST" and the safe level; with clear, "*CLS" too.
    void Reset(bool clear = false);
    // Modulation entry 1..11 with its depth; false (nothing sent) for others.
    bool ModulationOn(int index, int depthPercent);
    void ModulationOff();
    // Queries, for the generator page's status lines.
    QByteArray QueryFrequency() { return Query("FREQ?\n"); }
    QByteArray QueryPower() { return Query("POW?\n"); }
    bool QueryOutputOn() { return ReplyAsInt(Query("OUTPut:STATe?\n")) != 0; }
    QByteArray QueryError() { return Query("SYSTem:ERRor?\n"); }
    QByteArray QueryIdentity() { return Query("*IDN?\n"); }
    QByteArray QueryEventStatus() { return Query("*ESR?\n"); }

    // Closes the session without a reset (a page that goes away).
    void CloseSession() {
        session.Close();
        connectStatus = -1;
    }
    // Called with every line written, for tests and the transcript.
    void SetWriteObserver(std::function<void(const QByteArray&)> observer) {
        session.SetWriteObserver(std::move(observer));
    }
    QByteArray LastReply() const { return session.Reply(); }

    void Log(const QString& line) { emit logLine(line); }
    void SetRfIndicators(bool on) { emit rfIndicators(on); }

signals:
    // A line for the generator status log.
    void logLine(const QString& line);
    // The RF indicators of the test and saturation pages.
    void rfIndicators(bool on);
    // The link was lost: the resource and the transport's reason.
    void linkLost(const QString& resource, const QString& reason);

private:
    void Lose(const QString& reason);
    int connectStatus = -1;
    QString resourceOverride;
    QString chosenResource_;
    int sentKHz_ = 0;
    GeneratorFamily family_ = GeneratorFamily::Vkg;
    QString identity_;
    QStringList stepErrors_;
    bool Scpi() const { return family_ == GeneratorFamily::Scpi; }
    // The end of a step on a generic SCPI generator: its error queue read
    // to the end, every error logged.
    void EndStep();
    CVisaSession session;
    bool lost_ = false;
    QString lostReason_;
    QString resource_;
};

// One generator setting (frequency, level or power, limits) and the command
// sequences that send it over its link.
class CGeneratorVKG {
public:
    explicit CGeneratorVKG(CGeneratorLink& link) : link_(&link) {}

    bool SetFrequency(int kHz);
    int GetFrequency() const { return frequencyKHz; }
    void SetMinFrequency(int kHz);
    void SetMaxFrequency(int kHz);
    int GetMinFrequency() const { return minFrequencyKHz; }
    int GetMaxFrequency() const { return maxFrequencyKHz; }
    bool SetLevel(int level);
    int GetLevel() const { return AttCodeToLevel(attCode); }
    int GetAttCode() const { return attCode; }
    void SetMaxPower(int dBm) { maxLevel = DbmToLevel(dBm); }
    int GetMaxLevel() const { return maxLevel; }
    int GetMinLevel() const { return 0; }
    void SetPower(int dBm) { powerDbm = dBm < 10 ? dBm : 10; }
    int GetPower() const { return powerDbm; }
    // Current level plus the regulation step for a field shortfall in dB.
    int NextLevel(float deviationDb) const;
    // dB of output per level.
    static constexpr double DbPerLevel() { return kVkgDbPerLevel; }

    // False when a generic SCPI generator reported errors during the
    // sequence (they are in its log; the sequence went out whole).
    bool Apply(int mode);
    void OutputOn();
    void OutputOff();
    void Reset();
    CGeneratorLink& Link() const { return *link_; }

private:
    CGeneratorLink* link_;
    int frequencyKHz = 30000;
    int minFrequencyKHz = 30000;
    int maxFrequencyKHz = 6000000;
    int attCode = 255;
    int maxLevel = 255;
    int powerDbm = -40;
};

// The regulation step of NextLevel.
int LevelStep(float deviationDb);

}  // namespace zuva
