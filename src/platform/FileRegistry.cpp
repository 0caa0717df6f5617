#include "platform/FileRegistry.h"

#include "platform/AtomicWriter.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>

namespace {
// A hive: {"Key\\Path": {"Name": "value"}}; every key present, ancestors included.
QString FindName(const QJsonObject &object, const QString &name) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return QString();
}

bool IsUnder(const QString &key, const QString &ancestor) {
    return key.compare(ancestor, Qt::CaseInsensitive) == 0 ||
           key.startsWith(ancestor + QLatin1Char('\\'), Qt::CaseInsensitive);
}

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

QString DefaultAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

FileRegistryBackend::FileRegistryBackend(QString folder, QString autostartFolder)
    : Folder(std::move(folder)), AutostartFolder(std::move(autostartFolder)) {}

QString FileRegistryBackend::HiveFile(RootKey root) const {
    return Folder + (root == RootKey::LocalMachine ? QStringLiteral("/HKEY_LOCAL_MACHINE.json")
                                                   : QStringLiteral("/HKEY_CURRENT_USER.json"));
}

// The folder that plays the Windows directory sits beside the registry's own folder.
QString FileRegistryBackend::WindowsFolder() const {
    return QFileInfo(Folder).absolutePath() + QStringLiteral("/Windows");
}

QJsonObject FileRegistryBackend::Seed(RootKey root) {
    QJsonObject hive;
    if (root == RootKey::LocalMachine) {
        const QString windows = QDir::toNativeSeparators(WindowsFolder());
        QDir().mkpath(WindowsFolder() + QStringLiteral("/System"));
        AddKey(hive, RunKey);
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
    const QFileInfo info(HiveFile(root));
    return !info.exists() || (info.isFile() && info.size() == 0);
}

QJsonObject FileRegistryBackend::Load(RootKey root) {
    if (NeedsSeed(root))
        return Seed(root);
    QFile file(HiveFile(root));
    const QJsonDocument document = QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll())
                                       : QJsonDocument();
    if (!document.isObject())
        throw ERegistryStoreError(QDir::toNativeSeparators(HiveFile(root)));
    return document.object();
}

bool FileRegistryBackend::Save(RootKey root, const QJsonObject &hive) {
    try {
        SaveFileAtomically(HiveFile(root), QJsonDocument(hive).toJson(QJsonDocument::Indented));
        return true;
    } catch (...) {
        qCWarning(lcPlatform).noquote()
            << "registry hive not saved:" << QDir::toNativeSeparators(HiveFile(root));
        return false;
    }
}

template <typename Change> bool FileRegistryBackend::Modify(RootKey root, Change change) {
    if (!QDir().mkpath(Folder))
        return false;
    const QString lockPath = HiveFile(root) + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(10000);
    if (!TakeFileLock(lock, lockPath, 5000))
        return false;
    // A hive that cannot be read is left alone (Load throws): writing would replace all it holds.
    const bool seeded = NeedsSeed(root);
    QJsonObject hive = Load(root);
    const bool changed = change(hive);
    if (!changed && !seeded)
        return false;
    return Save(root, hive) && changed;
}

bool FileRegistryBackend::KeyExists(RootKey root, const QString &key) {
    // Reading seeds the store too, so a first start finds SystemRoot.
    if (NeedsSeed(root))
        Modify(root, [](QJsonObject &) { return false; });
    return key.isEmpty() || !FindName(Load(root), key).isEmpty();
}

bool FileRegistryBackend::CreateKey(RootKey root, const QString &key) {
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
    if (found.isEmpty() && !values.contains(name))
        return std::nullopt;
    return values.value(found.isEmpty() ? name : found).toString();
}

