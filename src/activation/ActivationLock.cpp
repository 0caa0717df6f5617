/*
 * Guards one change of the activation at a time with a FileLock on the run-lock file in the
 * Windows directory. AcquireOrRefuse turns a failure to take it into a PlatformError whose text
 * LockRefusalText builds, before enabling or disabling change anything.
 */
#include "activation/ActivationLock.h"

#include "activation/ActivationFiles.h"
#include "desktop/DesktopSession.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>

// Without a Windows folder there is nothing to share, and no folder to put the lock in.
ActivationLock::ActivationLock(const QString &windowsDir)
    : Path(windowsDir.isEmpty() ? QString() : RunLockPath(windowsDir)), Lock(Path) {}

bool ActivationLock::Acquire(int timeoutMs) {
    // A lock already held returns at once, without waiting again.
    if (Held())
        return true;
    if (Path.isEmpty())
        return false;
    // The System folder may not exist before a first enable, so it is made before the lock file is
    // taken.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    return Lock.Acquire(timeoutMs) == FileLock::Result::Taken;
}

void AcquireOrRefuse(ActivationLock &lock, const QString &windowsDir, int waitMs) {
    if (!windowsDir.isEmpty() && !lock.Acquire(waitMs > 0 ? waitMs : CommandLockWaitMs))
        throw PlatformError(LockRefusalText(lock.Problem()));
}

QString LockRefusalText(const QString &problem) {
    // No problem text means the lock was there but another holder kept it past the wait.
    if (problem.isEmpty())
        return QStringLiteral("Обои сейчас меняет программа pict4, и она ещё не закончила. "
                              "Ничего не изменено; повторите команду чуть позже.");
    return QStringLiteral("Не удалось взять блокировку смены обоев, ничего не изменено: %1")
        .arg(problem);
}
