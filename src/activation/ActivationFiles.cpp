/*
 * Builds the paths of the files shared with the companion program and writes and reads their line
 * formats. Each path is a fixed name under System in the Windows directory, made by ProgramFile. A
 * state file is ActiveLine, then "delete file"/path pairs, then "shown file"/path pairs. Its
 * readers walk it two lines at a time from the second line and stop at the first line that does
 * not fit, so they depend on the order StateFileLines writes. Exported-list lines are
 * "path|placement", encoded one at a time and taken apart by ParseExportedLine.
 */
#include "activation/ActivationFiles.h"

QString ExportListPath(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/PictoraPics.ini"));
}

QString StateFileFor(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/Pictora.ini"));
}

QString RunLockPath(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/Pictora.lock"));
}

QString OwnBitmapFolder(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/Pictora"));
}

// Made pairs must come first, because RecordedBitmaps stops at the first other tag. A shown bitmap
// that is also made is not repeated: made {a} and shown {a, b} give "active=2", "delete file",
// "a", "shown file", "b".
QStringList StateFileLines(const QStringList &madeBitmaps, const QStringList &shownBitmaps) {
    QStringList lines{ActiveLine};
    for (const QString &bitmap : madeBitmaps)
        lines << DeleteFileLine << bitmap;
    for (const QString &bitmap : shownBitmaps)
        if (!madeBitmaps.contains(bitmap))
            lines << ShownFileLine << bitmap;
    return lines;
}

QString RecordedBitmap(const QStringList &stateLines) {
    // value(0) gives an empty string when no bitmap is recorded.
    return RecordedBitmaps(stateLines).value(0);
}

QStringList RecordedBitmaps(const QStringList &stateLines) {
    QStringList bitmaps;
    // Starts at 1 to pass ActiveLine, whose text is not checked. "i + 1 <" demands a path after
    // each tag, so a lone trailing tag is ignored.
    for (qsizetype i = 1; i + 1 < stateLines.size() && stateLines[i] == DeleteFileLine; i += 2)
        bitmaps << stateLines[i + 1];
    return bitmaps;
}

QStringList ShownBitmaps(const QStringList &stateLines) {
    qsizetype i = 1;
    // Skips the made pairs: shown pairs are only looked for after them.
    while (i + 1 < stateLines.size() && stateLines[i] == DeleteFileLine)
        i += 2;
    QStringList shown;
    for (; i + 1 < stateLines.size() && stateLines[i] == ShownFileLine; i += 2)
        shown << stateLines[i + 1];
    return shown.isEmpty() ? RecordedBitmaps(stateLines) : shown;
}

QByteArray ExportedLineBytes(const QString &path, const QString &attribute, TextForm form,
                             CodePage codePage) {
    const std::optional<QByteArray> pathBytes = EncodeLine(path, form, codePage);
    const std::optional<QByteArray> attributeBytes = EncodeLine(attribute, form, codePage);
    // If either part cannot be encoded, no half line is produced; the whole result is empty.
    if (!pathBytes || !attributeBytes)
        return QByteArray();
    return *pathBytes + '|' + *attributeBytes + "\r\n";
}

ExportedLine ParseExportedLine(const QString &line, PathStyle style) {
    ExportedLine parsed;
    if (line.trimmed().isEmpty()) {
        parsed.Problem = QStringLiteral("empty line");
        return parsed;
    }
    // With "a|b|stretch", Windows style gives path "a" and placement "b|stretch"; other styles
    // give path "a|b" and placement "stretch".
    const qsizetype bar = style == PathStyle::Windows ? line.indexOf(QLatin1Char('|'))
                                                      : line.lastIndexOf(QLatin1Char('|'));
    if (bar < 0) {
        parsed.Problem = QStringLiteral("no \"|\" between the path and the placement");
        return parsed;
    }
    parsed.Path = line.left(bar);
    parsed.Attribute = line.mid(bar + 1);
    // An empty placement is no problem; only an empty path is.
    if (parsed.Path.isEmpty())
        parsed.Problem = QStringLiteral("no path before \"|\"");
    return parsed;
}
