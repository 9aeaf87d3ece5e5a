// The real program, started as a process: it shows its pages, saves a
// picture of each and writes its start line to the log beside it.
#include "app/zuvaapplication.h"
#include "platform/cp1251.h"
#include "widgets/qtprompter.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

#include <gtest/gtest.h>

TEST(Startup, ProgramShowsEveryPageAndLogsItsStart) {
    const QString exe = QStringLiteral(ZUVA_EXE_PATH);
    // The log lives beside the executable and may already hold earlier runs, so its present size
    // marks where this run's lines begin.
    const QString logPath = QFileInfo(exe).dir().filePath(QStringLiteral("log2.txt"));
    QFile log(logPath);
    const qint64 before = log.exists() ? log.size() : 0;

    QTemporaryDir shots;
    QProcess zuva;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the pages render without a display; the 60 s wait expects
    // --screenshots to save the pictures into the temporary folder and then exit with code 0.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zuva.setProcessEnvironment(env);
    zuva.start(exe, {QStringLiteral("--screenshots"), shots.path()});
    ASSERT_TRUE(zuva.waitForFinished(60000)) << zuva.errorString().toStdString();
    EXPECT_EQ(zuva.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zuva.exitCode(), 0) << zuva.readAllStandardError().toStdString();

    // Each of the 14 pictures must exist and load, and the splash must come out exactly 515 by 254
    // pixels.
    for (const char* name :
         {"main.png", "diagram.png", "probe.png", "generator.png", "amplifier.png",
          "powermeter.png", "autocal.png", "autocal-chart.png", "manual.png", "saturation.png",
          "test.png", "report.png", "help.png", "splash.png"}) {
        const QImage image(QDir(shots.path()).filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(image.isNull()) << name;
    }
    EXPECT_EQ(QImage(QDir(shots.path()).filePath(QStringLiteral("splash.png"))).size(),
              QSize(515, 254));

    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(before);
    // Only the appended bytes are read and decoded from CP1251; in the log the start line ends
    // with a space and CR LF, which the stdout check trims away.
    const QString appended = zuva::FromCp1251(log.readAll());
    const QString startLine =
        QStringLiteral("[INFO]Start program: Испытание на устойчивость, версия 1.3.0.10 \r\n");
    EXPECT_TRUE(appended.contains(startLine)) << appended.toStdString();
    // The standard output carries the same line.
    EXPECT_TRUE(QString::fromLocal8Bit(zuva.readAllStandardOutput()).contains(startLine.trimmed()));
}

TEST(Startup, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, these three must still print and exit with code 0.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Each case pairs arguments with text expected somewhere in stdout: the version string, the
    // --simulate option in the help, and --probe-port in the help shown after --simulate.
    const QList<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("--version")}, QStringLiteral("zuva 1.3.0.10")},
        {{QStringLiteral("--help")}, QStringLiteral("--simulate")},
        {{QStringLiteral("--simulate"), QStringLiteral("-h")}, QStringLiteral("--probe-port")},
    };
    for (const auto& [args, expected] : cases) {
        QProcess zuva;
        zuva.setProcessEnvironment(env);
        zuva.start(QStringLiteral(ZUVA_EXE_PATH), args);
        ASSERT_TRUE(zuva.waitForFinished(20000)) << args.join(' ').toStdString();
        EXPECT_EQ(zuva.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        EXPECT_EQ(zuva.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(zuva.readAllStandardOutput()).contains(expected))
            << args.join(' ').toStdString();
    }
}

TEST(Startup, ATerminationSignalClosesTheProgramAsItsCloseButtonDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A fresh HOME with no XDG_CONFIG_HOME puts the settings file under the temporary .config,
        // where the last check looks for it.
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QProcess zuva;
        zuva.setProcessEnvironment(env);
        zuva.start(QStringLiteral(ZUVA_EXE_PATH), {QStringLiteral("--simulate")});
        ASSERT_TRUE(zuva.waitForStarted(10000));
        // The log lines are echoed on standard output: wait for the program
        // to be up (its splash second included).
        QByteArray out;
        // Polls up to 200 times at 100 ms, about 20 s, for the start line on stdout.
        for (int i = 0; i < 200 && !out.contains("Start program"); ++i) {
            zuva.waitForReadyRead(100);
            out += zuva.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("Start program")) << signal;
        QThread::msleep(2500);
        ::kill(zuva.processId(), signal);
        // The program must exit normally with code 0 within 20 s, and its closing line must name
        // the signal's number, such as 15 for SIGTERM on Linux.
        ASSERT_TRUE(zuva.waitForFinished(20000)) << signal;
        out += zuva.readAllStandardOutput();
        EXPECT_EQ(zuva.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(zuva.exitCode(), 0) << signal;
        EXPECT_TRUE(QString::fromLocal8Bit(out).contains(
            QStringLiteral("Сигнал %1: программа закрывается").arg(signal)))
            << signal;
        // The close ran: the settings were written.
        EXPECT_TRUE(QFile::exists(
            QDir(home.path()).filePath(QStringLiteral(".config/Kelvora - Ostrel.conf"))))
            << signal;
    }
}

TEST(Startup, QtsOwnDialogsSpeakRussianAndOpenWhereTheOperatorWasLast) {
    // Qt's translations must install on the test's own application: "Look in:" must come back in
    // Russian, and "File &name:" must no longer equal its English source.
    ASSERT_TRUE(zuva::CZuvaApplication::InstallQtRussian(qApp));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"),
              QStringLiteral("File &name:"));

    QTemporaryDir work;
    // gone lies in a folder that is never created.
    const QString gone = work.filePath(QStringLiteral("gone/cal.zvs"));
    // Nothing chosen yet: the documents or home, never the program's folder.
    const QString first = zuva::DialogStartPath(QString());
    EXPECT_NE(first, QDir::currentPath());
    EXPECT_TRUE(QFileInfo(first).isDir());
    // Remembering a file name makes its folder the start path; day.zvs itself is never written, so
    // only its folder has to exist for the last check.
    zuva::RememberDialogFolder(work.filePath(QStringLiteral("day.zvs")));
    EXPECT_EQ(zuva::DialogStartPath(QString()), work.path());
    // A name whose folder is gone opens in the last folder, with its name.
    EXPECT_EQ(zuva::DialogStartPath(gone), work.filePath(QStringLiteral("cal.zvs")));
    // A name where it still is stays as given.
    const QString here = work.filePath(QStringLiteral("day.zvs"));
    EXPECT_EQ(zuva::DialogStartPath(here), here);
}
