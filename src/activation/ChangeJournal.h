#pragma once

#include "platform/Registry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Remembers how files and registry values were before a command changed them, so that a
// command failing half-way can put everything back: a failed enable or log-in leaves
// nothing behind. Record an item before changing it; Rollback restores in reverse order.
class ChangeJournal {
public:
    explicit ChangeJournal(Registry &registry);
    ~ChangeJournal(); // rolls back unless committed

    ChangeJournal(const ChangeJournal &) = delete;
    ChangeJournal &operator=(const ChangeJournal &) = delete;

    // The file's present bytes, or its absence. A file larger than `maxBytes` (when not
    // negative) is damaged: it is never read, and PlatformError says so.
    void KeepFile(const QString &path, qint64 maxBytes = -1);
    // A file this command creates: removed on rollback.
    void Created(const QString &path);
    // A key that may not exist yet: removed on rollback when it did not.
    void KeepKey(RootKey root, const QString &key);
    // A value's present text, or its absence.
    void KeepValue(RootKey root, const QString &key, const QString &name);

    void Commit();
    // Never throws: every step is tried.
    void Rollback();

private:
    Registry &Reg;
    std::vector<std::function<void()>> Undo;
};
