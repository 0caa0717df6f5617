#pragma once

#include <QString>
#include <QStringList>

// The bitmaps the program makes for the wallpaper, in its own folder under the Windows
// folder: the only files it ever deletes.

// A fresh file name in the program's own folder for a bitmap made from `picture`,
// reserved on disk so that no other run takes it. Throws EFCreateError.
QString NewBitmapPath(const QString &picture, const QString &windowsDir);
// True for a .bmp file directly in the program's own folder: the only files that a
// state file may have deleted. Neither the folder nor the file may be a link: nothing is
// ever deleted through one.
bool IsOwnBitmap(const QString &path, const QString &windowsDir);
// Deletes the file when it is one of the program's own bitmaps; anything else stays.
void RemoveOwnBitmap(const QString &path, const QString &windowsDir);
// Removes the program's own bitmaps, all but those in `keep`.
void RemoveOwnBitmapsExcept(const QString &windowsDir, const QStringList &keep);
// Removes what a run that crashed while writing a bitmap left in the program's own folder:
// hidden temporaries and reserved names that were never written. Call with the run lock
// held.
void RemoveCrashLeftovers(const QString &windowsDir);

// True when `paths` names the file `path` names (links resolved, case as the system has it).
bool NamesFile(const QStringList &paths, const QString &path);
