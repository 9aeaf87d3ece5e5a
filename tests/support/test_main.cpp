// Test entry point: a QApplication on the offscreen platform, with the
// scripted prompter and the fake clock installed for every test.
#include "fakes.h"
#include "platform/journal.h"
#include "widgets/windowevents.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QTemporaryDir* journalRoot = nullptr;

class SeamReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        // Every test starts with no journals of its own.
        zuva::SetJournalDir(journalRoot->filePath(QString::fromLatin1(info.test_suite_name()) +
                                                  QLatin1Char('.') +
                                                  QString::fromLatin1(info.name())));
        testenv::Prompter().Reset();
        zuva::SetPrompter(&testenv::Prompter());
        zuva::SetClock(&testenv::Clock());
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings go to a folder of this run, never to the user's own.
    QTemporaryDir settingsDir;
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir journals;
    journalRoot = &journals;
    QApplication app(argc, argv);
    zuva::InstallWindowEventPump();
    QApplication::setOrganizationName(QStringLiteral("Kelvora - Ostrel"));
    QApplication::setApplicationName(QStringLiteral("zuva-tests"));
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SeamReset);
    return RUN_ALL_TESTS();
}