bool FileRegistryBackend::WriteString(RootKey root, const QString &key, const QString &name,
                                      const QString &value) {
    QString storedName = name;
    const bool isRunValue =
        root == RootKey::LocalMachine && key.compare(RunKey, Qt::CaseInsensitive) == 0;
    std::optional<QByteArray> previousEntry;
    if (isRunValue) {
        // The log-in entry is written first: a value under Run that starts nothing at log-in
        // would be a failure that looks like success.
        const QJsonObject hive = Load(root);
        const QString keyName = FindName(hive, key);
        if (keyName.isEmpty())
            return false;
        const QString existing = FindName(hive.value(keyName).toObject(), name);
        if (!existing.isEmpty())
            storedName = existing;
        QFile entry(AutostartPath(storedName));
        if (entry.open(QIODevice::ReadOnly))
            previousEntry = entry.readAll();
        if (!QDir().mkpath(AutostartFolder))
            qCWarning(lcPlatform).noquote() << "log-in entry folder cannot be made:"
                                            << QDir::toNativeSeparators(AutostartFolder);
        SaveFileAtomically(AutostartPath(storedName), AutostartEntry(storedName, value));
    }
    bool written = false;
    try {
        written = Modify(root, [&](QJsonObject &hive) {
            const QString keyName = FindName(hive, key);
            if (keyName.isEmpty())
                return false;
            QJsonObject values = hive.value(keyName).toObject();
            const QString existing = FindName(values, name);
            if (!existing.isEmpty())
                storedName = existing;
            values.insert(storedName, value);
            hive.insert(keyName, values);
            return true;
        });
    } catch (...) {
        if (isRunValue)
            RestoreAutostartEntry(storedName, previousEntry);
        throw;
    }
    if (!written && isRunValue)
        RestoreAutostartEntry(storedName, previousEntry);
    return written;
}

bool FileRegistryBackend::DeleteKey(RootKey root, const QString &key) {
    QStringList removedRunValues;
    const bool deleted = Modify(root, [&](QJsonObject &hive) {
        bool any = false;
        for (const QString &name : hive.keys()) {
            if (!IsUnder(name, key))
                continue;
            if (root == RootKey::LocalMachine && name.compare(RunKey, Qt::CaseInsensitive) == 0)
                removedRunValues = hive.value(name).toObject().keys();
            hive.remove(name);
            any = true;
        }
        return any;
    });
    for (const QString &name : removedRunValues)
        RemoveAutostartEntry(name);
    return deleted;
}

bool FileRegistryBackend::DeleteValue(RootKey root, const QString &key, const QString &name) {
    QString storedName = name;
    const bool deleted = Modify(root, [&](QJsonObject &hive) {
        const QString keyName = FindName(hive, key);
        if (keyName.isEmpty())
            return false;
        QJsonObject values = hive.value(keyName).toObject();
        storedName = FindName(values, name);
        if (storedName.isEmpty())
            return false;
        values.remove(storedName);
        hive.insert(keyName, values);
        return true;
    });
    if (deleted && root == RootKey::LocalMachine && key.compare(RunKey, Qt::CaseInsensitive) == 0)
        RemoveAutostartEntry(storedName);
    return deleted;
}

QByteArray FileRegistryBackend::AutostartEntry(const QString &name, const QString &command) {
    // Quoted as the desktop-entry format asks: a backslash before \ " ` $, and %% for %.
    QString quoted;
    for (const QChar c : command) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    // Session settings list the entry by its name, comment and icon; the Run value's name
    // stays in a key of our own.
    QString text =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pictora: смена обоев\n"
            "Comment=Ставит обоями следующую картинку списка Pictora при входе в систему\n"
            "Icon=pictora\n"
            "Exec=\"%2\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n"
            "X-Pictora-RunValue=%1\n")
            .arg(name, quoted);
    return text.toUtf8();
}

QString FileRegistryBackend::AutostartPath(const QString &name) const {
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    return AutostartFolder + QLatin1Char('/') + fileName + QStringLiteral(".desktop");
}

void FileRegistryBackend::RemoveAutostartEntry(const QString &name) {
    const QString path = AutostartPath(name);
    if (!QFile::remove(path) && QFileInfo::exists(path))
        qCWarning(lcPlatform).noquote() << "log-in entry not removed, it still runs at log-in:"
                                        << QDir::toNativeSeparators(path);
}

// Puts back the entry a failed value write replaced; best effort, the value's error is what
// the user sees.
void FileRegistryBackend::RestoreAutostartEntry(const QString &name,
                                                const std::optional<QByteArray> &previous) {
    if (!previous) {
        RemoveAutostartEntry(name);
        return;
    }
    try {
        SaveFileAtomically(AutostartPath(name), *previous);
    } catch (const PlatformError &error) {
        qCWarning(lcPlatform).noquote() << "log-in entry not put back:" << error.message();
    }
}
