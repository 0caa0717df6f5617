// The Win32 registry, compiled only on Windows.
#include "platform/Registry.h"
#include "platform/WindowsFolder.h"

#include <windows.h>

namespace {
// LocalMachine gives HKEY_LOCAL_MACHINE; the other root gives HKEY_CURRENT_USER.
HKEY Hive(RootKey root) {
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}
std::wstring Wide(const QString &text) {
    return text.toStdWString();
}

class Win32Registry : public RegistryBackend {
public:
    // The key is opened for reading and closed at once; any failure, denied access included, reads
    // as absent.
    bool KeyExists(RootKey root, const QString &key) override {
        HKEY handle = nullptr;
        if (RegOpenKeyExW(Hive(root), Wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }
    bool CreateKey(RootKey root, const QString &key) override {
        HKEY handle = nullptr;
        // Creates a missing key or opens an existing one; both count as success.
        if (RegCreateKeyExW(Hive(root), Wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }
    std::optional<QString> ReadString(RootKey root, const QString &key,
                                      const QString &name) override {
        // The buffer holds 4096 wide characters and size is given in bytes (8192). A longer value
        // fails and reads as absent, as does a value that is not REG_SZ.
        wchar_t buffer[4096];
        DWORD size = sizeof(buffer);
        if (RegGetValueW(Hive(root), Wide(key).c_str(), Wide(name).c_str(), RRF_RT_REG_SZ, nullptr,
                         buffer, &size) != ERROR_SUCCESS)
            return std::nullopt;
        // RegGetValueW ends the string with a null, which fromWCharArray reads up to.
        return QString::fromWCharArray(buffer);
    }
    bool WriteString(RootKey root, const QString &key, const QString &name,
                     const QString &value) override {
        const std::wstring data = Wide(value);
        // The size counts the ending null in bytes: "ab" is 3 × 2 = 6 bytes.
        return RegSetKeyValueW(Hive(root), Wide(key).c_str(), Wide(name).c_str(), REG_SZ,
                               data.c_str(),
                               DWORD((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool DeleteKey(RootKey root, const QString &key) override {
        // Given a subkey's name, RegDeleteTreeW deletes that key itself too.
        return RegDeleteTreeW(Hive(root), Wide(key).c_str()) == ERROR_SUCCESS;
    }
    bool DeleteValue(RootKey root, const QString &key, const QString &name) override {
        // A value that is absent makes the call fail, so false.
        return RegDeleteKeyValueW(Hive(root), Wide(key).c_str(), Wide(name).c_str()) ==
               ERROR_SUCCESS;
    }
    // Windows of the NT family names the real one here, not in the registry key the 95
    // family used.
    QString WindowsDirectory() override { return SystemWindowsFolder(); }
};
} // namespace

std::shared_ptr<RegistryBackend> MakeWin32Registry() {
    return std::make_shared<Win32Registry>();
}
