#pragma once

#include "platform/Paths.h"

#include <QByteArray>
#include <QString>

// One line of the exported list taken apart: "path|placement".
struct ExportedLine {
    QString Path;
    QString Attribute;
    QString Problem; // why the line cannot be used, empty when it can
};

// Windows paths cannot hold "|", so the line is cut at the first one there; elsewhere a
// path may hold it, and the placement (which never does) follows the last one.
ExportedLine ParseExportedLine(const QString &line, PathStyle style = NativePathStyle());

// A line as it may be printed: at most `limit` characters, the rest marked as cut.
QString Excerpt(const QString &line, qsizetype limit = 120);
