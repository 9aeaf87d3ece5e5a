// The program as its own process against zuva-stand-sim, on the real clock,
// killed for real in the middle of a calibration: what it stored comes back
// from its journal and the run finishes; a termination signal closes it with
// the generator's output off, the settings written and the journal ended.
#include "calibration/caljournal.h"
#include "platform/journal.h"
#include "tables/cfiledata.h"
#include "support/standsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace zuva;

namespace {

// "frequency,const,Point1..Point4,level,best" rows keyed by frequency text.
QMap<QString, QStringList> ParseTable(const QString& csv) {
    QMap<QString, QStringList> rows;
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        rows.insert(cells.value(0), cells);
    }
    return rows;
}

// The table the program printed between `marker` and "TABLE END".
QString PrintedTable(const QString& out, const QString& marker) {
    const int a = out.indexOf(marker + QLatin1Char('\n'));
    if (a < 0) return {};
    const int from = a + marker.size() + 1;
    return out.mid(from, out.indexOf(QStringLiteral("TABLE END"), from) - from);
}

}  // namespace

class Crash : public testing::Test {
protected:
    void SetUp() override {
        StandSimAddress at;
        ASSERT_TRUE(
            StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH),
                          {QStringLiteral("--probe-delay"), QStringLiteral("5"),
                           QStringLiteral("--log"), home.filePath(QStringLiteral("stand.log"))},
                          &at));
        generator = at.generator;
        probePort = at.probePort;
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        sim.kill();
        sim.waitForFinished(3000);
    }
    void Start(const QString& action, const QMap<QString, QString>& more = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = more.begin(); it != more.end(); ++it) env.insert(it.key(), it.value());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("ZUVA_OPERATOR"), action);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        out.clear();
        program.start(
            QStringLiteral(ZUVA_OPERATED_PATH),
            {QStringLiteral("--generator"), generator, QStringLiteral("--probe-port"), probePort});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    QString JournalFolder() const {
        return QDir(home.path()).filePath(QStringLiteral(".local/share/zuva/journal"));
    }
    // The one journal of the run, as written so far.
    QByteArray JournalBytes() const {
        const QStringList files =
            QDir(JournalFolder()).entryList({QStringLiteral("*.zvj")}, QDir::Files);
        if (files.size() != 1) return {};
        QFile f(QDir(JournalFolder()).filePath(files.first()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lets the program run until `done` or the time is up, collecting its output.
    bool Until(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            program.waitForReadyRead(50);
            out += QString::fromLocal8Bit(program.readAll());
        }
        return done();
    }
    // The stand's command log, one line each ("1432.840 GEN ATT 55").
    QStringList StandLog() const {
        QFile log(home.filePath(QStringLiteral("stand.log")));
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // What the generator was sent from line `from` of the stand's log on.
    QStringList GeneratorCommandsFrom(int from) const {
        QStringList out;
        const QStringList log = StandLog();
        for (int i = from; i < log.size(); ++i)
            if (log[i].section(QLatin1Char(' '), 1, 1) == QLatin1String("GEN"))
                out << log[i].section(QLatin1Char(' '), 2);
        return out;
    }
    // A calibration file of `rows` rows from 80 MHz, level 120.
    QString TestFile(int rows) {
        CFileData f;
        f.SetFileName(home.filePath(QStringLiteral("day.zvs")));
        f.SetStartFreq(80);
        f.SetEndFreq(80 + rows - 1);
        f.SetDefLevel(3);
        for (int i = 0; i < rows; ++i) f.AddRow({float(80 + i), 120, 0});
        EXPECT_TRUE(f.Save());
        return f.FileName;
    }
    // The generator commands that turn RF on or shape it.
    static bool Radiates(const QString& c) {
        for (const char* head : {"FREQ", "ATT", "OUTPut:STATe ON", "AM", "PULM"})
            if (c.startsWith(QLatin1String(head))) return true;
        return false;
    }
    QString LastOutputCommand() const {
        QString last;
        for (const QString& c : GeneratorCommandsFrom(0))
            if (c.startsWith(QLatin1String("OUTPut:STATe ")) && !c.endsWith(QLatin1Char('?')))
                last = c;
        return last;
    }
    // Every row the journal says was played reached the generator as its
    // FREQ and then its ATT, in that order, and no row is recorded twice.
    void ExpectJournalRowsInTheStandsLog() {
        const QStringList sent = GeneratorCommandsFrom(0);
        int from = 0;
        for (const QByteArray& line : JournalBytes().split('\n')) {
            if (!line.contains("\"e\":\"row\"")) continue;
            const QJsonObject r = QJsonDocument::fromJson(line).object();
            const QString freq =
                QStringLiteral("FREQ %1 KHz")
                    .arg(qRound64(r.value(QStringLiteral("mhz")).toDouble() * 1000));
            const QString att =
                QStringLiteral("ATT %1").arg(r.value(QStringLiteral("att")).toInt());
            const int f = int(sent.indexOf(freq, from));
            ASSERT_GE(f, 0) << freq.toStdString() << " is in the journal, not in the stand's log";
            const int a = int(sent.indexOf(att, f));
            ASSERT_GE(a, 0) << att.toStdString() << " after " << freq.toStdString();
            from = a + 1;
        }
    }
    bool Ended(int ms) {
        return Until([&] { return program.state() == QProcess::NotRunning; }, ms);
    }
    QString Cli(const QStringList& args, int* rc) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(ZUVA_CLI_PATH), args);
        cli.waitForFinished(20000);
        *rc = cli.exitCode();
        return QString::fromUtf8(cli.readAllStandardOutput());
    }

    QTemporaryDir home;
    QProcess sim;
    QProcess program;
    QString generator, probePort;
    QString out;
};

