#pragma once

#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a text file one line at a time, by the same rules as whole-file reading (CR, LF
// or CR LF ends a line, a last line without an end is read, a NUL ends the text), while
// holding no more than one line: a hostile file costs no memory beyond the line limit.
// A byte-order mark at the start is no part of the first line: it says the lines are UTF-8.
class LineReader {
public:
    // No line the program writes comes near this: a path is at most 32767 UTF-16 units
    // on Windows and 4096 bytes elsewhere.
    static constexpr qsizetype DefaultLimit = 128 * 1024;

    // Throws EFOpenError when the file cannot be read.
    explicit LineReader(const QString &path, qsizetype limit = DefaultLimit);
    // Reads an open device from its present position; Rewind goes back to its start.
    explicit LineReader(QIODevice &device, qsizetype limit = DefaultLimit);

    // The next line's bytes, false at the end. A line longer than the limit comes back
    // cut to the limit, with TooLong set.
    bool Next(QByteArray &line);
    bool TooLong() const { return LastTooLong; }
    // A line's text, in the file's form: UTF-8 after a mark, otherwise the code page.
    QString Text(QByteArrayView line, CodePage codePage = SystemCodePage) const {
        return DecodeLine(line, Form, codePage);
    }
    // Back to the first line.
    void Rewind();

private:
    QFile File;
    QIODevice *Device;
    qsizetype Limit;
    QByteArray Chunk;
    qsizetype Pos = 0;
    bool Ended = false;
    bool SkipLineFeed = false;
    bool LastTooLong = false;
    bool AtStart = true;
    TextForm Form = TextForm::InCodePage;

    bool Fill();
};

// Counts the lines of a file with a LineReader.
qint64 CountLines(LineReader &reader);
