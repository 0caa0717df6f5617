/*
 * Helpers the tests share: a temporary folder per test, a recorder that swaps the program's error
 * box for two lists and puts the old box back, and generated pictures, among them JPEGs stored
 * turned with a hand-built EXIF segment and JPEGs cut or stripped byte by byte so their pixels
 * fail to decode. Other helpers lower the process's file-size limit for a scope, tell whether this
 * process holds a file open and catch a PlatformError's text. QuarteredImage, StoredPoint and
 * ShowsQuartersUpright share QuarterColours in one order, so a picture written turned can be
 * checked after it is turned back.
 */
#include "support/TestSupport.h"

#include <csignal>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "platform/Errors.h"

#include <algorithm>
#include <cstdlib>

#include <QBuffer>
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
    // A name starting with "/" is taken as a full path, so files outside the folder can be read
    // too; a file that cannot be opened reads as empty.
    QFile in(name.startsWith(QLatin1Char('/')) ? name : file(name));
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    return in.readAll();
}

namespace {
// The one slot that holds the box in place before a recorder was made; the recorder's destructor
// puts it back.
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
    // 0xFF 0xDA is the start-of-scan marker; everything before it is header.
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    // indexOf gives -1 when no scan is found, which fails here instead of cutting at a meaningless
    // offset.
    ASSERT_GT(scan, 0);
    // Keeps the header and half of what follows: a 1000-byte file whose scan starts at 600 ends at
    // 600 + 400 / 2 = 800 bytes.
    ASSERT_TRUE(file.resize(scan + (whole.size() - scan) / 2));
}

namespace {
// Index i is the quarter in column i % 2 and row i / 2: top left, top right, bottom left, bottom
// right.
const QRgb QuarterColours[4] = {qRgb(220, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 220),
                                qRgb(255, 255, 255)};

// Where the camera stored the upright pixel (u, v) of a picture `stored` in size.
QPoint StoredPoint(int orientation, QSize stored, int u, int v) {
    // w and h are the last column and row of the stored picture; for orientations 5 to 8 the
    // caller passes the transposed size.
    const int w = stored.width() - 1, h = stored.height() - 1;
    switch (orientation) {
    case 2:
        return {w - u, v};
    case 3:
        return {w - u, h - v};
    case 4:
        return {u, h - v};
    case 5:
        return {v, u};
    // An upright picture 4 wide and 2 high is stored 2 wide and 4 high, so h = 3 and its top-left
    // pixel (0, 0) lands at (0, 3), the stored bottom left.
    case 6:
        return {v, h - u};
    case 7:
        return {w - v, h - u};
    case 8:
        return {w - v, u};
    // Orientation 1 and any value outside 2 to 8 store the picture as it is.
    default:
        return {u, v};
    }
}

// Builds an APP1 segment around a minimal TIFF structure; the TIFF part follows the chosen byte
// order, while the segment length is always big-endian, as JPEG requires.
QByteArray ExifBlock(int orientation, bool motorola) {
    QByteArray tiff;
    const auto put16 = [&](int value) {
        if (motorola)
            tiff.append(char(value >> 8)).append(char(value));
        else
            tiff.append(char(value)).append(char(value >> 8));
    };
    const auto put32 = [&](quint32 value) {
        if (motorola) {
            put16(int(value >> 16));
            put16(int(value & 0xFFFF));
        } else {
            put16(int(value & 0xFFFF));
            put16(int(value >> 16));
        }
    };
    tiff.append(motorola ? "MM" : "II");
    put16(42);
    put32(8);
    put16(2);                                    // two entries, the orientation second
    put16(0x0100), put16(4), put32(1), put32(1); // an image width before it
    // A SHORT fills the first two bytes of the four-byte value field, so two zero bytes follow it
    // in either byte order.
    put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
    put32(0); // no further IFD
    QByteArray block("Exif\0\0", 6);
    block += tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker: 8 header bytes, 2 for the count, 24
    // for the two entries and 4 for the next-IFD offset make 38, plus 6 for the Exif prefix gives
    // 44, so 46.
    const int length = int(block.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + block;
}
} // namespace

int LargestChannelDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    // Walks a's size, so b must be at least as large; alpha is not compared.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

QImage QuarteredImage(QSize upright) {
    QImage image(upright, QImage::Format_RGB32);
    // Odd sizes give the right and bottom quarters the extra pixel: a width of 5 splits as 2 and
    // 3.
    const int halfWidth = upright.width() / 2, halfHeight = upright.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(QuarterColours[0]));
    painter.fillRect(halfWidth, 0, upright.width() - halfWidth, halfHeight,
                     QColor(QuarterColours[1]));
    painter.fillRect(0, halfHeight, halfWidth, upright.height() - halfHeight,
                     QColor(QuarterColours[2]));
    painter.fillRect(halfWidth, halfHeight, upright.width() - halfWidth,
                     upright.height() - halfHeight, QColor(QuarterColours[3]));
    return image;
}

