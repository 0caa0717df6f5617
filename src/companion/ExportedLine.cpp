/*
 * Splits an exported "path|placement" line, or sets Problem when the line is blank, has no bar or
 * has no path.
 */
#include "companion/ExportedLine.h"

ExportedLine ParseExportedLine(const QString &line, PathStyle style) {
    ExportedLine parsed;
    if (line.trimmed().isEmpty()) {
        parsed.Problem = QStringLiteral("empty line");
        return parsed;
    }
    // With "a|b|c", Windows style cuts at the first bar, giving path "a"; other styles cut at the
    // last, giving "a|b".
    const qsizetype bar = style == PathStyle::Windows ? line.indexOf(QLatin1Char('|'))
                                                      : line.lastIndexOf(QLatin1Char('|'));
    if (bar < 0) {
        parsed.Problem = QStringLiteral("no \"|\" between the path and the placement");
        return parsed;
    }
    parsed.Path = line.left(bar);
    parsed.Attribute = line.mid(bar + 1);
    // An empty placement is accepted here.
    if (parsed.Path.isEmpty())
        parsed.Problem = QStringLiteral("no path before \"|\"");
    return parsed;
}

QString Excerpt(const QString &line, qsizetype limit) {
    if (line.size() <= limit)
        return line;
    return line.left(limit) + QStringLiteral("… (%1 characters)").arg(line.size());
}
