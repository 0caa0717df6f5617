#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
constexpr int HandOverMs = 2000;
} // namespace

QString InstanceName(const QString &settingsFolder) {
    QByteArray key = QDir::cleanPath(QDir(settingsFolder).absolutePath()).toUtf8();
#ifdef Q_OS_UNIX
    key += '|' + QByteArray::number(quint64(getuid()));
#endif
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("pictora-") + QString::fromLatin1(hash.left(24));
}

bool HandOverToRunningCopy(const QString &name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(HandOverMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(HandOverMs))
        return false;
    // The running copy answers once it has taken the request; a copy that hangs does not
    // keep this start from showing its own window.
    return socket.waitForReadyRead(HandOverMs) && socket.readAll().startsWith("ok");
}

void ListenForLaterStarts(const QString &name, QObject *owner, QWidget *window) {
    auto *server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Taken over only when nobody listens on it (left by a copy that crashed); a running
        // copy too busy to answer the hand-over keeps its socket.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(HandOverMs)) {
            delete server;
            return;
        }
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            delete server;
            return;
        }
    }
    QPointer<QWidget> shown(window);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, shown] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, shown] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == ShowRequest && shown)
                    BringToFront(shown);
                socket->write("ok\n");
                socket->flush();
            });
        }
    });
}

void BringToFront(QWidget *window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
