#pragma once

#include <QByteArray>
#include <QString>

// A blocking connection to a local (Unix domain) stream socket, with a time limit on every
// step. Plain system calls: the program's start does not load a network library for the
// single-instance hand-over, nor does a desktop's socket need one. Not on Windows.
class LocalStream {
public:
    LocalStream() = default;
    ~LocalStream();
    LocalStream(const LocalStream &) = delete;
    LocalStream &operator=(const LocalStream &) = delete;

    // False when nothing listens at `path` (or it is too long for a socket address).
    bool Connect(const QString &path, int timeoutMs);
    bool WriteAll(const QByteArray &data, int timeoutMs);
    // Exactly `size` bytes; false on a time-out or when the other end closes first.
    bool ReadExactly(char *data, qint64 size, int timeoutMs);
    // Up to and including the first line break (or what came before the other end closed);
    // empty on a time-out. At most `limit` bytes.
    QByteArray ReadLine(int timeoutMs, qint64 limit = 4096);
    void Close();

private:
    bool WaitFor(short events, int timeoutMs);
    int Fd = -1;
};

// The socket file of a local server name: a name without a slash lives in the temporary
// folder, as the toolkit's local servers put it.
QString LocalServerPath(const QString &name);
