/*
 * Sets the application's names and the title property, and installs Qt's Russian translation. It
 * also wraps event delivery so that an exception thrown from any handler ends in an error box
 * instead of ending the program.
 */
#include "zuvaapplication.h"

#include "platform/platform.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

zuva::CZuvaApplication::CZuvaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Kelvora - Ostrel"));
    setApplicationName(QStringLiteral("zuva"));
    // Title() reads this property back, so replacing the property changes the caption of every
    // error box.
    setProperty("title", QStringLiteral("ZUVA - КЕЛВОРА"));
    InstallQtRussian(this);
}

bool zuva::CZuvaApplication::InstallQtRussian(QCoreApplication* app) {
    // Qt's own dialogs (file dialogs, message box buttons) in Russian.
    auto* qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that fails to load is deleted at once rather than left behind as a child of
        // app.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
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
        // An exception that is not a std::exception is shown with an empty text.
        ShowException(QString());
    }
    // After an exception the event is reported as not handled.
    return false;
}
