/*
 * Makes the benchmarks' synthetic camera pictures and keeps them on disk between runs.
 * BenchCacheFolder picks and creates the folder, and CameraLikeImage draws the pixels from a
 * seeded xorshift stream. SaveProgramJpeg encodes them through the program's own picture classes.
 * IsJpegOfSize lets a caller skip the costly encode when a cached file already has the wanted
 * size, and CameraPicture combines these steps once per process.
 */
#include "CameraPictures.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QDir>
#include <QStandardPaths>

QString BenchCacheFolder(const QString &name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Used only when Qt reports no writable cache location.
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/pictora_bench");
    if (!name.isEmpty())
        folder += QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QImage CameraLikeImage(QSize size, quint32 seed, QSize cell) {
    const int width = size.width();
    const int height = size.height();
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A 32-bit xorshift step, so the same seed gives the same pixels on every run and a
            // regenerated file matches a cached one.
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // seed % 25 is 0..24, so the noise is -12..12.
            const int noise = int(seed % 25) - 12;
            // A checkerboard of cells: with a 300 x 200 cell, x = 350, y = 100 gives (1 + 0) % 2 =
            // 1 and a shape of 40, while x = 650 gives 2 % 2 = 0.
            const int shape = ((x / cell.width() + y / cell.height()) % 2) * 40;
            const int r = x * 200 / width + shape + noise;
            const int g = y * 200 / height + noise / 2 + 20;
            const int b = 160 - shape + int((seed >> 8) % 17) - 8;
            // Clamped because shape and noise can leave the byte range, for example r is -12 at
            // the left edge with the lowest noise.
            row[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

bool IsJpegOfSize(const QString &path, QSize size) {
    try {
        // A missing or unreadable file throws PlatformError and counts as a mismatch, so the
        // caller writes the picture again.
        return ReadJpegSize(path) == size;
    } catch (const PlatformError &) {
        return false;
    }
}

void SaveProgramJpeg(const QImage &image, const QString &path) {
    BitmapPicture bitmap;
    bitmap.SetImage(image);
    JpegPicture jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(path);
}

QString CameraPicture() {
    static const QString path = [] {
        const QString file =
            BenchCacheFolder(QString()) + QStringLiteral("/camera_6000x4000_q90.jpg");
        // Encodes only when the cached file is missing, unreadable or of another size.
        if (!IsJpegOfSize(file, CameraPictureSize))
            SaveProgramJpeg(CameraLikeImage(CameraPictureSize, 0x2545F491, QSize(300, 200)), file);
        return file;
    }();
    return path;
}
