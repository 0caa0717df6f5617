/*
 * Reads lines through one 64 KiB buffer from a file or a device handed in. Fill refills the buffer
 * and, on the first fill only, detects the byte-order mark and skips it. Next scans the buffer for
 * CR, LF or NUL, keeping at most Limit bytes of each line, and carries a CR that ends one buffer
 * into the next through SkipLineFeed. Rewind resets all reading state, so lines start over from
 * the device's beginning.
 */
#include "activation/LineReader.h"

#include "platform/Errors.h"

#include <QFileInfo>

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
}

LineReader::LineReader(const QString &path, qsizetype limit)
    : File(path), Device(&File), Limit(limit) {
    if (QFileInfo(path).isDir() || !File.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
}

LineReader::LineReader(QIODevice &device, qsizetype limit) : Device(&device), Limit(limit) {}

bool LineReader::Fill() {
    // One buffer for the whole file: a shrinking resize keeps its room.
    Chunk.resize(ChunkSize);
    const qint64 read = Device->read(Chunk.data(), ChunkSize);
    // A read error returns -1; it is taken as the end of the data.
    Chunk.resize(qMax<qint64>(read, 0));
    Pos = 0;
    if (AtStart) {
        AtStart = false;
        // A mark cut by a short read is still the mark.
        char byte = 0;
        // A first read shorter than the mark is topped up a byte at a time, so FormOfText sees the
        // whole mark; an empty file stays empty.
        while (!Chunk.isEmpty() && Chunk.size() < Utf8Mark.size() && Device->read(&byte, 1) == 1)
            Chunk.append(byte);
        Form = FormOfText(Chunk);
        if (Form == TextForm::Utf8)
            Pos = Utf8Mark.size();
    }
    return Pos < Chunk.size();
}

void LineReader::Rewind() {
    Device->seek(0);
    Chunk.resize(0);
    Pos = 0;
    Ended = false;
    SkipLineFeed = false;
    AtStart = true;
}

bool LineReader::Next(QByteArray &line) {
    line.clear();
    LastTooLong = false;
    bool any = false;
    while (!Ended) {
        if (Pos == Chunk.size() && !Fill()) {
            Ended = true;
            break;
        }
        const char *data = Chunk.constData();
        // The previous line ended in a CR at the end of the last buffer; a LF starting this buffer
        // belongs to it.
        if (SkipLineFeed) {
            SkipLineFeed = false;
            if (data[Pos] == '\n') {
                ++Pos;
                continue;
            }
        }
        qsizetype end = Pos;
        while (end < Chunk.size() && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
            ++end;
        if (end > Pos) {
            any = true;
            // Example: with Limit 4, "abcdef" keeps "abcd" and sets TooLong; once the line is
            // full, room is 0 and further parts are only flagged.
            const qsizetype room = Limit - line.size();
            if (end - Pos > room)
                LastTooLong = true;
            if (room > 0)
                line.append(data + Pos, qMin(room, end - Pos));
        }
        Pos = end;
        // The line runs on into the next buffer.
        if (end == Chunk.size())
            continue;
        if (data[end] == '\0') {
            Ended = true;
            break;
        }
        SkipLineFeed = data[end] == '\r';
        ++Pos;
        return true;
    }
    // True only for a last line with bytes but no end.
    return any;
}

qint64 CountLines(LineReader &reader) {
    reader.Rewind();
    qint64 count = 0;
    QByteArray line;
    while (reader.Next(line))
        ++count;
    reader.Rewind();
    return count;
}
