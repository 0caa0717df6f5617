/*
 * Small file helpers over Qt's QFileInfo, QFile and QDir. A folder counts as no file, so deleting
 * and trashing refuse folders through FileExists.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool FileExists(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool DeleteFileAt(const QString &path) {
    if (!FileExists(path))
        return false;
    return QFile::remove(path);
}

bool MoveFileToTrash(const QString &path) {
    if (!FileExists(path))
        return false;
#ifndef Q_OS_WIN
    // The home trash is made inside the data folder, which a fresh account may lack.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
    // A false result from moveToTrash still counts as success when the file is gone; only a file
    // still present falls back to plain removal.
    if (QFile::moveToTrash(path) || !FileExists(path))
        return true;
    return QFile::remove(path);
}

qint64 FileSizeOf(const QString &path) {
    const QFileInfo info(path);
    // A folder that exists also reports a size here, since only existence is checked.
    return info.exists() ? info.size() : -1;
}

QString CurrentDirectory() {
    return QDir::toNativeSeparators(QDir::currentPath());
}
