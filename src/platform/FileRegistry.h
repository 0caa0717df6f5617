#pragma once

#include "platform/Registry.h"

#include <QJsonObject>

// The registry on systems without one: one JSON file per hive in a folder, locked while
// read and written, replaced atomically. Seeded on first use with what a Windows machine
// has: "SystemRoot" naming a folder that plays the Windows directory (with its "System"
// subfolder), the Run key and "Control Panel\Desktop". It only stores values: what starts
// a program at log-in is the Autostart service's.
// A hive that exists but cannot be read makes every call throw ERegistryStoreError and is
// never overwritten.
class FileRegistryBackend : public RegistryBackend {
public:
    explicit FileRegistryBackend(QString folder);

    bool KeyExists(RootKey root, const QString &key) override;
    bool CreateKey(RootKey root, const QString &key) override;
    std::optional<QString> ReadString(RootKey root, const QString &key,
                                      const QString &name) override;
    bool WriteString(RootKey root, const QString &key, const QString &name,
                     const QString &value) override;
    bool DeleteKey(RootKey root, const QString &key) override;
    bool DeleteValue(RootKey root, const QString &key, const QString &name) override;

    QString HiveFile(RootKey root) const;
    QString WindowsFolder() const;

private:
    QString Folder;

    bool NeedsSeed(RootKey root) const;
    // Throws ERegistryStoreError, naming the file, when the hive cannot be read.
    QJsonObject Load(RootKey root);
    bool Save(RootKey root, const QJsonObject &hive);
    QJsonObject Seed(RootKey root);
    template <typename Change> bool Modify(RootKey root, Change change);
};

// The default store's folder: the program's data folder.
QString DefaultRegistryFolder();
