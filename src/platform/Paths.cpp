/*
 * Splits and joins paths on strings alone, with the separator rules picked by a PathStyle, so
 * Windows paths can be handled on any system; nothing touches the file system.
 */
#include "platform/Paths.h"

PathStyle NativePathStyle() {
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

QChar PathSeparator(PathStyle style) {
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

namespace {
// Index of the last character ending a folder or drive part, or -1 when there is none; Windows
// style counts '\', '/' and ':', Posix style only '/'.
qsizetype LastNameDelimiter(const QString &path, PathStyle style) {
    if (style == PathStyle::Windows) {
        for (qsizetype i = path.size() - 1; i >= 0; --i) {
            const QChar c = path[i];
            if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
                return i;
        }
        return -1;
    }
    return path.lastIndexOf(QLatin1Char('/'));
}
} // namespace

QString ExtractFileName(const QString &path, PathStyle style) {
    return path.mid(LastNameDelimiter(path, style) + 1);
}

QString ExtractFileExt(const QString &path, PathStyle style) {
    const qsizetype nameStart = LastNameDelimiter(path, style) + 1;
    // The dot is searched over the whole path, so a dot in a folder name falls before nameStart:
    // "a.b/c" gives dot 1 < nameStart 4, hence empty.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return QString();
    return path.mid(dot);
}

QString LastSeparatorOn(const QString &path, PathStyle style) {
    const qsizetype at = path.lastIndexOf(PathSeparator(style));
    return at < 0 ? QString() : path.mid(at);
}

QString JoinPath(const QString &folder, const QString &name, PathStyle style) {
    const QChar sep = PathSeparator(style);
    QString head = folder;
    QString tail = name;
    // A doubled separator at the seam is cut to one, and one is added when neither side has it; an
    // empty folder gets none, so "" and "x" join to "x".
    if (head.endsWith(sep) && tail.startsWith(sep))
        tail.remove(0, 1);
    if (!head.isEmpty() && !head.endsWith(sep) && !tail.startsWith(sep))
        head += sep;
    return head + tail;
}

QString ProgramFile(const QString &programDir, const QString &relative) {
    QString native = relative;
    native.replace(QLatin1Char('/'), PathSeparator());
    return JoinPath(programDir, native);
}

QString UpperCaseAscii(const QString &text) {
    QString result = text;
    // Only ASCII letters change, unlike QString::toUpper.
    for (QChar &c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

QString ReplaceLastThree(const QString &path, const QString &three) {
    // A path shorter than three characters is dropped whole: "ab" with "bmp" gives "bmp".
    return path.left(qMax<qsizetype>(0, path.size() - 3)) + three;
}
