#pragma once

#include <QString>

class QLockFile;

// Takes `lock` (whose file is `lockPath`), waiting at most `timeoutMs`. A lock file that a
// crash left empty, between its creation and the writing of its owner, is cleared at once
// instead of blocking every later writer until it counts as stale.
bool TakeFileLock(QLockFile &lock, const QString &lockPath, int timeoutMs);

// Removes a file that its writer abandoned: nobody holds it locked (a live writer keeps an
// exclusive lock on it) and it has not changed for `minAgeMs`; with `onlyIfEmpty`, only
// when it holds nothing. True when it was removed.
bool RemoveAbandonedFile(const QString &path, qint64 minAgeMs, bool onlyIfEmpty);
