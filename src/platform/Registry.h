#pragma once

#include <QString>

#include <memory>
#include <optional>

enum class RootKey { LocalMachine, CurrentUser };

// Where registry keys and values are kept. Key paths are relative to the root
// ("Software\Microsoft"), with "\" between the parts; names compare without case.
// Stored data that cannot be read or written may also be reported by throwing a
// PlatformError that says what is wrong.
class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;
    virtual bool KeyExists(RootKey root, const QString &key) = 0;
    virtual bool CreateKey(RootKey root, const QString &key) = 0;
    virtual std::optional<QString> ReadString(RootKey root, const QString &key,
                                              const QString &name) = 0;
    virtual bool WriteString(RootKey root, const QString &key, const QString &name,
                             const QString &value) = 0;
    // Deletes the key with all its subkeys.
    virtual bool DeleteKey(RootKey root, const QString &key) = 0;
    virtual bool DeleteValue(RootKey root, const QString &key, const QString &name) = 0;

    // The folder that plays the Windows directory for the program: the exported list, the
    // state file, the run lock and the program's bitmaps live under its "System" folder.
    // Here the "SystemRoot" value where Windows of the 95 family kept it, which the
    // file-backed store seeds; empty when there is none.
    virtual QString WindowsDirectory();
};

// The back end of this system: the Win32 registry on Windows, a file-backed store elsewhere.
std::shared_ptr<RegistryBackend> SystemRegistry();
// Replaces the back end that SystemRegistry returns (tests point it at a temporary folder).
void SetSystemRegistry(std::shared_ptr<RegistryBackend> backend);

// The registry access object: set the root, open a key, read and write string values,
// close the key.
class Registry {
public:
    explicit Registry(std::shared_ptr<RegistryBackend> backend = SystemRegistry());

    void SetRootKey(RootKey root) { Root = root; }
    // Opens a key (creating it when allowed); false when it does not exist.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    // Empty when the value is absent or no key is open.
    QString ReadString(const QString &name);
    // Tells an absent value (nothing) from an empty one.
    std::optional<QString> ReadValue(const QString &name);
    // Throws ERegistryError when no key is open or the value cannot be written.
    void WriteString(const QString &name, const QString &value);
    bool DeleteKey(const QString &key);
    bool DeleteValue(const QString &name);
    // The back end's folder that plays the Windows directory.
    QString WindowsDirectory() { return Backend->WindowsDirectory(); }

    static QString NormalizeKey(const QString &key);

private:
    std::shared_ptr<RegistryBackend> Backend;
    RootKey Root = RootKey::CurrentUser;
    std::optional<QString> OpenedKey;
};

// Well-known keys of the system.
inline const QString CurrentVersionKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
inline const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString DesktopKey = QStringLiteral("Control Panel\\Desktop");
