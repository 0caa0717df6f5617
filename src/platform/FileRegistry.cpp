/*
 * Keeps registry keys and their string values in one JSON object per hive file, each key a
 * backslash path mapped to an object of values, with names matched regardless of letter case but
 * kept in their stored spelling. Reads go through Load, which returns a seeded hive from memory
 * when the file is missing or empty. Every change goes through Modify, which holds a lock file
 * beside the hive while it loads, applies a change callback and saves atomically.
 */
#include "platform/FileRegistry.h"

#include "platform/AtomicWriter.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {
// A hive: {"Key\\Path": {"Name": "value"}}; every key present, ancestors included.
QString FindName(const QJsonObject &object, const QString &name) {
    // Returns the stored spelling of the first case-insensitive match, so callers update an
    // existing entry rather than add one differing only in case; empty means no match.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return QString();
}

// With ancestor "Software\App", both "software\app" and "Software\App\Sub" count, but
// "Software\AppX" does not, because the separator is appended before comparing.
bool IsUnder(const QString &key, const QString &ancestor) {
    return key.compare(ancestor, Qt::CaseInsensitive) == 0 ||
           key.startsWith(ancestor + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// "A\B\C" gives "A", "A\B" and "A\B\C"; empty parts are dropped, so "\A\\B" gives "A" and "A\B",
// and an empty key gives none.
QStringList WithAncestors(const QString &key) {
    QStringList keys;
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path = path.isEmpty() ? part : path + QLatin1Char('\\') + part;
        keys.append(path);
    }
    return keys;
}

// Only missing paths are inserted, with no values; a key already present in any letter case keeps
// its values.
void AddKey(QJsonObject &hive, const QString &key) {
    for (const QString &path : WithAncestors(key))
        if (FindName(hive, path).isEmpty())
            hive.insert(path, QJsonObject());
}
} // namespace

QString DefaultRegistryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/registry");
}

FileRegistryBackend::FileRegistryBackend(QString folder) : Folder(std::move(folder)) {}

// Only LocalMachine has its own file; every other root shares the current-user file.
QString FileRegistryBackend::HiveFile(RootKey root) const {
    return Folder + (root == RootKey::LocalMachine ? QStringLiteral("/HKEY_LOCAL_MACHINE.json")
                                                   : QStringLiteral("/HKEY_CURRENT_USER.json"));
}

// The folder that plays the Windows directory sits beside the registry's own folder.
QString FileRegistryBackend::WindowsFolder() const {
    return QFileInfo(Folder).absolutePath() + QStringLiteral("/Windows");
}

// The hive is only built here, and Modify's Save writes it; the one disk effect is creating the
// System folder.
QJsonObject FileRegistryBackend::Seed(RootKey root) {
    QJsonObject hive;
    if (root == RootKey::LocalMachine) {
        const QString windows = QDir::toNativeSeparators(WindowsFolder());
        QDir().mkpath(WindowsFolder() + QStringLiteral("/System"));
        AddKey(hive, RunKey);
        // QJsonObject::value returns a copy, so the values object is changed and then inserted
        // back.
        QJsonObject current = hive.value(CurrentVersionKey).toObject();
        current.insert(QStringLiteral("SystemRoot"), windows);
        hive.insert(CurrentVersionKey, current);
    } else {
        AddKey(hive, DesktopKey);
    }
    return hive;
}

// An empty hive holds nothing to keep: it is seeded like a missing one.
bool FileRegistryBackend::NeedsSeed(RootKey root) const {
    // A folder at the hive's path is not seeded, so Load meets it and throws.
    const QFileInfo info(HiveFile(root));
    return !info.exists() || (info.isFile() && info.size() == 0);
}

QJsonObject FileRegistryBackend::Load(RootKey root) {
    if (NeedsSeed(root))
        return Seed(root);
    QFile file(HiveFile(root));
    // A path that is not a readable file, or JSON that is not an object, leaves a non-object
    // document and throws below.
    const QJsonDocument document = QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll())
                                       : QJsonDocument();
    if (!document.isObject())
        throw ERegistryStoreError(QDir::toNativeSeparators(HiveFile(root)));
    return document.object();
}

