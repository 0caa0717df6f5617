// The exported list as the companion reads it: line by line, never more than a line held.
#include "activation/LineReader.h"
#include "companion/ExportedLine.h"
#include "platform/TextFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList whole = ParseLines(bytes);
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
        const QByteArray expected = whole[count].toLocal8Bit();
        // Each line read one at a time is the whole-file line, or its start when too long.
        if (reader.TooLong() ? !expected.startsWith(line) || expected.size() <= Limit
                             : line != expected)
            std::abort();
        const ExportedLine parsed = ParseExportedLine(QString::fromLocal8Bit(line));
        if (parsed.Problem.isEmpty() && parsed.Path.isEmpty())
            std::abort();
        ++count;
    }
    if (count != whole.size())
        std::abort();
    return 0;
}
