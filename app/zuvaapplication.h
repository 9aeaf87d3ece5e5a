#pragma once

#include <QApplication>
namespace zuva {

// The application object: an exception that escapes an event handler is
// shown in an error box and the program goes on.
class CZuvaApplication : public QApplication {
    Q_OBJECT
public:
    CZuvaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The title of the application ("ZUVA - КЕЛВОРА" until the main window
    // replaces it with its caption).
    static QString Title();
    static void ShowException(const QString& text);
    // Installs Qt's Russian translation of its own dialogs; false when the
    // translation is not installed.
    static bool InstallQtRussian(QCoreApplication* app);
};

}  // namespace zuva
