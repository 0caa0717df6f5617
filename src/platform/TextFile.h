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

// The whole file; throws EFOpenError.
QByteArray ReadWholeFile(const QString &path);
