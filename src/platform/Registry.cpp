/*
 * Holds the process-wide registry backend, replaceable through SetSystemRegistry. It is built
 * lazily on first request: the per-user wrapper over the Win32 registry on Windows, a file-backed
 * registry elsewhere. Registry is a small cursor over a backend. OpenKey normalizes and remembers
 * one key, and the value calls act on that key, so they do nothing until an open succeeds. Reads
 * and deletes report failure by return value, while WriteString throws.
 */
#include "platform/Registry.h"

#include "platform/Errors.h"
#include "platform/FileRegistry.h"
#include "platform/PerUserRegistry.h"

#include <QStandardPaths>

namespace {
// The shared backend stays empty until SystemRegistry or SetSystemRegistry fills it.
std::shared_ptr<RegistryBackend> &Current() {
    static std::shared_ptr<RegistryBackend> backend;
    return backend;
}
} // namespace

#ifdef Q_OS_WIN
std::shared_ptr<RegistryBackend> MakeWin32Registry();
#endif

std::shared_ptr<RegistryBackend> SystemRegistry() {
    if (!Current()) {
#ifdef Q_OS_WIN
        // An ordinary user writes only the user's hive and the user's own folders.
        Current() = std::make_shared<PerUserRegistry>(
            MakeWin32Registry(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#else
        Current() = std::make_shared<FileRegistryBackend>(DefaultRegistryFolder());
#endif
    }
    return Current();
}

void SetSystemRegistry(std::shared_ptr<RegistryBackend> backend) {
    // An empty pointer makes the next SystemRegistry call build the default backend again.
    Current() = std::move(backend);
}

QString RegistryBackend::WindowsDirectory() {
    // A missing value gives an empty string.
    return ReadString(RootKey::LocalMachine, CurrentVersionKey, QStringLiteral("SystemRoot"))
        .value_or(QString());
}

Registry::Registry(std::shared_ptr<RegistryBackend> backend) : Backend(std::move(backend)) {}

// Forward slashes become backslashes and outer backslashes are trimmed: "/Software/X/" becomes
// Software\X.
QString Registry::NormalizeKey(const QString &key) {
    QString result = key;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (result.startsWith(QLatin1Char('\\')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    return result;
}

bool Registry::OpenKey(const QString &key, bool canCreate) {
    // The previous key is closed first, so a failed open leaves no key open.
    CloseKey();
    const QString normalized = NormalizeKey(key);
    const bool ok =
        canCreate ? Backend->CreateKey(Root, normalized) : Backend->KeyExists(Root, normalized);
    if (ok)
        OpenedKey = normalized;
    return ok;
}

void Registry::CloseKey() {
    OpenedKey.reset();
}

QString Registry::ReadString(const QString &name) {
    if (!OpenedKey)
        return QString();
    // An unopened key and a missing value both read as an empty string; ReadValue keeps the two
    // apart.
    return Backend->ReadString(Root, *OpenedKey, name).value_or(QString());
}

std::optional<QString> Registry::ReadValue(const QString &name) {
    if (!OpenedKey)
        return std::nullopt;
    return Backend->ReadString(Root, *OpenedKey, name);
}

void Registry::WriteString(const QString &name, const QString &value) {
    // Throws both when no key is open and when the backend refuses the write.
    if (!OpenedKey || !Backend->WriteString(Root, *OpenedKey, name, value))
        throw ERegistryError(name);
}

bool Registry::DeleteKey(const QString &key) {
    // Works on the path given, apart from the opened key, which stays recorded even when it is the
    // key deleted.
    return Backend->DeleteKey(Root, NormalizeKey(key));
}

bool Registry::DeleteValue(const QString &name) {
    return OpenedKey && Backend->DeleteValue(Root, *OpenedKey, name);
}
