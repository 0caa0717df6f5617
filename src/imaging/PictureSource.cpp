/*
 * Keeps a picture file's header and version and decodes it on demand. Open reads the header and
 * notes the file's version, and the QFile closes when Open returns. The first decode reads the
 * whole file through Contents, which refuses a file whose version has changed, and later decodes
 * use those bytes. A decoded image is kept in Cached with its scale, and an exact-size image
 * handed over by Offer is kept in Drawn. BMP and JPEG are decoded here; every other kind goes to
 * PictureCodecOf's codec.
 */
#include "imaging/PictureSource.h"

#include "imaging/JpegCodec.h"
#include "imaging/PictureCodec.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace {
// Comparisons use the full version: size, both times and, where the system gives them, device and
// inode, so a file replaced under the same name and size still differs.
FileVersion VersionOfOpenFile(QFile &file) {
    FileVersion version;
#ifdef Q_OS_LINUX
    struct stat status;
    if (fstat(file.handle(), &status) == 0) {
        version.Size = status.st_size;
        version.Modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        version.Changed = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        version.Device = quint64(status.st_dev);
        version.Inode = quint64(status.st_ino);
        return version;
    }
#endif
#ifdef Q_OS_WIN
    // Asked of the open handle, as fstat is: the volume and file index stand for the device
    // and inode, and the change time moves with every write, as the status-change time does.
    const auto handle = HANDLE(_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO basic;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information) &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) {
        // 100-nanosecond steps since 1601; only equality matters here.
        version.Size = qint64(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
        version.Modified = basic.LastWriteTime.QuadPart * 100;
        version.Changed = basic.ChangeTime.QuadPart * 100;
        version.Device = information.dwVolumeSerialNumber;
        version.Inode = quint64(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
        return version;
    }
#endif
    // The fallback keeps nanosecond units: 1500 ms becomes 1500000000, so its values compare like
    // the fstat ones.
    version.Size = file.size();
    version.Modified =
        file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() * 1000000;
    version.Changed =
        file.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch() * 1000000;
    return version;
}
} // namespace

void OpenOrThrow(QFile &file, const QString &path) {
    file.setFileName(path);
    // Empty paths and directories are refused before open, so each fails with the same EFOpenError
    // as an unreadable file.
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
}

std::shared_ptr<PictureSource> PictureSource::Open(const QString &path, PictureKind kind,
                                                   bool byContent) {
    auto source = std::make_shared<PictureSource>();
    QFile file;
    OpenOrThrow(file, path);
    source->Path = path;
    source->SourceKind = kind;
    // The version is taken from the open handle before the header is read, so both describe the
    // same file.
    source->Loaded = VersionOfOpenFile(file);
    source->ReadHeader(file, byContent);
    return source;
}

void PictureSource::ReadHeader(QFile &file, bool byContent) {
    // A BMP header's length is read up front; it is long enough for every signature
    // PictureKindOfContent checks.
    const QByteArray head = file.read(BmpHeaderBytes);
    if (byContent) {
        const PictureKind shown = PictureKindOfContent(head);
        if (shown != PictureKind::Other)
            SourceKind = shown;
    }
    if (SourceKind == PictureKind::Bitmap) {
        // The file size is passed so that the header can be checked against the bytes the file
        // really has.
        const std::optional<BmpHeader> header = ParseBmpHeader(head, file.size());
        if (!header)
            throw EInvalidGraphic();
        Bmp = *header;
        TrueSize = header->size;
        return;
    }
    // The head read moved the file position, and the JPEG and codec readers start from byte 0.
    file.seek(0);
    if (SourceKind == PictureKind::Jpeg) {
        TrueSize = ReadJpegHeader(file);
        return;
    }
    const PictureCodec *codec = PictureCodecOf(SourceKind);
    // Reached for Other or an unbuilt kind; for Other the type name in the message is empty.
    if (!codec)
        throw EPictureError(
            Path,
            QStringLiteral("this build reads no %1 pictures").arg(PictureTypeText(SourceKind)));
    TrueSize = codec->ReadSize(file, Path);
}

QSize PictureSource::DecodedSize(QSize target) const {
    if (SourceKind == PictureKind::Jpeg)
        return JpegScaledSize(TrueSize, ScaleFor(target));
    const PictureCodec *codec = PictureCodecOf(SourceKind);
    // Without a codec, or with an empty target, the full size is reported, as DecodeOther gives
    // for an empty target.
    if (!codec || target.width() <= 0 || target.height() <= 0)
        return TrueSize;
    return codec->DecodedSize(TrueSize, target);
}

QImage PictureSource::DecodeOther(QSize target, const std::atomic<bool> *stop) {
    const PictureCodec *codec = PictureCodecOf(SourceKind);
    if (!codec)
        throw EPictureError(
            Path,
            QStringLiteral("this build reads no %1 pictures").arg(PictureTypeText(SourceKind)));
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize();
    return codec->Decode(Contents(), TrueSize, target, stop, Path);
}

