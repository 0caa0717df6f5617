#include "platform/TextFile.h"

#include "platform/AtomicWriter.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

QStringList ParseLines(const QByteArray &bytes) {
    QStringList lines;
    const char *data = bytes.constData();
    qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        end = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(QString::fromLocal8Bit(data + start, i - start));
            if (c == '\r' && i + 1 < end && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < end)
        lines.append(QString::fromLocal8Bit(data + start, end - start));
    return lines;
}

QByteArray FormatLines(const QStringList &lines) {
    QByteArray bytes;
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + 2;
    bytes.reserve(total);
    for (const QString &line : lines) {
        bytes += line.toLocal8Bit();
        bytes += "\r\n";
    }
    return bytes;
}

QByteArray ReadWholeFile(const QString &path) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    return file.readAll();
}

QStringList LoadLines(const QString &path) {
    return ParseLines(ReadWholeFile(path));
}

void SaveLines(const QString &path, const QStringList &lines) {
    SaveFileAtomically(path, FormatLines(lines));
}
