#pragma once

#include <QLockFile>
#include <QString>

// One change of the activation at a time: a companion run, enabling and disabling each
// hold this lock for the whole of their read-decide-write, so two runs never show the
// same picture twice and nothing re-enables after a disable.
class ActivationLock {
public:
    explicit ActivationLock(const QString &windowsDir);
    ~ActivationLock();
    ActivationLock(const ActivationLock &) = delete;
    ActivationLock &operator=(const ActivationLock &) = delete;

    // Waits up to `timeoutMs` for the lock; false when another holder keeps it longer.
    bool Acquire(int timeoutMs);
    bool Held() const { return Locked; }

private:
    QString Path;
    QLockFile Lock;
    bool Locked = false;
};

// How long a companion run waits for the one before it, and how long enabling and
// disabling wait before going ahead anyway.
inline constexpr int CompanionLockWaitMs = 30000;
inline constexpr int CommandLockWaitMs = 10000;
