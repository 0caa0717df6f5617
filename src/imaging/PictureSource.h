#pragma once

#include "imaging/BmpCodec.h"
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class QFile;

// Opens the file for reading; throws EFOpenError when it cannot.
void OpenOrThrow(QFile &file, const QString &path);

// A picture file decoded on demand. Loading reads the header and closes the file again,
// so that the file can be deleted, renamed or replaced while the program shows it (an
// open file would block that on Windows). The first decode reads the whole file into
// memory, provided it is still the file that was loaded; later decodes, at another scale,
// work from those bytes. The last decoded image is kept with its scale.
class PictureSource {
public:
    // Reads the file as `kind`, or with `byContent` as the kind its first bytes show
    // (`kind` when they show none).
    static std::shared_ptr<PictureSource> Open(const QString &path, PictureKind kind,
                                               bool byContent = false);

    QSize Size() const { return TrueSize; }
    PictureKind Kind() const { return SourceKind; }

    // The file as it was loaded: a picture decoded elsewhere from another version of it
    // is not this picture.
    HeldPictureFile Held() const {
        return {Path, SourceKind == PictureKind::Jpeg, Loaded, SourceKind};
    }

    // The size Decode(target) gives.
    QSize DecodedSize(QSize target) const;

    // At least `target` in both directions; an empty target asks for the full size.
    QImage Decode(QSize target, const std::atomic<bool> *stop = nullptr);

    // Takes an image that Decode(target) would give, or that image already scaled to
    // exactly `target`, decoded from this file elsewhere; and the file's bytes it was
    // decoded from, for decoding at other sizes later.
    bool Offer(QSize target, const QImage &image, const QByteArray &bytes);

    // The file's bytes once read; null before.
    QByteArray FileBytes() const { return Bytes; }

    void DropDecoded();
    void DropCache();

    bool RequiresComplete() const { return CompleteOnly; }
    void RequireComplete();

private:
    // Files beyond this are no picture the program can hold in memory.
    static constexpr qint64 MaxFileBytes = qint64(2) << 30;

    void AdoptBytes(const QByteArray &bytes);
    void ReadHeader(QFile &file, bool byContent);
    int ScaleFor(QSize target) const;
    // A somewhat larger cached JPEG serves; a much larger one would cost more to scale
    // down than a fresh small decode. Other kinds serve at the size they decode to.
    bool Serves(int need, QSize target) const {
        if (Cached.isNull())
            return false;
        if (SourceKind == PictureKind::Jpeg)
            return CachedScale >= need && CachedScale <= 2 * need;
        return Cached.size() == DecodedSize(target);
    }
    QImage DecodeOther(QSize target, const std::atomic<bool> *stop);
    // The file's bytes, read once. A file that is gone, or was replaced since it was
    // loaded, cannot be opened as the picture that was loaded.
    const QByteArray &Contents();

    QString Path;
    PictureKind SourceKind = PictureKind::Bitmap;
    FileVersion Loaded;
    QSize TrueSize;
    BmpHeader Bmp;
    QByteArray Bytes;
    QImage Cached;
    int CachedScale = 0;
    bool CompleteOnly = false; // a JPEG whose data ends early does not decode
    QImage Drawn;              // handed over at exactly the size it is drawn at
};