void WriteOrientedJpeg(const QString &path, QSize upright, int orientation, bool motorola) {
    const QImage picture = QuarteredImage(upright);
    const QSize storedSize = orientation >= 5 ? upright.transposed() : upright;
    QImage stored(storedSize, QImage::Format_RGB32);
    for (int v = 0; v < upright.height(); ++v)
        for (int u = 0; u < upright.width(); ++u)
            stored.setPixel(StoredPoint(orientation, storedSize, u, v), picture.pixel(u, v));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(stored));
    QByteArray jpeg = buffer.data();
    // Offset 2 is just past the SOI marker, so the EXIF segment comes before every segment the
    // writer produced.
    jpeg.insert(2, ExifBlock(orientation, motorola)); // right after the start of image
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(jpeg), jpeg.size());
}

::testing::AssertionResult ShowsQuartersUpright(const QImage &image, const QRect &area) {
    // Samples each quarter's centre: an area at (0, 0), 200 wide and 100 high, is sampled at x 50
    // and 150, y 25 and 75.
    const int x[2] = {area.left() + area.width() / 4, area.left() + area.width() * 3 / 4};
    const int y[2] = {area.top() + area.height() / 4, area.top() + area.height() * 3 / 4};
    for (int i = 0; i < 4; ++i) {
        const QRgb seen = image.pixel(x[i % 2], y[i / 2]);
        const QRgb want = QuarterColours[i];
        // 40 per channel leaves room for JPEG loss and scaling while still telling the four
        // colours apart.
        if (qAbs(qRed(seen) - qRed(want)) > 40 || qAbs(qGreen(seen) - qGreen(want)) > 40 ||
            qAbs(qBlue(seen) - qBlue(want)) > 40)
            return ::testing::AssertionFailure()
                   << "quarter " << i << " at (" << x[i % 2] << ", " << y[i / 2] << ") is #"
                   << std::hex << (seen & 0xFFFFFF) << ", not #" << (want & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}

#ifndef Q_OS_WIN
FileSizeLimit::FileSizeLimit(long long bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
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
    // The limit is restored before the handler, so the default handler never meets the lowered
    // limit.
    limit.rlim_cur = rlim_t(Saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SavedHandler);
}
#endif

QByteArray JpegWithoutQuantTables(QByteArray jpeg) {
    // Starts past SOI; at + 4 keeps the marker and both length bytes inside the data.
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (uchar(jpeg[at]) != 0xFF)
            break;
        const uchar marker = uchar(jpeg[at + 1]);
        // The length counts its own two bytes, so a segment spans 2 + length bytes: a DQT segment
        // of length 67 takes 69.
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
#ifdef Q_OS_WIN
    // Share mode 0 asks for the file unshared; a sharing violation means a handle to it is already
    // open.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
#else
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QFileInfoList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &descriptor : descriptors) {
        const QString target = descriptor.symLinkTarget();
        // A file removed while still open shows as its path followed by " (deleted)".
        if (target == wanted || target.startsWith(wanted + QStringLiteral(" (deleted)")))
            return true;
    }
    return false;
#endif
}

void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

QString ErrorText(const std::function<void()> &action) {
    // Only PlatformError is caught; any other exception passes through.
    try {
        action();
    } catch (const PlatformError &error) {
        return error.message();
    }
    return QString();
}
