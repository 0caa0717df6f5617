#include "activation/ActivationLock.h"

#include "activation/ActivationFiles.h"

#include <QDir>
#include <QFileInfo>

// Without a Windows folder there is nothing to share, and no folder to put the lock in.
ActivationLock::ActivationLock(const QString &windowsDir)
    : Path(windowsDir.isEmpty() ? QString() : RunLockPath(windowsDir)), Lock(Path) {}

bool ActivationLock::Acquire(int timeoutMs) {
    if (Held())
        return true;
    if (Path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(Path).absolutePath());
    return Lock.Acquire(timeoutMs) == FileLock::Result::Taken;
}

namespace {
int CommandWaitMs = CommandLockWaitMs;
} // namespace

int CommandLockWait() {
    return CommandWaitMs;
}

void SetCommandLockWait(int ms) {
    CommandWaitMs = ms > 0 ? ms : CommandLockWaitMs;
}
