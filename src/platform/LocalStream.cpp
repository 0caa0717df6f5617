/*
 * Blocking helpers over a non-blocking Unix domain stream socket. Each call builds its own
 * deadline from a millisecond budget and retries interrupted system calls. On EAGAIN it waits with
 * poll for the rest of that budget. Connect must succeed first, because WriteAll, ReadExactly and
 * ReadLine stop once the descriptor is -1. ReadLine reads one byte at a time through ReadExactly,
 * so nothing past the line break is taken from the socket.
 */
#include "platform/LocalStream.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Milliseconds left on the deadline, clamped to the range 0 to 2^30 so they fit the int that poll
// takes; an expired deadline gives 0, which makes poll return at once.
int Remaining(const QDeadlineTimer &deadline) {
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(1) << 30));
}
} // namespace

LocalStream::~LocalStream() {
    Close();
}

void LocalStream::Close() {
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

bool LocalStream::WaitFor(short events, int timeoutMs) {
    pollfd entry{Fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        // A time-out (0) or any error other than an interrupted call ends the wait as false; after
        // EINTR, poll is called again with the same full timeout.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool LocalStream::Connect(const QString &path, int timeoutMs) {
    Close();
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty name is refused, and so is one that leaves no room for the terminating zero in
    // sun_path; the address was zero-filled, so the copied name stays terminated.
    if (file.isEmpty() || size_t(file.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    // Non-blocking, so connect and later transfers return EAGAIN instead of hanging, and the
    // deadlines can be kept.
    Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(Fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return true;
        if (errno == EINTR)
            continue;
        // A listener whose queue is full refuses at once and queues nothing: ask again, a
        // little later, while there is time.
        if (errno != EAGAIN || deadline.hasExpired())
            break;
        ::poll(nullptr, 0, std::min(10, Remaining(deadline)));
    }
    Close();
    return false;
}

bool LocalStream::WriteAll(const QByteArray &data, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qint64 done = 0;
    while (Fd >= 0 && done < data.size()) {
        const ssize_t written =
            ::send(Fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!WaitFor(POLLOUT, Remaining(deadline)))
                return false;
        } else {
            return false;
        }
    }
    return Fd >= 0;
}

bool LocalStream::ReadExactly(char *data, qint64 size, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qint64 done = 0;
    while (Fd >= 0 && done < size) {
        const ssize_t got = ::recv(Fd, data + done, size_t(size - done), 0);
        if (got > 0) {
            done += got;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            if (!WaitFor(POLLIN, Remaining(deadline)))
                return false;
        } else {
            return false; // closed by the other end, or an error
        }
    }
    return Fd >= 0;
}

QByteArray LocalStream::ReadLine(int timeoutMs, qint64 limit) {
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray line;
    char byte = 0;
    // Stops at limit bytes, at the line break, or when reading a single byte fails; the bytes
    // gathered so far are returned in each case. Every byte gets only the time left on the one
    // shared deadline.
    while (line.size() < limit && ReadExactly(&byte, 1, Remaining(deadline))) {
        line += byte;
        if (byte == '\n')
            break;
    }
    return line;
}

QString LocalServerPath(const QString &name) {
    if (name.contains(QLatin1Char('/')))
        return name;
    // For example, "app" becomes QDir::tempPath() followed by "/app".
    return QDir::tempPath() + QLatin1Char('/') + name;
}
