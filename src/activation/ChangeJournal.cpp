/*
 * Keeps a stack of undo closures, each pushed before its change is made. Rollback runs them newest
 * first, and so does the destructor unless Commit has emptied the stack. File and value steps
 * compare the present state with the recorded one and act only on a difference. Key steps delete
 * the outermost key that was missing when it was recorded. Every registry step goes through the
 * Registry reference given at construction, which must outlive the journal.
 */
#include "activation/ChangeJournal.h"

#include "activation/ActivationLog.h"
#include "platform/AtomicWriter.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>

ChangeJournal::ChangeJournal(Registry &registry) : Reg(registry) {}

ChangeJournal::~ChangeJournal() {
    Rollback();
}

void ChangeJournal::KeepFile(const QString &path, qint64 maxBytes) {
    std::optional<QByteArray> before;
    const QFileInfo info(path);
    if (info.isFile()) {
        // The size is checked before reading, so a damaged file is never loaded. The throw comes
        // before any step is pushed, so nothing is recorded for this path.
        if (maxBytes >= 0 && info.size() > maxBytes)
            throw PlatformError(
                QStringLiteral("%1 is damaged: %2 bytes, more than is ever written there")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(info.size()));
        // A path that is missing or is not a regular file records absence, so rollback deletes
        // whatever is found there.
        before = ReadWholeFile(path);
    }
    Undo.push_back([path, before] {
        // Only what changed is put back: a file never written needs nothing.
        const QFileInfo now(path);
        if (!before) {
            // isSymLink is checked as well, because exists() follows links and is false for a
            // dangling one.
            if (now.exists() || now.isSymLink())
                DeleteFileAt(path);
            return;
        }
        // Sizes are compared first, so the file is read back only when they match.
        if (now.isFile() && now.size() == before->size() && ReadWholeFile(path) == *before)
            return;
        SaveFileAtomically(path, *before);
    });
}

void ChangeJournal::Created(const QString &path) {
    Undo.push_back([path] {
        DeleteFileAt(path);
        QDir().rmdir(QFileInfo(path).absolutePath()); // only when nothing else is in it
    });
}

void ChangeJournal::KeepKey(RootKey root, const QString &key) {
    // Creating a key creates its missing parents too: the outermost missing one goes.
    const QStringList parts = Registry::NormalizeKey(key).split(QLatin1Char('\\'));
    QString path;
    for (const QString &part : parts) {
        path = path.isEmpty() ? part : path + QLatin1Char('\\') + part;
        Reg.SetRootKey(root);
        const bool exists = Reg.OpenKey(path, false);
        Reg.CloseKey();
        if (exists)
            continue;
        Undo.push_back([this, root, path] {
            Reg.SetRootKey(root);
            Reg.DeleteKey(path);
        });
        return;
    }
}

void ChangeJournal::KeepValue(RootKey root, const QString &key, const QString &name) {
    Reg.SetRootKey(root);
    Reg.OpenKey(key, false);
    const std::optional<QString> before = Reg.ReadValue(name);
    Reg.CloseKey();
    Undo.push_back([this, root, key, name, before] {
        Reg.SetRootKey(root);
        // A key that is gone by then leaves nothing to restore. Key deletions recorded earlier run
        // after this step.
        if (!Reg.OpenKey(key, false))
            return;
        // Only what changed is put back: a value never written needs nothing.
        if (Reg.ReadValue(name) == before) {
            Reg.CloseKey();
            return;
        }
        // A value that was absent before is deleted; one that held text gets that text back.
        if (before)
            Reg.WriteString(name, *before);
        else
            Reg.DeleteValue(name);
        Reg.CloseKey();
    });
}

void ChangeJournal::Commit() {
    // Only forgets the steps; after it, the destructor's Rollback finds nothing to do.
    Undo.clear();
}

void ChangeJournal::Rollback() {
    while (!Undo.empty()) {
        // The step is moved out and popped before it runs, so a throwing step is never retried and
        // the loop always ends.
        const std::function<void()> step = std::move(Undo.back());
        Undo.pop_back();
        try {
            step();
        } catch (const std::exception &error) {
            // What cannot be put back stays as it is; the other steps still run.
            qCWarning(lcActivation).noquote()
                << "a change could not be undone:" << QString::fromUtf8(error.what());
        } catch (...) {
            qCWarning(lcActivation) << "a change could not be undone";
        }
    }
    // Closes any key that a failed step left open on the shared Registry.
    Reg.CloseKey();
}
