/*
 * Rebuilds a stored path inside another folder, keeping only its final name part.
 */
#include "list/FolderChange.h"

QString ChangeFolder(const QString &path, const QString &folder, PathStyle style) {
    QString tail = LastSeparatorOn(path, style);
    if (tail.isEmpty())
        tail = ExtractFileName(path, style);
    return JoinPath(folder, tail, style);
}
