#pragma once

#include "platform/FileLock.h"

#include <QString>

// One change of the activation at a time: a companion run, enabling and disabling each
// hold this lock for the whole of their read-decide-write, so two runs never show the
// same picture twice and nothing re-enables after a disable. The system lets go of it
// when its holder ends, a crash included.
class ActivationLock {
public:
    explicit ActivationLock(const QString &windowsDir);
    ActivationLock(const ActivationLock &) = delete;
    ActivationLock &operator=(const ActivationLock &) = delete;

    // Waits up to `timeoutMs` for the lock; false when another holder keeps it longer, or
    // when it cannot be made (then Problem() says why).
    bool Acquire(int timeoutMs);
    bool Held() const { return Lock.Held(); }
    QString Problem() const { return Lock.Problem(); }

private:
    QString Path;
    FileLock Lock;
};

// How long a companion run waits for the one before it. Enabling and disabling wait as
// long as their desktop session says (CommandLockWaitMs unless a test shortens it).
inline constexpr int CompanionLockWaitMs = 30000;

// For enabling and disabling: takes the lock, waiting up to `waitMs` (CommandLockWaitMs
// when 0 or less), or throws PlatformError with LockRefusalText, nothing changed. Without
// a Windows folder there is nothing to share: nothing is taken, and nothing is written
// there either.
void AcquireOrRefuse(ActivationLock &lock, const QString &windowsDir, int waitMs);
// Why a command did not go ahead when it could not take the run lock.
QString LockRefusalText(const QString &problem);
