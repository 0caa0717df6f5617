/*
 * Cuts a line to limit characters, appending the full length after a mark.
 */
#include "companion/Excerpt.h"

QString Excerpt(const QString &line, qsizetype limit) {
    if (line.size() <= limit)
        return line;
    return line.left(limit) + QStringLiteral("… (%1 characters)").arg(line.size());
}
