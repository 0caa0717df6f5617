#pragma once

#include <QString>

bool FileExists(const QString &path);
// Deletes a file; the outcome is reported but callers may ignore it.
bool DeleteFileAt(const QString &path);
// Moves a file to the desktop's trash, so the user can get it back; deletes it only where
// no trash can take it. True when the file is gone.
bool MoveFileToTrash(const QString &path);
// Size in bytes from the directory entry; -1 when there is none.
qint64 FileSizeOf(const QString &path);
// The current directory as the file system reports it, native separators, no trailing
// separator except at a root.
QString CurrentDirectory();
