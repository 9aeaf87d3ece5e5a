#include "zuvaapplication.h"

#include "platform/platform.h"

#include <exception>

zuva::CZuvaApplication::CZuvaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Kelvora - Ostrel"));
    setApplicationName(QStringLiteral("zuva"));
    setProperty("title", QStringLiteral("ZUVA - КЕЛВОРА"));
}

QString zuva::CZuvaApplication::Title() {
    return qApp ? qApp->property("title").toString() : QString();
}

void zuva::CZuvaApplication::ShowException(const QString& text) {
    zuva::Prompter().message(zuva::MsgIcon::Error, Title(), text, zuva::MsgOk);
}

bool zuva::CZuvaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return false;
}
