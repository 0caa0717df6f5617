#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// A JPEG whose header reads but whose pixels cannot be decoded: no quantisation tables.
QByteArray JpegWithoutQuantTables(QByteArray jpeg);