TEST_F(Crash, AKilledCalibrationComesBackFromItsJournalAndFinishes) {
    Start(QStringLiteral("calibrate"));
    // Killed in point 2, several rows after point 1 was done (8 rows a point).
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"reading\"") >= 11; }, 120000))
        << out.toStdString();
    program.kill();  // SIGKILL: no handler runs
    ASSERT_TRUE(program.waitForFinished(5000));
    out += QString::fromLocal8Bit(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    // Every reading the event log shows is in the journal, with its value.
    int rc = -1;
    const QString shown =
        Cli({QStringLiteral("journal"), QStringLiteral("show"), QStringLiteral("--last")}, &rc);
    ASSERT_EQ(rc, 0);
    const QMap<QString, QStringList> before = ParseTable(shown);
    static const QRegularExpression field(
        QStringLiteral("\\[FIELD\\]([0-9.]+),([0-9.]+);Point(\\d+);([^;]+);"));
    int logged = 0;
    for (auto m = field.globalMatch(out); m.hasNext();) {
        const auto f = m.next();
        const QStringList row = before.value(QString::number(f.captured(1).toDouble(), 'f', 3));
        ASSERT_FALSE(row.isEmpty()) << f.captured(0).toStdString();
        const double value = row.value(1 + f.captured(3).toInt()).toDouble();
        EXPECT_NEAR(value, f.captured(4).toDouble(), 1e-6 * value) << f.captured(0).toStdString();
        ++logged;
    }
    int stored = 0;
    for (const QStringList& row : before)
        for (int k = 1; k <= 4; ++k) stored += row.value(1 + k).isEmpty() ? 0 : 1;
    EXPECT_GE(logged, 10);
    // The journal line goes out before the log line: at most one more.
    EXPECT_GE(stored, logged);
    EXPECT_LE(stored, logged + 1);

    // A fresh start offers the run back, gets exactly those readings, and
    // finishes it.
    Start(QStringLiteral("restore"));
    ASSERT_TRUE(Until([&] { return program.state() == QProcess::NotRunning; }, 120000))
        << out.toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("ASKED Восстановить прерванную калибровку?")));
    const QMap<QString, QStringList> restored =
        ParseTable(PrintedTable(out, QStringLiteral("RESTORED")));
    ASSERT_EQ(restored.size(), before.size()) << out.toStdString();
    for (auto it = before.begin(); it != before.end(); ++it)
        for (int c = 1; c <= 5; ++c)  // const and the four points
            EXPECT_EQ(restored.value(it.key()).value(c), it.value().value(c))
                << it.key().toStdString();
    const QMap<QString, QStringList> done =
        ParseTable(PrintedTable(out, QStringLiteral("EVALUATED")));
    ASSERT_EQ(done.size(), before.size()) << out.toStdString();
    for (auto it = done.begin(); it != done.end(); ++it) {
        for (int k = 1; k <= 4; ++k) EXPECT_FALSE(it.value().value(1 + k).isEmpty()) << k;
        EXPECT_FALSE(it.value().value(6).isEmpty()) << "evaluated level";
        // What was stored before the kill was kept, not measured again.
        for (int c = 1; c <= 5; ++c)
            if (!before.value(it.key()).value(c).isEmpty()) {
                EXPECT_EQ(it.value().value(c), before.value(it.key()).value(c));
            }
    }
    // The journal says the run is complete; it is not offered again.
    Journal j;
    QString error;
    const QStringList files = QDir(JournalFolder()).entryList({QStringLiteral("*.zvj")});
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(ReadJournal(QDir(JournalFolder()).filePath(files.first()), &j, &error))
        << error.toStdString();
    EXPECT_EQ(j.endResult, QStringLiteral("complete"));
    EXPECT_EQ(j.Count(QStringLiteral("restored")), 1);
    EXPECT_EQ(j.Count(QStringLiteral("evaluated")), 1);

    // Its report states every frequency of the grid with a verdict.
    const QString pdf = home.filePath(QStringLiteral("r.pdf"));
    Cli({QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
         QStringLiteral("--out"), pdf},
        &rc);
    ASSERT_EQ(rc, 0);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (auto it = done.begin(); it != done.end(); ++it)
        EXPECT_TRUE(words.contains(it.key())) << it.key().toStdString();
    static const QRegularExpression verdict(
        QStringLiteral("(?<!\\w)(однородно|неоднородно|неполно)(?!\\w)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // one per frequency, and one of each in the legend
    EXPECT_EQ(words.count(verdict), done.size() + 3);
}

TEST_F(Crash, ATerminationSignalInARunSwitchesTheOutputOffAndEndsTheJournal) {
    Start(QStringLiteral("calibrate"));
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"reading\"") >= 3; }, 120000))
        << out.toStdString();
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Until([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << out.right(3000).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << out.right(8000).toStdString();
    // The journal ended, as closed in the middle of the run.
    const QList<QByteArray> lines = JournalBytes().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("\"e\":\"end\"")) << lines.last().constData();
    EXPECT_TRUE(lines.last().contains("\"result\":\"closed\"")) << lines.last().constData();
    // The settings were written.
    EXPECT_TRUE(
        QFile::exists(QDir(home.path()).filePath(QStringLiteral(".config/Kelvora - Ostrel.conf"))));
    // The generator's last output command switched it off.
    QFile log(home.filePath(QStringLiteral("stand.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QString lastOutput;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains("OUTPut:STATe ")) lastOutput = QString::fromLatin1(line);
    EXPECT_TRUE(lastOutput.contains(QStringLiteral("OFF"))) << lastOutput.toStdString();
}

TEST_F(Crash, ASignalWhileAStopPointBoxIsOpenTurnsNoRfOnAndEndsTheJournalClosed) {
    // The operator left the stop point's box open at 82 MHz.
    Start(
        QStringLiteral("calibrate"),
        {{QStringLiteral("ZUVA_STOP_AT"), QStringLiteral("82")},
         {QStringLiteral("ZUVA_HOLD"), QStringLiteral("Внимание!\n\nОстановка по установленной")}});
    ASSERT_TRUE(Until([&] { return out.contains(QStringLiteral("HOLDING")); }, 120000))
        << out.toStdString();
    QThread::msleep(300);
    const int before = StandLog().size();
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Until([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitCode(), 0) << out.right(3000).toStdString();
    // From the signal on, nothing turned RF on or set a level; it ended off.
    const QStringList sent = GeneratorCommandsFrom(before);
    for (const QString& c : sent) {
        EXPECT_FALSE(c.startsWith(QLatin1String("OUTPut:STATe ON")))
            << sent.join('|').toStdString();
        EXPECT_FALSE(c.startsWith(QLatin1String("ATT "))) << sent.join('|').toStdString();
    }
    QString lastOutput;
    for (const QString& c : GeneratorCommandsFrom(0))
        if (c.startsWith(QLatin1String("OUTPut:STATe ")) && !c.endsWith(QLatin1Char('?')))
            lastOutput = c;
    EXPECT_EQ(lastOutput, QStringLiteral("OUTPut:STATe OFF"));
    const QList<QByteArray> lines = JournalBytes().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("\"result\":\"closed\"")) << lines.last().constData();
}

TEST_F(Crash, AJournalThatCannotBeWrittenIsAskedAboutBeforeAnythingIsSent) {
    // A file where the journal folder should be.
    QDir().mkpath(QFileInfo(JournalFolder()).absolutePath());
    {
        QFile blocker(JournalFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Start(QStringLiteral("test"),
          {{QStringLiteral("ZUVA_TEST_FILE"), TestFile(21)},
           {QStringLiteral("ZUVA_HOLD"), QStringLiteral("Журнал прогона не записывается")}});
    ASSERT_TRUE(Until([&] { return out.contains(QStringLiteral("HOLDING")); }, 60000))
        << out.toStdString();
    const int started = int(out.indexOf(QStringLiteral("STARTING TEST")));
    ASSERT_GE(started, 0);
    QThread::msleep(1500);  // what a dwell timer behind the question would have played
    // Nothing that tunes or radiates went to the generator.
    for (const QString& c : GeneratorCommandsFrom(0)) EXPECT_FALSE(Radiates(c)) << c.toStdString();
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Ended(20000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(LastOutputCommand(), QStringLiteral("OUTPut:STATe ON"));
}

TEST_F(Crash, TheSilentProbeQuestionHoldsTheOutputOffAndASignalLeavesItUnanswered) {
    Start(QStringLiteral("calibrate"),
          {{QStringLiteral("ZUVA_HOLD"), QStringLiteral("Датчик поля не отвечает")}});
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"reading\"") >= 2; }, 120000))
        << out.toStdString();
    QTcpSocket control;
    const QStringList p = generator.split(QStringLiteral("::"));
    control.connectToHost(p.value(1), quint16(p.value(2).toUInt()));
    ASSERT_TRUE(control.waitForConnected(3000));
    control.write("SIM:PROBE:MUTE 1\n");
    control.waitForBytesWritten(1000);
    ASSERT_TRUE(Until([&] { return out.contains(QStringLiteral("HOLDING")); }, 30000))
        << out.toStdString();
    QThread::msleep(300);
    // While the question waits for a person, the output is off.
    EXPECT_EQ(LastOutputCommand(), QStringLiteral("OUTPut:STATe OFF"));
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Ended(20000));
    EXPECT_EQ(program.exitCode(), 0) << out.right(2000).toStdString();
    // The signal is no answer: the journal ends with the program, and its
    // run is offered again.
    const QList<QByteArray> lines = JournalBytes().trimmed().split('\n');
    EXPECT_TRUE(lines.last().contains("\"result\":\"closed\"")) << lines.last().constData();
    EXPECT_TRUE(RestorableCalibration(JournalFolder()).has_value());
    EXPECT_EQ(LastOutputCommand(), QStringLiteral("OUTPut:STATe OFF"));
}

TEST_F(Crash, ASignalDuringTheRestoreQuestionDeclinesNothing) {
    Start(QStringLiteral("calibrate"));
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"reading\"") >= 2; }, 120000));
    program.kill();
    program.waitForFinished(5000);
    out.clear();
    Start(QStringLiteral("idle"),
          {{QStringLiteral("ZUVA_HOLD"), QStringLiteral("Восстановить прерванную калибровку?")}});
    ASSERT_TRUE(Until([&] { return out.contains(QStringLiteral("HOLDING")); }, 60000))
        << out.toStdString();
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Ended(20000));
    EXPECT_FALSE(JournalBytes().contains("\"e\":\"declined\""));
    EXPECT_TRUE(RestorableCalibration(JournalFolder()).has_value());
}

