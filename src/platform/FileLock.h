#pragma once

#include <QString>

// An exclusive lock held on an open lock file: the operating system lets go of it when the
// holder ends, however it ends, so a crash never leaves a lock behind. What the file holds
// does not matter (an empty file, bytes of an older kind of lock or garbage lock nothing);
// only something other than a file in its place stops it, with a reason, and at once.
class FileLock {
public:
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Result { Taken, Busy, Failed };
    // Waits up to `timeoutMs` for another holder to let go. Busy: another holder kept it
    // all the while; Failed: the lock cannot be made at all (Problem() says why).
    Result Acquire(int timeoutMs);
    void Release();
    bool Held() const { return Handle != Closed; }
    // Why the last Acquire failed, in one English line; empty when it did not.
    QString Problem() const { return Reason; }

private:
    Result TryOnce();

    QString Path;
    QString Reason;
    static constexpr qintptr Closed = -1; // a descriptor, or a HANDLE on Windows
    qintptr Handle = Closed;
};

// Removes a file that its writer abandoned: nobody holds it locked (a live writer keeps an
// exclusive lock on it) and it has not changed for `minAgeMs`; with `onlyIfEmpty`, only
// when it holds nothing. True when it was removed.
bool RemoveAbandonedFile(const QString &path, qint64 minAgeMs, bool onlyIfEmpty);
