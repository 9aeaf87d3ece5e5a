#pragma once

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, kill, Ctrl+C) turned into
// a Qt signal on the event loop, so that the program can close as the
// window's close button does instead of dying where it stands.

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace zuva {

class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Catches these signals from now on; false when that is not possible
    // here (the program then keeps the system's default).
    bool Watch(std::initializer_list<int> signals_);

signals:
    void received(int signal);

private:
    void Drain();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zuva
