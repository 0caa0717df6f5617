#pragma once

#include "platform/Registry.h"

#include <memory>

// The registry as an ordinary user of Windows of the NT family may write it. The program's
// values kept for the whole machine (HKEY_LOCAL_MACHINE), where Windows of the 95 family let
// every user write, need an administrator there, and a 64-bit program gets no redirection of
// them: every call for HKEY_LOCAL_MACHINE goes to the same key of HKEY_CURRENT_USER instead,
// the Run value included, so that nothing is read from, written to or deleted under the
// machine's hive: values an earlier enable left there are left alone. The Windows directory's
// part is played by the user's own folder "Pictora\Windows" under the local application
// data folder (%LOCALAPPDATA%), as the real one is the machine's.
class PerUserRegistry : public RegistryBackend {
public:
    PerUserRegistry(std::shared_ptr<RegistryBackend> inner, QString localDataFolder);

    bool KeyExists(RootKey root, const QString &key) override;
    bool CreateKey(RootKey root, const QString &key) override;
    std::optional<QString> ReadString(RootKey root, const QString &key,
                                      const QString &name) override;
    bool WriteString(RootKey root, const QString &key, const QString &name,
                     const QString &value) override;
    bool DeleteKey(RootKey root, const QString &key) override;
    bool DeleteValue(RootKey root, const QString &key, const QString &name) override;
    QString WindowsDirectory() override;

private:
    std::shared_ptr<RegistryBackend> Inner;
    QString LocalData;
};