bool FileRegistryBackend::Save(RootKey root, const QJsonObject &hive) {
    // A failed write is logged and reported as false, so callers of Modify see only Load's error
    // as an exception.
    try {
        SaveFileAtomically(HiveFile(root), QJsonDocument(hive).toJson(QJsonDocument::Indented));
        return true;
    } catch (...) {
        qCWarning(lcPlatform).noquote()
            << "registry hive not saved:" << QDir::toNativeSeparators(HiveFile(root));
        return false;
    }
}

// The lock spans Load to Save and is released by its destructor on return or throw. A lock still
// busy after 5 seconds returns false with no log line, since Problem() is empty then.
template <typename Change> bool FileRegistryBackend::Modify(RootKey root, Change change) {
    if (!QDir().mkpath(Folder))
        return false;
    const QString lockPath = HiveFile(root) + QStringLiteral(".lock");
    FileLock lock(lockPath);
    if (lock.Acquire(5000) != FileLock::Result::Taken) {
        if (!lock.Problem().isEmpty())
            qCWarning(lcPlatform).noquote() << "registry hive not locked:" << lock.Problem();
        return false;
    }
    // A hive that cannot be read is left alone (Load throws): writing would replace all it holds.
    const bool seeded = NeedsSeed(root);
    QJsonObject hive = Load(root);
    const bool changed = change(hive);
    // An unchanged hive already on disk is not rewritten; an unchanged seeded one is saved so the
    // seed lands, yet still reports false.
    if (!changed && !seeded)
        return false;
    return Save(root, hive) && changed;
}

bool FileRegistryBackend::KeyExists(RootKey root, const QString &key) {
    // Reading seeds the store too, so a first start finds SystemRoot.
    if (NeedsSeed(root))
        Modify(root, [](QJsonObject &) { return false; });
    // If the seed could not be written, Load still returns it from memory and seeding is tried
    // again next call; an empty key stands for the root and counts as existing.
    return key.isEmpty() || !FindName(Load(root), key).isEmpty();
}

bool FileRegistryBackend::CreateKey(RootKey root, const QString &key) {
    // An existing key returns true without taking the lock or writing.
    if (KeyExists(root, key))
        return true;
    return Modify(root, [&](QJsonObject &hive) {
        AddKey(hive, key);
        return true;
    });
}

std::optional<QString> FileRegistryBackend::ReadString(RootKey root, const QString &key,
                                                       const QString &name) {
    if (!KeyExists(root, key))
        return std::nullopt;
    const QJsonObject hive = Load(root);
    const QJsonObject values = hive.value(FindName(hive, key)).toObject();
    const QString found = FindName(values, name);
    // FindName also returns empty for a value stored under the empty name, so contains() tells
    // that unnamed value from a missing one.
    if (found.isEmpty() && !values.contains(name))
        return std::nullopt;
    return values.value(found.isEmpty() ? name : found).toString();
}

bool FileRegistryBackend::WriteString(RootKey root, const QString &key, const QString &name,
                                      const QString &value) {
    return Modify(root, [&](QJsonObject &hive) {
        const QString keyName = FindName(hive, key);
        // A missing key is not created; the write reports false.
        if (keyName.isEmpty())
            return false;
        QJsonObject values = hive.value(keyName).toObject();
        const QString existing = FindName(values, name);
        values.insert(existing.isEmpty() ? name : existing, value);
        hive.insert(keyName, values);
        return true;
    });
}

bool FileRegistryBackend::DeleteKey(RootKey root, const QString &key) {
    return Modify(root, [&](QJsonObject &hive) {
        bool any = false;
        for (const QString &name : hive.keys()) {
            // The key and every descendant go, matched case-insensitively, while ancestors stay;
            // the loop walks a copied key list, so removals do not disturb it.
            if (!IsUnder(name, key))
                continue;
            hive.remove(name);
            any = true;
        }
        return any;
    });
}

bool FileRegistryBackend::DeleteValue(RootKey root, const QString &key, const QString &name) {
    return Modify(root, [&](QJsonObject &hive) {
        const QString keyName = FindName(hive, key);
        if (keyName.isEmpty())
            return false;
        QJsonObject values = hive.value(keyName).toObject();
        const QString storedName = FindName(values, name);
        // False when the key or the value is absent, leaving the file untouched unless it still
        // needed seeding.
        if (storedName.isEmpty())
            return false;
        values.remove(storedName);
        hive.insert(keyName, values);
        return true;
    });
}
