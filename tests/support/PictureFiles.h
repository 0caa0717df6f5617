#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// Picture files of every further kind for the tests, made by the formats' own encoders.

// A PNG of any layout through libpng, its samples drawn from a seed: colour type 0, 2, 3,
// 4 or 6 at every depth the type allows, interlaced or not, with a tRNS chunk or not.
struct PngLayout {
    int ColourType = 2;
    int Depth = 8;
    bool Interlaced = false;
    bool Transparency = false; // a tRNS chunk (types 0, 2 and 3)
};
void WritePng(const QString &path, QSize size, const PngLayout &layout, unsigned seed);

// A picture of varied colours (and varied alpha when asked), the same for the same seed.
QImage TestPattern(QSize size, bool alpha, unsigned seed);
// A PNG of that image, 8 bits per channel (RGB or RGBA), for the command-line encoders.
void WriteRgbPng(const QString &path, const QImage &image);
// WebP through libwebp's encoder, lossy at `quality` or lossless.
void WriteWebP(const QString &path, const QImage &image, bool lossless, int quality = 75);

// The CRC of a PNG chunk's type and data.
quint32 PngCrc(const QByteArray &typeAndData);

// HEIF (HEVC) or AVIF (AV1) through libheif's encoder, lossless, with irot/imir boxes for
// `orientation` (1 to 8, the EXIF meaning) and, when `exif` is set, an EXIF block that says
// the same, as phones write them. False when this build has no libheif or its encoder
// refused.
bool WriteHeif(const QString &path, const QImage &stored, bool avif, int orientation, bool exif);

// Runs a command-line tool; true when it ran and exited with 0.
bool RunTool(const QString &program, const QStringList &arguments);
// Whether a tool is on the PATH.
bool HaveTool(const QString &program);

// A binary Netpbm picture (P4, P5, P6 or P7 with 1 to 4 channels), as the formats' own
// tools write them: the samples at their own maximum value, channel by channel, row by
// row, and the picture's size. Empty when the bytes are no such picture.
struct Netpbm {
    QSize Size;
    int Channels = 0;
    int MaxValue = 0;
    std::vector<int> Samples;
    int At(int x, int y, int channel) const {
        return Samples[(size_t(y) * size_t(Size.width()) + size_t(x)) * size_t(Channels) +
                       size_t(channel)];
    }
};
Netpbm ReadNetpbm(const QByteArray &bytes);
Netpbm ReadNetpbmFile(const QString &path);

// One file of `image` for each kind this build reads, each made by its format's own
// encoder (lossless where the format has it, so its colours come back): BMP, JPEG, PNG
// through libpng, WebP through libwebp, HEIF and AVIF through libheif and JPEG XL through
// `cjxl`, named "a.bmp", "b.jpg", ... in `folder`. A kind whose encoder this machine lacks
// is left out. Each with its kind's name ("BMP", "JPEG", "PNG", ...).
struct KindFile {
    QString Kind;
    QString Path;
};
std::vector<KindFile> WriteEveryKind(const QString &folder, const QImage &image);
