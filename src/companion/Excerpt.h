#pragma once

#include <QString>

// A line as it may be printed: at most `limit` characters, the rest marked as cut.
QString Excerpt(const QString &line, qsizetype limit = 120);
