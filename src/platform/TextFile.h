#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files read and written whole as lists of lines, in the system's 8-bit encoding.
// Reading: CR, LF or CR LF ends a line, a last line without an end is read, a NUL ends
// the text. Writing: CR LF after every line, the last one included.
QStringList ParseLines(const QByteArray &bytes);
QByteArray FormatLines(const QStringList &lines);

// Throws EFOpenError when the file cannot be read.
QStringList LoadLines(const QString &path);
// Replaces the file atomically; throws EFCreateError and leaves the old file whole on failure.
void SaveLines(const QString &path, const QStringList &lines);

// Atomic replacement of a whole file with bytes. Any failed write (a full disk, a size
// limit, a folder in the way) throws EFCreateError and leaves the previous file byte for
// byte, with nothing left beside it; temporary files left by a crashed writer are removed.
// Where the folder forbids new files but the file may be changed, it is overwritten in
// place, and its previous contents are written back should that fail.
void SaveFileAtomically(const QString &path, const QByteArray &bytes);
// The whole file; throws EFOpenError.
QByteArray ReadWholeFile(const QString &path);
