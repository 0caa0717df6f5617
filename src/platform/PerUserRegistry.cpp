/*
 * A RegistryBackend wrapper that ignores the root key each call names. It forwards every key and
 * value operation to the inner backend under RootKey::CurrentUser, with key, name and value
 * unchanged. WindowsDirectory is answered from the local data folder given at construction, not
 * from the inner backend.
 */
#include "platform/PerUserRegistry.h"

#include "platform/WindowsFolder.h"

PerUserRegistry::PerUserRegistry(std::shared_ptr<RegistryBackend> inner, QString localDataFolder)
    : Inner(std::move(inner)), LocalData(std::move(localDataFolder)) {}

QString PerUserRegistry::WindowsDirectory() {
    // Replaces the base rule, which reads SystemRoot under the machine root.
    return PerUserWindowsFolder(LocalData);
}

bool PerUserRegistry::KeyExists(RootKey, const QString &key) {
    return Inner->KeyExists(RootKey::CurrentUser, key);
}

bool PerUserRegistry::CreateKey(RootKey, const QString &key) {
    return Inner->CreateKey(RootKey::CurrentUser, key);
}

std::optional<QString> PerUserRegistry::ReadString(RootKey, const QString &key,
                                                   const QString &name) {
    return Inner->ReadString(RootKey::CurrentUser, key, name);
}

bool PerUserRegistry::WriteString(RootKey, const QString &key, const QString &name,
                                  const QString &value) {
    return Inner->WriteString(RootKey::CurrentUser, key, name, value);
}

bool PerUserRegistry::DeleteKey(RootKey, const QString &key) {
    return Inner->DeleteKey(RootKey::CurrentUser, key);
}

bool PerUserRegistry::DeleteValue(RootKey, const QString &key, const QString &name) {
    return Inner->DeleteValue(RootKey::CurrentUser, key, name);
}
