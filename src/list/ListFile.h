#pragma once

#include "list/PictureList.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QStringList>

#include <vector>

// List files (*.iml): one line per entry, "path|attribute|size".

// A path a list file can hold: one with a "|" or a line break (both possible in names on
// some systems) would load back as another path, or not at all.
bool ListFileCanHold(const QString &path);

// A picture or a list entry whose path a list file cannot hold; the text names it.
class EUnlistableName : public PlatformError {
public:
    using PlatformError::PlatformError;
    static EUnlistableName WhenAdding(const QString &path);
    static EUnlistableName WhenSaving(const QString &path);
    static EUnlistableName WhenChangingFolder(const QString &path);
};

// One line to an entry: the path before the first "|", the character after it, the text
// after the last "|"; name and type come from the path. Throws ERangeError for a line
// without "|".
PictureEntry ParseListLine(const QString &line, PathStyle style = NativePathStyle());
// Every line, or an error for the first malformed one: a list is never half read.
std::vector<PictureEntry> ParseListLines(QStringList lines, PathStyle style = NativePathStyle());
QString FormatListLine(const PictureEntry &entry);
QStringList FormatListLines(const std::vector<PictureEntry> &entries);

// Throws EFOpenError or ERangeError.
std::vector<PictureEntry> ReadListFile(const QString &path, PathStyle style = NativePathStyle());
// Replaces the file atomically; throws EFCreateError, or EUnlistableName before writing
// anything, and leaves the old file whole.
void WriteListFile(const QString &path, const std::vector<PictureEntry> &entries);
