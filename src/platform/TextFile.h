#pragma once

#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files read and written whole as lists of lines, in the system's 8-bit encoding, or
// as UTF-8 after a byte-order mark when a line needs it (see TextEncoding.h).
// Reading: CR, LF or CR LF ends a line, a last line without an end is read, a NUL ends
// the text. Writing: CR LF after every line, the last one included.
QStringList ParseLines(const QByteArray &bytes, CodePage codePage = SystemCodePage);
QByteArray FormatLines(const QStringList &lines, CodePage codePage = SystemCodePage);

// Throws EFOpenError when the file cannot be read.
QStringList LoadLines(const QString &path);
// Replaces the file atomically; throws EFCreateError and leaves the old file whole on failure.
void SaveLines(const QString &path, const QStringList &lines);

// The whole file; throws EFOpenError.
QByteArray ReadWholeFile(const QString &path);
