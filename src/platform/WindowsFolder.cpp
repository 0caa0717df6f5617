/*
 * Gives the folders that stand in for the Windows directory: a per-user folder under the local
 * data folder with its System subfolder made, and the real directory from GetWindowsDirectoryW, on
 * Windows only.
 */
#include "platform/WindowsFolder.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString PerUserWindowsFolder(const QString &localDataFolder) {
    const QString folder = QDir::cleanPath(localDataFolder + QStringLiteral("/Pictora/Windows"));
    // mkpath also makes every missing parent folder.
    QDir().mkpath(folder + QStringLiteral("/System"));
    return QDir::toNativeSeparators(folder);
}

QString SystemWindowsFolder() {
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH + 1];
    const UINT size = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    // A result over MAX_PATH is the buffer size still needed, and 0 is failure; both give an empty
    // string.
    if (size == 0 || size > MAX_PATH)
        return QString();
    return QString::fromWCharArray(buffer, int(size));
#else
    return QString();
#endif
}