QImage PictureSource::Decode(QSize target, const std::atomic<bool> *stop) {
    // The exact-size image from Offer is checked first, then the cache, and only then is the file
    // decoded.
    if (!Drawn.isNull() && target == Drawn.size())
        return Drawn;
    const int need = ScaleFor(target);
    if (Serves(need, target))
        return Cached;
    // If the decode throws, Cached stays empty and CachedScale is stale; Serves looks at Cached
    // first, so the stale scale is never used.
    Cached = QImage(); // give its buffer back before taking a new one
    if (SourceKind != PictureKind::Bitmap && SourceKind != PictureKind::Jpeg) {
        Cached = DecodeOther(target, stop);
        // Non-JPEG kinds get scale 8 from ScaleFor; Serves checks these by decoded size, not
        // scale.
        CachedScale = need;
        return Cached;
    }
    QBuffer device;
    device.setData(Contents());
    device.open(QIODevice::ReadOnly);
    if (SourceKind == PictureKind::Jpeg) {
        Cached =
            CompleteOnly ? DecodeCompleteJpeg(device, need, stop) : DecodeJpeg(device, need, stop);
        CachedScale = need;
    } else {
        Cached = DecodeBmp(device, Bmp);
        if (Cached.isNull())
            throw EInvalidGraphic();
        // BMP always decodes at full size; 8 is what ScaleFor gives for every BMP target.
        CachedScale = 8;
    }
    return Cached;
}

bool PictureSource::Offer(QSize target, const QImage &image, const QByteArray &bytes) {
    // Decoded elsewhere without the check for a complete file.
    if (CompleteOnly)
        return false;
    // An image exactly the target's size is kept in Drawn even when it matches no decode size.
    if (!image.isNull() && image.size() == target) {
        Drawn = image;
        AdoptBytes(bytes);
        return true;
    }
    const int need = ScaleFor(target);
    // Any other image must be exactly what Decode(target) would give, or it is refused and nothing
    // changes.
    if (image.isNull() || image.size() != DecodedSize(target))
        return false;
    // A cached image that already serves this target is kept; the offered one only fills a gap.
    if (!Serves(need, target)) {
        Cached = image;
        CachedScale = need;
    }
    AdoptBytes(bytes);
    return true;
}

void PictureSource::DropDecoded() {
    Cached = QImage();
    // The bytes are kept, so the next decode does not reopen the file.
    CachedScale = 0;
    Drawn = QImage();
}

void PictureSource::DropCache() {
    Cached = QImage();
    Drawn = QImage();
    // CachedScale is left as is; Serves sees the null Cached first.
    Bytes = QByteArray();
}

void PictureSource::RequireComplete() {
    CompleteOnly = true;
    Cached = QImage(); // it may show what a short file held
    Drawn = QImage();
}

void PictureSource::AdoptBytes(const QByteArray &bytes) {
    // Only the first bytes of the loaded file's exact size are taken; with Loaded.Size 1000, a
    // 999-byte array is ignored.
    if (Bytes.isNull() && !bytes.isNull() && bytes.size() == Loaded.Size)
        Bytes = bytes;
}

int PictureSource::ScaleFor(QSize target) const {
    // Only JPEG decodes at a reduced scale, and only for a non-empty target; every other request
    // gets 8.
    return SourceKind == PictureKind::Jpeg && target.width() > 0 && target.height() > 0
               ? ChooseJpegScale(TrueSize, target)
               : 8;
}

const QByteArray &PictureSource::Contents() {
    if (!Bytes.isNull())
        return Bytes;
    QFile file;
    OpenOrThrow(file, Path);
    // A file whose size, times or identity differ from those noted at load time counts as gone,
    // not as this picture.
    if (!(VersionOfOpenFile(file) == Loaded))
        throw EFOpenError(Path);
    // The size limit is checked from the version before any reading; each kind reports it through
    // its own error type.
    if (Loaded.Size > MaxFileBytes) {
        if (SourceKind == PictureKind::Bitmap)
            throw EInvalidGraphic();
        if (SourceKind == PictureKind::Jpeg)
            throw EJpegError(JpegTooBigCode());
        throw EPictureError(Path, QStringLiteral("the file is too large"));
    }
    QByteArray bytes = file.readAll();
    // A short read means the file changed during the read, and it is refused like a replaced file.
    if (bytes.size() != Loaded.Size)
        throw EFOpenError(Path);
    Bytes = std::move(bytes);
    return Bytes;
}

QSize ReadPictureSize(const QString &path, PictureKind named) {
    // Reads the kind from the file's content, falling back to `named`; only the header is read,
    // and the source is dropped once its size is taken.
    return PictureSource::Open(path, named, true)->Size();
}

QSize ReadBmpSize(const QString &path) {
    QFile file;
    OpenOrThrow(file, path);
    // Reads the header directly, without a PictureSource, so no version is noted.
    const std::optional<BmpHeader> header = ParseBmpHeader(file.read(BmpHeaderBytes), file.size());
    if (!header)
        throw EInvalidGraphic();
    return header->size;
}

QSize ReadJpegSize(const QString &path) {
    QFile file;
    OpenOrThrow(file, path);
    return ReadJpegHeader(file);
}
