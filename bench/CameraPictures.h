#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Pictures that look like camera photos to a JPEG encoder: gradients, soft shapes and
// sensor-like noise. Made once and kept in the benchmarks' cache folder.
QString BenchCacheFolder(const QString &name);
QImage CameraLikeImage(QSize size, quint32 seed, QSize cell);
// True when `path` is a JPEG of this size already.
bool IsJpegOfSize(const QString &path, QSize size);
// Saves as the program does: baseline, quality 90.
void SaveProgramJpeg(const QImage &image, const QString &path);

// The 24-megapixel camera JPEG (6000 x 4000) that the preview and companion benchmarks share.
inline constexpr QSize CameraPictureSize(6000, 4000);
QString CameraPicture();
