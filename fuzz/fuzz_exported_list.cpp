// The exported list as the companion reads it: line by line, never more than a line held.
#include "activation/ActivationFiles.h"
#include "activation/LineReader.h"
#include "platform/TextFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {
// The file's lines as bytes, ended as whole-file reading ends them: CR, LF or CR LF, and a
// NUL ends the text; a byte-order mark at the start is no part of them. Compared as bytes,
// since bytes that are no text in the file's encoding do not come back the same from a
// decoded line.
QList<QByteArray> RawLines(const QByteArray &bytes) {
    QList<QByteArray> lines;
    qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        end = bytes.size();
    qsizetype start = FormOfText(bytes) == TextForm::Utf8 ? Utf8Mark.size() : 0;
    for (qsizetype i = start; i < end; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(bytes.mid(start, i - start));
            if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < end)
        lines.append(bytes.mid(start, end - start));
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> whole = RawLines(bytes);
    // The byte lines are the lines whole-file reading gives.
    const QStringList decoded = ParseLines(bytes);
    if (decoded.size() != whole.size())
        std::abort();
    const TextForm form = FormOfText(bytes);
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (DecodeLine(whole[i], form) != decoded[i])
            std::abort();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // A small limit, so that cut lines are met too.
    constexpr qsizetype Limit = 16;
    LineReader reader(buffer, Limit);
    QByteArray line;
    qsizetype count = 0;
    while (reader.Next(line)) {
        if (count >= whole.size() || line.size() > Limit)
            std::abort();
        const QByteArray &expected = whole[count];
        // Each line read one at a time is the whole-file line, or its start when too long.
        if (reader.TooLong() ? !expected.startsWith(line) || expected.size() <= Limit
                             : line != expected)
            std::abort();
        const ExportedLine parsed = ParseExportedLine(reader.Text(line));
        if (parsed.Problem.isEmpty() && parsed.Path.isEmpty())
            std::abort();
        ++count;
    }
    if (count != whole.size())
        std::abort();
    return 0;
}
