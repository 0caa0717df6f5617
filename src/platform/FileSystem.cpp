#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

qint64 FileSizeOf(const QString &path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString CurrentDirectory() { return QDir::toNativeSeparators(QDir::currentPath()); }
