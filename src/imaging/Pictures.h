#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "imaging/PictureKind.h"

#include <atomic>
#include <memory>
#include <optional>

class QPainter;

// Pictures larger than this are refused as invalid before any memory is taken.
inline constexpr qint64 MaxPicturePixels = 400LL * 1000 * 1000;

// Dimensions from the file's header alone, without decoding the pixels.
// Any kind, read by its content (`named` when the content shows no kind): throws that
// kind's errors.
QSize ReadPictureSize(const QString &path, PictureKind named);
// BMP: throws EFOpenError (cannot open) or EInvalidGraphic (not a valid BMP, or the
// header claims more pixel data than the file holds, or more than MaxPicturePixels).
QSize ReadBmpSize(const QString &path);
// JPEG: throws EFOpenError or EJpegError with libjpeg's message number.
QSize ReadJpegSize(const QString &path);

// The picture as opaque Format_RGB32, its transparency composed over black (a plain
// conversion would show the colours that transparent pixels hide): what a bitmap or a
// JPEG written from it holds.
QImage OpaqueOverBlack(const QImage &image);

class PictureSource; // a picture file that is decoded on demand

// One version of a file's contents, told apart by its directory entry: size, modification
// and status-change times, and where the system has them its device and inode. Rewriting,
// replacing or touching a file gives a new version.
struct FileVersion {
    qint64 Size = -1;
    qint64 Modified = 0; // nanoseconds since the epoch
    qint64 Changed = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const FileVersion &) const = default;
};

// The file a lazily held picture reads from.
struct HeldPictureFile {
    QString Path; // as it was loaded
    bool Jpeg = false;
    FileVersion Version;                    // of the file as it was loaded
    PictureKind Kind = PictureKind::Bitmap; // as it is read
};

class JpegPicture;

// The shared work bitmap. It may hold a picture lazily (its file, kind and true size)
// and decode only when its pixels are needed, at the smallest scale that serves.
class BitmapPicture {
public:
    BitmapPicture();
    ~BitmapPicture();
    BitmapPicture(const BitmapPicture &);
    BitmapPicture &operator=(const BitmapPicture &);

    // Loads a BMP file (by kind, whatever its name): checks the header now, decodes later.
    void LoadFromFile(const QString &path);
    // Loads a picture of the kind its first bytes show (`named` when they show none): checks
    // the header now, decodes later. Returns the kind it is read as.
    PictureKind LoadPicture(const QString &path, PictureKind named);
    // Takes the JPEG object's picture.
    void Assign(const JpegPicture &jpeg);
    // From now on a held JPEG whose data ends early fails to decode (the loader's error)
    // instead of giving grey where the data is missing: for what becomes the wallpaper.
    void RequireCompleteData();
    void SetImage(const QImage &image);
    // A new black canvas of this size.
    void SetSize(int width, int height);

    int Width() const;
    int Height() const;
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }

    // Full-size pixels; decodes if needed (and throws the loader's errors then).
    QImage Image() const;
    // Pixels at a scale of at least `target` in both directions (or the full size when
    // that is smaller); for a JPEG this uses libjpeg's DCT scaling.
    QImage ImageAtLeast(QSize target) const;
    // The same for a decode that another thread may stop (see DecodeJpeg).
    QImage ImageAtLeast(QSize target, const std::atomic<bool> *stop) const;
    // The size ImageAtLeast(target) gives, known from the header.
    QSize DecodedSize(QSize target) const;

    // Gives back the decoded pixels a lazily held picture keeps for its next draw (they
    // live on only in images already handed out). The file's bytes stay, so a later draw
    // decodes again without reading the file. A cache, hence const.
    void ForgetDecoded() const;

    // The file of a lazily held picture; nothing when the bitmap holds plain pixels.
    std::optional<HeldPictureFile> SourceFile() const;
    // Hands a lazily held picture what ImageAtLeast(target) gives, or that image already
    // scaled smoothly to exactly `target`, decoded elsewhere from the same version of the
    // same file, so that drawing at that size decodes nothing; with the file's bytes it
    // came from, later draws at other sizes need not read the file again. Refused (false)
    // when the image is of neither size.
    bool OfferDecoded(QSize target, const QImage &image,
                      const QByteArray &fileBytes = QByteArray());
    // The file's bytes of a lazily held picture once it was decoded; null otherwise.
    QByteArray FileBytes() const;

    void Fill(const QRect &rect, const QColor &color);
    // Smooth stretch of `source` into `target` on this bitmap's canvas.
    void StretchDraw(const QRect &target, const BitmapPicture &source);
    // Unscaled draw with the top-left corner at `at`.
    void Draw(QPoint at, const BitmapPicture &source);

    // 24-bit BMP, replaced atomically and written row by row; throws EFCreateError.
    void SaveToFile(const QString &path) const;

private:
    friend class JpegPicture;
    std::shared_ptr<PictureSource> Source; // lazy picture, or null
    QImage Pixels;                         // the canvas when there is no lazy source
    void Materialize();                    // turns a lazy source into Pixels
};

// Smoothly draws `bitmap` stretched into `target` on a painter, decoding no more than
// the target's size needs. Both return false when the pixels to draw could not be had
// (memory for the decode or the scaled copy): nothing was drawn.
bool StretchDraw(QPainter &painter, const QRect &target, const BitmapPicture &bitmap);
bool DrawUnscaled(QPainter &painter, QPoint at, const BitmapPicture &bitmap);

// The JPEG object: decodes JPEG files and encodes bitmaps as baseline colour JPEG,
// quality 90.
class JpegPicture {
public:
    JpegPicture();
    ~JpegPicture();
    JpegPicture(const JpegPicture &);
    JpegPicture &operator=(const JpegPicture &);

    // Loads a JPEG file (whatever its name): checks the header now, decodes later.
    // Throws EFOpenError or EJpegError.
    void LoadFromFile(const QString &path);
    // Takes a bitmap's picture for compression.
    void Assign(const BitmapPicture &bitmap);

    int Width() const;
    int Height() const;

    // Baseline, quality 90, replaced atomically; throws EFCreateError.
    void SaveToFile(const QString &path) const;

    static constexpr int Quality = 90;

private:
    friend class BitmapPicture;
    std::shared_ptr<PictureSource> Source;
    QImage Pixels;
};
