#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

FileLock::FileLock(QString path) : Path(std::move(path)) {}

FileLock::~FileLock() {
    Release();
}

FileLock::Result FileLock::Acquire(int timeoutMs) {
    if (Held())
        return Result::Taken;
    Reason.clear();
    // Polled briefly rather than with a growing back-off, so that holders queued behind each
    // other (a key held down, a timer) follow one another without idle gaps.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        const Result result = TryOnce();
        if (result != Result::Busy || deadline.hasExpired())
            return result;
        QThread::msleep(QRandomGenerator::global()->bounded(10, 30));
    }
}

#ifdef Q_OS_WIN
FileLock::Result FileLock::TryOnce() {
    const std::wstring name = QDir::toNativeSeparators(Path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Reason = QStringLiteral("the lock file %1 is a folder").arg(QDir::toNativeSeparators(Path));
        return Result::Failed;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Reason = QStringLiteral("the lock file %1 cannot be made (error %2)")
                     .arg(QDir::toNativeSeparators(Path))
                     .arg(GetLastError());
        return Result::Failed;
    }
    OVERLAPPED region{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return Result::Busy;
        Reason = QStringLiteral("the lock file %1 cannot be locked (error %2)")
                     .arg(QDir::toNativeSeparators(Path))
                     .arg(error);
        return Result::Failed;
    }
    Handle = reinterpret_cast<qintptr>(file);
    return Result::Taken;
}

// The file stays: a name deleted while others have it open is not free on Windows, and an
// unlocked lock file costs nothing.
void FileLock::Release() {
    if (!Held())
        return;
    HANDLE file = reinterpret_cast<HANDLE>(Handle);
    OVERLAPPED region{};
    UnlockFileEx(file, 0, 1, 0, &region);
    CloseHandle(file);
    Handle = Closed;
}

bool RemoveAbandonedFile(const QString &path, qint64 minAgeMs, bool onlyIfEmpty) {
    Q_UNUSED(path);
    Q_UNUSED(minAgeMs);
    Q_UNUSED(onlyIfEmpty);
    return false;
}
#else
FileLock::Result FileLock::TryOnce() {
    const QByteArray name = QFile::encodeName(Path);
    const QString shown = QDir::toNativeSeparators(Path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    // A lock file that is not ours to write still locks: reading is all a lock needs.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        Reason = error == EISDIR  ? QStringLiteral("the lock file %1 is a folder").arg(shown)
                 : error == ELOOP ? QStringLiteral("the lock file %1 is a symbolic link").arg(shown)
                                  : QStringLiteral("the lock file %1 cannot be made: %2")
                                        .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
        return Result::Failed;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        Reason = QStringLiteral("the lock file %1 is not a file").arg(shown);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK || error == EINTR)
            return Result::Busy;
        Reason = QStringLiteral("the lock file %1 cannot be locked: %2")
                     .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
        return Result::Failed;
    }
    // The holder before us removes the file as it lets go: the lock it held then belongs to a
    // name no longer there, and counts only when the name still leads to what we locked.
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        ::close(fd);
        return Result::Busy;
    }
    Handle = fd;
    return Result::Taken;
}

// The file goes while still locked, so that nothing is left behind; a waiter that locked
// the removed file notices and tries the name again.
void FileLock::Release() {
    if (!Held())
        return;
    ::unlink(QFile::encodeName(Path).constData());
    ::close(int(Handle));
    Handle = Closed;
}

bool RemoveAbandonedFile(const QString &path, qint64 minAgeMs, bool onlyIfEmpty) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    // Holding the lock while checking and removing means two cleaners never both act on
    // one file, and the identity check below never removes a newer file of the same name.
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && (!onlyIfEmpty || opened.st_size == 0) &&
        ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 ageMs = (qint64(now.tv_sec) - qint64(opened.st_mtim.tv_sec)) * 1000 +
                             (qint64(now.tv_nsec) - qint64(opened.st_mtim.tv_nsec)) / 1000000;
        if (ageMs >= minAgeMs)
            removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
}
#endif
