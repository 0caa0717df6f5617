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

// How long a companion run waits for the one before it, and how long enabling and
// disabling wait for a run at work (whose own waits are bounded) before refusing.
inline constexpr int CompanionLockWaitMs = 30000;
inline constexpr int CommandLockWaitMs = 90000;
// The wait of enabling and disabling; tests shorten it.
int CommandLockWait();
void SetCommandLockWait(int ms);
