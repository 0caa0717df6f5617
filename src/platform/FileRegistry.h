#pragma once

#include "platform/Registry.h"

#include <QJsonObject>

// The registry on systems without one: one JSON file per hive in a folder, locked while
// read and written, replaced atomically. Seeded on first use with what a Windows machine
// has: "SystemRoot" naming a folder that plays the Windows directory (with its "System"
// subfolder), the Run key and "Control Panel\Desktop". Values under the Run key are
// mirrored as XDG autostart entries so that the desktop starts them at log-in.
// A hive that exists but cannot be read makes every call throw ERegistryStoreError and is
// never overwritten; an autostart entry that cannot be written throws EFCreateError and
// leaves the value unwritten.
class FileRegistryBackend : public RegistryBackend {
public:
    FileRegistryBackend(QString folder, QString autostartFolder);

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

    // The autostart entry's text for a command.
    static QByteArray AutostartEntry(const QString &name, const QString &command);

private:
    QString Folder;
    QString AutostartFolder;

    bool NeedsSeed(RootKey root) const;
    // Throws ERegistryStoreError, naming the file, when the hive cannot be read.
    QJsonObject Load(RootKey root);
    bool Save(RootKey root, const QJsonObject &hive);
    QJsonObject Seed(RootKey root);
    template <typename Change> bool Modify(RootKey root, Change change);
    QString AutostartPath(const QString &name) const;
    void RemoveAutostartEntry(const QString &name);
    void RestoreAutostartEntry(const QString &name, const std::optional<QByteArray> &previous);
};

// The default store's folder: the program's data folder.
QString DefaultRegistryFolder();
QString DefaultAutostartFolder();
