#pragma once

#include "PictureList.h"
#include "Paths.h"

#include <QStringList>

#include <vector>

// List files (*.iml): one line per entry, "path|attribute|size".

// One line to an entry: the path before the first "|", the character after it, the text
// after the last "|"; name and type come from the path. Throws ERangeError for a line
// without "|".
PictureEntry ParseListLine(const QString &line, PathStyle style = NativePathStyle());
// Every line, or an error for the first malformed one: a list is never half read.
std::vector<PictureEntry> ParseListLines(QStringList lines,
                                         PathStyle style = NativePathStyle());
QString FormatListLine(const PictureEntry &entry);
QStringList FormatListLines(const std::vector<PictureEntry> &entries);

// Throws EFOpenError or ERangeError.
std::vector<PictureEntry> ReadListFile(const QString &path, PathStyle style = NativePathStyle());
// Replaces the file atomically; throws EFCreateError and leaves the old file whole.
void WriteListFile(const QString &path, const std::vector<PictureEntry> &entries);
