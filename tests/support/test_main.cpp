// Test entry point: a QApplication on the offscreen platform, with the
// scripted prompter and the fake clock installed for every test.
#include "fakes.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
class SeamReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        testenv::prompter().Reset();
        zuva::setPrompter(&testenv::prompter());
        zuva::setClock(&testenv::clock());
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelvora - Ostrel"));
    QApplication::setApplicationName(QStringLiteral("zuva-tests"));
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SeamReset);
    return RUN_ALL_TESTS();
}