TEST_F(Crash, AStartAfterAKillSwitchesOffTheGeneratorTheKilledTestLeftOn) {
    Start(QStringLiteral("test"), {{QStringLiteral("ZUVA_TEST_FILE"), TestFile(10)},
                                   {QStringLiteral("ZUVA_DWELL_MS"), QStringLiteral("1000")}});
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"row\"") >= 2; }, 60000))
        << out.toStdString();
    QThread::msleep(300);
    program.kill();  // SIGKILL in the middle of a row: nothing of the program runs
    program.waitForFinished(5000);
    ASSERT_EQ(LastOutputCommand(), QStringLiteral("OUTPut:STATe ON"));
    ExpectJournalRowsInTheStandsLog();
    EXPECT_FALSE(JournalBytes().contains("\"e\":\"end\""));
    const int killedAt = StandLog().size();
    out.clear();
    Start(QStringLiteral("idle"));
    ASSERT_TRUE(
        Until([&] { return out.contains(QStringLiteral("ASKED Прерванный прогон мог оставить")); },
              60000))
        << out.toStdString();
    EXPECT_TRUE(GeneratorCommandsFrom(killedAt).contains(QStringLiteral("OUTPut:STATe OFF")));
    EXPECT_EQ(LastOutputCommand(), QStringLiteral("OUTPut:STATe OFF"));
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Ended(20000));
    // Once: the next start does not do it again.
    out.clear();
    Start(QStringLiteral("idle"));
    QThread::msleep(3000);
    out += QString::fromLocal8Bit(program.readAll());
    EXPECT_FALSE(out.contains(QStringLiteral("Прерванный прогон мог оставить")))
        << out.toStdString();
}

