#include "activation/ActivationLock.h"

#include "activation/Activation.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace {
// A holder that died is noticed at once by its process id. Age only matters for a lock
// whose holder cannot be told: no run takes this long.
constexpr int StaleAfterMs = 120000;
// A crash between creating the lock file and writing the holder's id leaves it empty;
// the lock file is written within microseconds of its creation.
constexpr int EmptyLockStaleMs = 2000;
} // namespace

// Without a Windows folder there is nothing to share, and no folder to put the lock in.
ActivationLock::ActivationLock(const QString &windowsDir)
    : Path(windowsDir.isEmpty() ? QString() : RunLockPath(windowsDir)), Lock(Path) {
    Lock.setStaleLockTime(StaleAfterMs);
}

ActivationLock::~ActivationLock() {
    if (Locked)
        Lock.unlock();
}

bool ActivationLock::Acquire(int timeoutMs) {
    if (Locked)
        return true;
    if (Path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(Path).absolutePath());
    const QFileInfo existing(Path);
    if (existing.exists() && existing.size() == 0 &&
        existing.lastModified().msecsTo(QDateTime::currentDateTime()) > EmptyLockStaleMs)
        QFile::remove(Path);
    // Polled briefly rather than with the toolkit's growing back-off, so that runs queued
    // behind each other (a key held down, a timer) follow one another without idle gaps.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Locked = Lock.tryLock(0);
        // Only a lock held by another run is worth waiting for; one that cannot be made
        // at all (a full disk, a folder not ours to write) will not get better.
        if (Locked || deadline.hasExpired() || Lock.error() != QLockFile::LockFailedError)
            return Locked;
        QThread::msleep(QRandomGenerator::global()->bounded(10, 30));
    }
}
