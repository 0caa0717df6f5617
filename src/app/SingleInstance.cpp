#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#else
#include "platform/LocalStream.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    // A copy on another display (a second log-in of the same user) would come to the front
    // where this user cannot see it: each display session has a copy of its own.
    // (A Wayland display's name is a socket in the session's runtime folder; the toolkit
    // sets that folder's variable itself when it is missing, so it is read only beside one.)
    key += '|' + qgetenv("DISPLAY");
    if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty())
        key += '|' + wayland + '|' + qgetenv("XDG_RUNTIME_DIR");
#endif
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("pictora-") + QString::fromLatin1(hash.left(24));
}

#ifdef Q_OS_WIN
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

#else
namespace {
// The socket a copy of ours listens on is this user's own: a socket another user put at the
// (predictable) name in the shared temporary folder could otherwise answer "ok" and keep
// this start from showing any window.
bool OwnSocket(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::getuid();
}
} // namespace

bool HandOverToRunningCopy(const QString &name) {
    const QString path = LocalServerPath(name);
    LocalStream socket;
    if (!OwnSocket(path) || !socket.Connect(path, HandOverMs))
        return false;
    if (!socket.WriteAll(ShowRequest, HandOverMs))
        return false;
    // The running copy answers once it has taken the request; a copy that hangs does not
    // keep this start from showing its own window.
    return socket.ReadLine(HandOverMs).startsWith("ok");
}

namespace {
// A listening socket at `path`, reachable by this user alone: made in a private folder
// beside it and moved into place, so it is never open to others even for a moment.
int ListenAt(const QString &path) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.pictora-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return -1;
    const QByteArray made = folder + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int fd = -1;
    if (size_t(made.size()) < sizeof address.sun_path &&
        size_t(target.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, made.constData(), size_t(made.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    const bool listening =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 16) == 0 &&
        ::rename(made.constData(), target.constData()) == 0;
    ::unlink(made.constData());
    ::rmdir(folder.constData());
    if (!listening && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Answers one later start: reads its request line and says "ok".
void Answer(int client, const QPointer<QWidget> &shown, QObject *owner) {
    auto *notifier = new QSocketNotifier(client, QSocketNotifier::Read, owner);
    auto line = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [=] {
        char chunk[256];
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            line->append(chunk, got);
        const bool whole = line->contains('\n');
        if (got > 0 && !whole && line->size() < 4096)
            return;
        if (whole) {
            if (line->left(line->indexOf('\n') + 1) == ShowRequest && shown)
                BringToFront(shown);
            ::send(client, "ok\n", 3, MSG_NOSIGNAL);
        }
        notifier->setEnabled(false);
        ::close(client);
        notifier->deleteLater();
    });
}
} // namespace

void ListenForLaterStarts(const QString &name, QObject *owner, QWidget *window) {
    const QString path = LocalServerPath(name);
    int server = -1;
    {
        // Taken over only when nobody listens on it (left by a copy that crashed); a running
        // copy too busy to answer the hand-over keeps its socket.
        LocalStream probe;
        if (!OwnSocket(path) || !probe.Connect(path, HandOverMs))
            server = ListenAt(path);
    }
    if (server < 0)
        return;
    struct stat made {};
    const QByteArray file = QFile::encodeName(path);
    const bool known = ::lstat(file.constData(), &made) == 0;
    auto *notifier = new QSocketNotifier(server, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QObject::destroyed, [server, file, known, made] {
        ::close(server);
        // The socket's file goes with it, unless a later copy has put its own in its place.
        struct stat now {};
        if (known && ::lstat(file.constData(), &now) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino)
            ::unlink(file.constData());
    });
    QPointer<QWidget> shown(window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [server, shown, notifier] {
        for (;;) {
            const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                break;
            Answer(client, shown, notifier);
        }
    });
}
#endif

void BringToFront(QWidget *window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
