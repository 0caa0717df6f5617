#include "activation/OwnBitmaps.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationLog.h"
#include "imaging/PictureKind.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

QString NewBitmapPath(const QString &picture, const QString &windowsDir) {
    const QString folder = OwnBitmapFolder(windowsDir);
    // The picture's name keeps the folder readable; the random part makes every change a
    // new file, which desktops that cache by name need to notice it.
    QString base = ExtractFileName(picture);
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
        base.truncate(dot);
    base = base.left(80);
    const QString wanted = JoinPath(folder, base + QStringLiteral(".bmp"));
    // No Windows folder: never a folder of ours in whatever the current folder is.
    if (windowsDir.isEmpty())
        throw EFCreateError(wanted);
    QDir().mkpath(folder);
    QTemporaryFile reserved(JoinPath(folder, base + QStringLiteral("-XXXXXX.bmp")));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        throw EFCreateError(wanted);
    const QString path = QDir::toNativeSeparators(reserved.fileName());
    reserved.close();
    return path;
}

namespace {
QString Canonical(const QString &path) {
    return QFileInfo(path).canonicalFilePath();
}

bool SamePath(const QString &a, const QString &b) {
    const Qt::CaseSensitivity cs =
        NativePathStyle() == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return !a.isEmpty() && a.compare(b, cs) == 0;
}
} // namespace

bool IsOwnBitmap(const QString &path, const QString &windowsDir) {
    if (path.isEmpty() || windowsDir.isEmpty() || PictureKindOfPath(path) != PictureKind::Bitmap)
        return false;
    const QFileInfo folder(OwnBitmapFolder(windowsDir));
    const QFileInfo file(path);
    if (folder.isSymLink() || !folder.isDir() || file.isSymLink() || !file.isFile())
        return false;
    // The folder part is resolved, so ".." never leads outside; the folder itself is no link.
    return SamePath(Canonical(file.absolutePath()), Canonical(folder.filePath()));
}

void RemoveOwnBitmap(const QString &path, const QString &windowsDir) {
    if (IsOwnBitmap(path, windowsDir) && !QFile::remove(path))
        qCWarning(lcActivation).noquote()
            << "old wallpaper bitmap not removed:" << QDir::toNativeSeparators(path);
}

namespace {
// The program's own files in its folder, or none when the folder is a link.
QFileInfoList OwnFolderFiles(const QString &windowsDir, const QStringList &patterns) {
    const QFileInfo info(OwnBitmapFolder(windowsDir));
    if (windowsDir.isEmpty() || info.isSymLink() || !info.isDir())
        return {};
    return QDir(info.filePath()).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

bool NamesFile(const QStringList &paths, const QString &path) {
    const QString canonical = Canonical(path);
    return std::any_of(paths.begin(), paths.end(),
                       [&](const QString &p) { return SamePath(Canonical(p), canonical); });
}

void RemoveOwnBitmapsExcept(const QString &windowsDir, const QStringList &keep) {
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral("*.bmp")}))
        if (!NamesFile(keep, file.filePath()))
            RemoveOwnBitmap(file.filePath(), windowsDir);
}

void RemoveCrashLeftovers(const QString &windowsDir) {
    // The writer of a temporary holds a lock on it; under the run lock none is at work.
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral(".*.pictora-tmp-*")}))
        RemoveAbandonedFile(file.filePath(), 0, false);
    // A name is reserved empty and written at once: an empty one outlived its run.
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral("*.bmp")}))
        if (!file.isSymLink() && file.size() == 0)
            RemoveAbandonedFile(file.filePath(), 0, true);
}
