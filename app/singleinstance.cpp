/*
 * Keeps one program per lock file. The first start takes a QLockFile and listens on a local server
 * whose name comes from the lock's absolute path. Each later start fails the lock, connects to
 * that server, sends one line and returns false. In the owner, every incoming connection becomes
 * one raiseRequested signal.
 */
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

zuva::CSingleInstance::CSingleInstance(const QString& lockPath, QObject* parent)
    : QObject(parent), lockPath_(lockPath), lock_(lockPath) {
    lock_.setStaleLockTime(0);  // a lock is stale only when its process is gone
}

zuva::CSingleInstance::~CSingleInstance() = default;

QString zuva::CSingleInstance::ServerName() const {
    const QByteArray key = QCryptographicHash::hash(
        QFileInfo(lockPath_).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    // The name is "zuva-" plus the first 16 hex digits of the SHA-1 of the absolute lock path.
    // Starts that share a data folder meet at the same server, and starts with different folders
    // do not.
    return QStringLiteral("zuva-") + QString::fromLatin1(key.toHex().left(16));
}

bool zuva::CSingleInstance::Claim() {
    QDir().mkpath(QFileInfo(lockPath_).absolutePath());
    if (lock_.tryLock(0)) {
        server_ = new QLocalServer(this);
        QLocalServer::removeServer(ServerName());  // what a killed program left
        server_->listen(ServerName());
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // The payload is never read: any connection counts as one raise request.
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                s->deleteLater();
                emit raiseRequested();
            }
        });
        return true;
    }
    // The first program is asked to show itself.
    QLocalSocket s;
    s.connectToServer(ServerName());
    // If the owner does not accept within a second, nothing is sent and this start still returns
    // false.
    if (s.waitForConnected(1000)) {
        s.write("raise\n");
        s.waitForBytesWritten(1000);
        s.disconnectFromServer();
    }
    return false;
}

qint64 zuva::CSingleInstance::OwnerPid() const {
    qint64 pid = 0;
    QString host, app;
    lock_.getLockInfo(&pid, &host, &app);
    return pid;
}
