#include "platform/FileLock.h"

#include <QFile>
#include <QLockFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {
// Creating a lock file and writing its owner into it follow each other at once; an empty
// lock file older than this belongs to a process that died in between.
constexpr qint64 EmptyLockAgeMs = 1000;
} // namespace

bool RemoveAbandonedFile(const QString &path, qint64 minAgeMs, bool onlyIfEmpty) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    Q_UNUSED(minAgeMs);
    Q_UNUSED(onlyIfEmpty);
    return false;
#else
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
#endif
}

bool TakeFileLock(QLockFile &lock, const QString &lockPath, int timeoutMs) {
    if (lock.tryLock(0))
        return true;
    if (RemoveAbandonedFile(lockPath, EmptyLockAgeMs, true) && lock.tryLock(0))
        return true;
    return lock.tryLock(timeoutMs);
}