TEST_F(Crash, ASecondProgramOnTheSameStandSaysSoAndGoesAway) {
    Start(QStringLiteral("calibrate"));
    ASSERT_TRUE(Until([&] { return JournalBytes().count("\"e\":\"reading\"") >= 1; }, 120000));
    QProcess second;
    QProcessEnvironment env = program.processEnvironment();
    env.insert(QStringLiteral("ZUVA_OPERATOR"), QStringLiteral("idle"));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ZUVA_OPERATED_PATH), {QStringLiteral("--generator"), generator,
                                                      QStringLiteral("--probe-port"), probePort});
    ASSERT_TRUE(second.waitForFinished(20000));
    const QString said = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitCode(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ZUVA уже запущена"))) << said.toStdString();
    // The live journal was neither offered nor touched.
    EXPECT_FALSE(said.contains(QStringLiteral("Восстановить")));
    EXPECT_FALSE(JournalBytes().contains("\"e\":\"declined\""));
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(Crash, ASignalNeverWaitsForAPersonEvenWhenTheSettingsCannotBeWritten) {
    Start(QStringLiteral("idle"));
    ASSERT_TRUE(Until([&] { return out.contains(QStringLiteral("OPERATING")); }, 30000));
    // The settings file's place is taken by a folder: no save can succeed.
    const QString conf =
        QDir(home.path()).filePath(QStringLiteral(".config/Kelvora - Ostrel.conf"));
    QFile::remove(conf);
    ASSERT_TRUE(QDir().mkpath(conf));
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(Ended(15000)) << "the program waited for somebody to close a box";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(out.contains(
        QStringLiteral("Без ответа (программа закрывается): Не удалось сохранить настройки")))
        << out.right(2000).toStdString();
}
