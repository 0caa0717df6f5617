#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// A fresh temporary folder per test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return Dir.path(); }
    QString file(const QString &name) const;
    QString write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir Dir;
};

#ifndef Q_OS_WIN
// While it lives, no file this process writes may grow past `bytes`, as on a full disk:
// writes past the limit fail instead of raising a signal. POSIX only: Windows has no
// limit of a process's file sizes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    long long Saved = 0;
    void (*SavedHandler)(int) = nullptr;
};
#endif

// Records the error box instead of showing it.
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    QStringList messages;
    QStringList titles;
    QString last() const { return messages.isEmpty() ? QString() : messages.last(); }
};

// Small generated pictures.
QImage TestImage(int width, int height);
void WriteTestBmp(const QString &path, int width, int height);
void WriteTestJpeg(const QString &path, int width, int height, int quality = 90);
// A JPEG copy cut short: its header whole, its data ending halfway through the scan.
void WriteTruncatedJpeg(const QString &path, int width, int height);
// Pictures stored turned as cameras store them, with the EXIF orientation (1 to 8) that
// turns them upright. Upright, the picture has `upright` pixels and four coloured quarters:
// red top left, green top right, blue bottom left, white bottom right. Motorola order
// writes the EXIF block big-endian.
QImage QuarteredImage(QSize upright);
void WriteOrientedJpeg(const QString &path, QSize upright, int orientation, bool motorola = false);
// The largest difference of any red, green or blue value between two pictures of one size.
int LargestChannelDifference(const QImage &a, const QImage &b);
// Whether `area` of `image` shows the four quarters upright.
::testing::AssertionResult ShowsQuartersUpright(const QImage &image, const QRect &area);
// A JPEG whose header reads but whose pixels cannot be decoded: no quantisation tables.
QByteArray JpegWithoutQuantTables(QByteArray jpeg);
// Whether this process holds `path` open (read from /proc on Linux; on Windows, whether the
// file cannot be opened without sharing, which in a test means this process holds it).
bool HeldOpenByThisProcess(const QString &path);

// Texts in failure messages, quoted.
void PrintTo(const QString &text, std::ostream *out);

// The text of the program's error that `action` throws; empty when it throws none.
QString ErrorText(const std::function<void()> &action);

// Skips a test whose outside software (a desktop program, a tool) is missing, except under
// the test command, which sets PICTORA_REQUIRE_DESKTOPS=1: there missing software fails.
#define SKIP_WITHOUT_SOFTWARE(message)                                                             \
    do {                                                                                           \
        if (qEnvironmentVariableIntValue("PICTORA_REQUIRE_DESKTOPS") == 1)                         \
            FAIL() << message << " (the test command installs it)";                                \
        else                                                                                       \
            GTEST_SKIP() << message;                                                               \
    } while (0)
