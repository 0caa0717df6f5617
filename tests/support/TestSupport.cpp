#include "support/TestSupport.h"

#include <csignal>
#include <sys/resource.h>

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

TempFolder::TempFolder() {
    EXPECT_TRUE(Dir.isValid());
}

QString TempFolder::file(const QString &name) const {
    return Dir.filePath(name);
}

QString TempFolder::write(const QString &name, const QByteArray &bytes) const {
    const QString path = file(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

QByteArray TempFolder::read(const QString &name) const {
    QFile in(name.startsWith(QLatin1Char('/')) ? name : file(name));
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    return in.readAll();
}

namespace {
ErrorBoxFunction PreviousBox;
}

ErrorRecorder::ErrorRecorder() {
    PreviousBox = SetErrorBox([this](const QString &title, const QString &message) {
        titles.append(title);
        messages.append(message);
    });
}

ErrorRecorder::~ErrorRecorder() {
    SetErrorBox(PreviousBox);
}

QImage TestImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb((x * 255) / qMax(1, width - 1), (y * 255) / qMax(1, height - 1), 96));
    return image;
}

void WriteTestBmp(const QString &path, int width, int height) {
    QImageWriter writer(path, "bmp");
    ASSERT_TRUE(writer.write(TestImage(width, height).convertToFormat(QImage::Format_RGB888)));
}

void WriteTestJpeg(const QString &path, int width, int height, int quality) {
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    ASSERT_TRUE(writer.write(TestImage(width, height)));
}

void WriteTruncatedJpeg(const QString &path, int width, int height) {
    WriteTestJpeg(path, width, height);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    ASSERT_TRUE(file.resize(scan + (whole.size() - scan) / 2));
}

FileSizeLimit::FileSizeLimit(long long bytes) {
    SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    Saved = (long long)limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(Saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SavedHandler);
}

QByteArray JpegWithoutQuantTables(QByteArray jpeg) {
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (uchar(jpeg[at]) != 0xFF)
            break;
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
        if (marker == 0xDA)
            break;
        if (marker == 0xDB)
            jpeg.remove(at, 2 + length);
        else
            at += 2 + length;
    }
    return jpeg;
}

bool HeldOpenByThisProcess(const QString &path) {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QFileInfoList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &descriptor : descriptors) {
        const QString target = descriptor.symLinkTarget();
        if (target == wanted || target.startsWith(wanted + QStringLiteral(" (deleted)")))
            return true;
    }
    return false;
}

void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

QString ErrorText(const std::function<void()> &action) {
    try {
        action();
    } catch (const PlatformError &error) {
        return error.message();
    }
    return QString();
}
