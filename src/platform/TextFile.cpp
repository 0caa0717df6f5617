/*
 * Splits file bytes into lines and joins lines back into file bytes, and reads files whole and
 * saves them atomically through these two. ParseLines takes the form from the first bytes and
 * skips the mark. FormatLines tries the code page first and writes the whole file as UTF-8 when
 * that fails.
 */
#include "platform/TextFile.h"

#include "platform/AtomicWriter.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

QStringList ParseLines(const QByteArray &bytes, CodePage codePage) {
    QStringList lines;
    const TextForm form = FormOfText(bytes);
    const qsizetype begin = form == TextForm::Utf8 ? Utf8Mark.size() : 0;
    const char *data = bytes.constData();
    // The first NUL ends the text; any bytes after it are ignored.
    qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        end = bytes.size();
    qsizetype start = begin;
    qsizetype i = begin;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(DecodeLine(QByteArrayView(data + start, i - start), form, codePage));
            // CR LF is one line end: "a\r\nb" gives "a" and "b", while "a\r\rb" gives "a", "",
            // "b".
            if (c == '\r' && i + 1 < end && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // A last line without an end is kept; text that ends with an end adds no empty line.
    if (start < end)
        lines.append(DecodeLine(QByteArrayView(data + start, end - start), form, codePage));
    return lines;
}

namespace {
std::optional<QByteArray> FormatLinesIn(const QStringList &lines, TextForm form,
                                        CodePage codePage) {
    QByteArray bytes;
    // Reserves one byte per UTF-16 unit plus CR LF; it is only a size hint.
    qsizetype total = form == TextForm::Utf8 ? Utf8Mark.size() : 0;
    for (const QString &line : lines)
        total += line.size() + 2;
    bytes.reserve(total);
    if (form == TextForm::Utf8)
        bytes.append(Utf8Mark);
    for (const QString &line : lines) {
        const std::optional<QByteArray> encoded = EncodeLine(line, form, codePage);
        if (!encoded)
            return std::nullopt;
        bytes += *encoded;
        bytes += "\r\n";
    }
    return bytes;
}
} // namespace

QByteArray FormatLines(const QStringList &lines, CodePage codePage) {
    // Bytes that happen to begin as the mark does would be read back as UTF-8: such a file
    // is UTF-8 with the mark too.
    std::optional<QByteArray> bytes = FormatLinesIn(lines, TextForm::InCodePage, codePage);
    if (!bytes || FormOfText(*bytes) == TextForm::Utf8)
        bytes = FormatLinesIn(lines, TextForm::Utf8, codePage);
    // The UTF-8 pass cannot fail, because EncodeLine's UTF-8 form always yields bytes, so bytes is
    // set here.
    return *bytes;
}

QByteArray ReadWholeFile(const QString &path) {
    QFile file(path);
    // A directory is refused before opening, since QFile can open one on some systems.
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
