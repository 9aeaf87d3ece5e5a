#pragma once

// One program per user and data folder: the stand's generator and the run
// journals belong to one process. A second start finds the first by its
// lock, asks it to bring its window forward and goes away.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace zuva {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // The lock beside the journal folder (so that a program started with its
    // own data folder, the screenshot tour, counts on its own).
    explicit CSingleInstance(const QString& lockPath, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this is the only program; otherwise the first one has been
    // asked to come forward.
    bool Claim();
    // The PID of the program that holds the lock (0 when unknown).
    qint64 OwnerPid() const;

signals:
    // Another start asked for this program's window.
    void raiseRequested();

private:
    QString ServerName() const;
    QString lockPath_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace zuva
