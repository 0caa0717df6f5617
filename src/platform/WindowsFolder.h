#pragma once

#include <QString>

// The folders that play the Windows directory (see RegistryBackend::WindowsDirectory).

// The user's own folder on Windows, "Pictora\Windows" under the local application data
// folder (%LOCALAPPDATA%), in native form, with its "System" folder made.
QString PerUserWindowsFolder(const QString &localDataFolder);

// The real Windows directory (GetWindowsDirectoryW); empty off Windows.
QString SystemWindowsFolder();
