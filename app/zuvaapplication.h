#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is
// shown in an error box and the program goes on.
class ZuvaApplication : public QApplication {
    Q_OBJECT
public:
    ZuvaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The title of the application ("ZUVA - КЕЛВОРА" until the main window
    // replaces it with its caption).
    static QString Title();
    static void ShowException(const QString& text);
};
