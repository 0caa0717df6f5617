#include "imaging/Pictures.h"

#include "imaging/BmpCodec.h"
#include "imaging/JpegCodec.h"
#include "platform/AtomicWriter.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace {
void OpenOrThrow(QFile &file, const QString &path) {
    file.setFileName(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
}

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
    version.Size = file.size();
    version.Modified =
        file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() * 1000000;
    version.Changed =
        file.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch() * 1000000;
    return version;
}
} // namespace

// A picture file decoded on demand. Loading reads the header and closes the file again,
// so that the file can be deleted, renamed or replaced while the program shows it (an
// open file would block that on Windows). The first decode reads the whole file into
// memory, provided it is still the file that was loaded; later decodes, at another scale,
// work from those bytes. The last decoded image is kept with its scale.
class PictureSource {
public:
    enum class Kind { Bmp, Jpeg };

    static std::shared_ptr<PictureSource> Open(const QString &path, Kind kind) {
        auto source = std::make_shared<PictureSource>();
        QFile file;
        OpenOrThrow(file, path);
        source->Path = path;
        source->SourceKind = kind;
        source->Loaded = VersionOfOpenFile(file);
        if (kind == Kind::Bmp) {
            const std::optional<BmpHeader> header =
                ParseBmpHeader(file.read(BmpHeaderBytes), file.size());
            if (!header)
                throw EInvalidGraphic();
            source->Bmp = *header;
            source->TrueSize = header->size;
        } else {
            source->TrueSize = ReadJpegHeader(file);
        }
        return source;
    }

    QSize Size() const { return TrueSize; }

    // The file as it was loaded: a picture decoded elsewhere from another version of it
    // is not this picture.
    HeldPictureFile Held() const { return {Path, SourceKind == Kind::Jpeg, Loaded}; }

    // At least `target` in both directions; an empty target asks for the full size.
    QImage Decode(QSize target, const std::atomic<bool> *stop = nullptr) {
        if (!Drawn.isNull() && target == Drawn.size())
            return Drawn;
        const int need = ScaleFor(target);
        if (Serves(need))
            return Cached;
        Cached = QImage(); // give its buffer back before taking a new one
        QBuffer device;
        device.setData(Contents());
        device.open(QIODevice::ReadOnly);
        if (SourceKind == Kind::Jpeg) {
            Cached = CompleteOnly ? DecodeCompleteJpeg(device, need, stop)
                                  : DecodeJpeg(device, need, stop);
            CachedScale = need;
        } else {
            Cached = DecodeBmp(device, Bmp);
            if (Cached.isNull())
                throw EInvalidGraphic();
            CachedScale = 8;
        }
        return Cached;
    }

    // Takes an image that Decode(target) would give, or that image already scaled to
    // exactly `target`, decoded from this file elsewhere; and the file's bytes it was
    // decoded from, for decoding at other sizes later.
    bool Offer(QSize target, const QImage &image, const QByteArray &bytes) {
        // Decoded elsewhere without the check for a complete file.
        if (CompleteOnly)
            return false;
        if (!image.isNull() && image.size() == target) {
            Drawn = image;
            AdoptBytes(bytes);
            return true;
        }
        const int need = ScaleFor(target);
        const QSize size = SourceKind == Kind::Jpeg ? JpegScaledSize(TrueSize, need) : TrueSize;
        if (image.isNull() || image.size() != size)
            return false;
        if (!Serves(need)) {
            Cached = image;
            CachedScale = need;
        }
        AdoptBytes(bytes);
        return true;
    }

    // The file's bytes once read; null before.
    QByteArray FileBytes() const { return Bytes; }

    void DropDecoded() {
        Cached = QImage();
        CachedScale = 0;
        Drawn = QImage();
    }

    void DropCache() {
        Cached = QImage();
        Drawn = QImage();
        Bytes = QByteArray();
    }

    bool RequiresComplete() const { return CompleteOnly; }
    void RequireComplete() {
        CompleteOnly = true;
        Cached = QImage(); // it may show what a short file held
        Drawn = QImage();
    }

private:
    // Files beyond this are no picture the program can hold in memory.
    static constexpr qint64 MaxFileBytes = qint64(2) << 30;

    void AdoptBytes(const QByteArray &bytes) {
        if (Bytes.isNull() && !bytes.isNull() && bytes.size() == Loaded.Size)
            Bytes = bytes;
    }

    int ScaleFor(QSize target) const {
        return SourceKind == Kind::Jpeg && target.width() > 0 && target.height() > 0
                   ? ChooseJpegScale(TrueSize, target)
                   : 8;
    }
    // A somewhat larger cached image serves; a much larger one would cost more to scale
    // down than a fresh small decode.
    bool Serves(int need) const {
        return !Cached.isNull() && CachedScale >= need && CachedScale <= 2 * need;
    }

    // The file's bytes, read once. A file that is gone, or was replaced since it was
    // loaded, cannot be opened as the picture that was loaded.
    const QByteArray &Contents() {
        if (!Bytes.isNull())
            return Bytes;
        QFile file;
        OpenOrThrow(file, Path);
        if (!(VersionOfOpenFile(file) == Loaded))
            throw EFOpenError(Path);
        if (Loaded.Size > MaxFileBytes) {
            if (SourceKind == Kind::Bmp)
                throw EInvalidGraphic();
            throw EJpegError(JpegTooBigCode());
        }
        QByteArray bytes = file.readAll();
        if (bytes.size() != Loaded.Size)
            throw EFOpenError(Path);
        Bytes = std::move(bytes);
        return Bytes;
    }

    QString Path;
    Kind SourceKind = Kind::Bmp;
    FileVersion Loaded;
    QSize TrueSize;
    BmpHeader Bmp;
    QByteArray Bytes;
    QImage Cached;
    int CachedScale = 0;
    bool CompleteOnly = false; // a JPEG whose data ends early does not decode
    QImage Drawn;              // handed over at exactly the size it is drawn at
};

namespace {

// QPainter cannot paint on indexed or mono images.
void MakePaintable(QImage &image) {
    if (!image.isNull() && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!image.isNull())
        image.bits(); // detach, so painting never writes into a shared picture
}

void DrawStretched(QPainter &painter, const QRect &target, const QImage &image) {
    if (image.isNull())
        return;
    if (image.size() == target.size()) {
        painter.drawImage(target.topLeft(), image);
        return;
    }
    // Area-averaging scale when the painter only moves things; bilinear otherwise.
    if (painter.transform().type() <= QTransform::TxTranslate &&
        qint64(target.width()) * target.height() <= qint64(64) << 20) {
        painter.drawImage(target.topLeft(), image.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target), image);
    painter.restore();
}

} // namespace

QSize ReadBmpSize(const QString &path) {
    QFile file;
    OpenOrThrow(file, path);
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

// ---- BitmapPicture

BitmapPicture::BitmapPicture() = default;
BitmapPicture::~BitmapPicture() = default;
BitmapPicture::BitmapPicture(const BitmapPicture &) = default;
BitmapPicture &BitmapPicture::operator=(const BitmapPicture &) = default;

void BitmapPicture::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureSource::Kind::Bmp);
    Source = std::move(source);
    Pixels = QImage();
}

void BitmapPicture::RequireCompleteData() {
    if (!Source || Source->RequiresComplete())
        return;
    // Copies of this bitmap keep decoding as they did.
    if (Source.use_count() > 1)
        Source = std::make_shared<PictureSource>(*Source);
    Source->RequireComplete();
}

void BitmapPicture::Assign(const JpegPicture &jpeg) {
    Source = jpeg.Source;
    Pixels = jpeg.Pixels;
}

void BitmapPicture::SetImage(const QImage &image) {
    Source.reset();
    Pixels = image;
}

void BitmapPicture::SetSize(int width, int height) {
    Source.reset();
    Pixels = QImage();
    if (width <= 0 || height <= 0)
        return;
    Pixels = QImage(width, height, QImage::Format_RGB32);
    Pixels.fill(Qt::black);
}

int BitmapPicture::Width() const {
    return Source ? Source->Size().width() : Pixels.width();
}
int BitmapPicture::Height() const {
    return Source ? Source->Size().height() : Pixels.height();
}

QImage BitmapPicture::Image() const {
    return Source ? Source->Decode(QSize()) : Pixels;
}

QImage BitmapPicture::ImageAtLeast(QSize target) const {
    return ImageAtLeast(target, nullptr);
}

QImage BitmapPicture::ImageAtLeast(QSize target, const std::atomic<bool> *stop) const {
    if (!Source)
        return Pixels;
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);
    return Source->Decode(target, stop);
}

std::optional<HeldPictureFile> BitmapPicture::SourceFile() const {
    if (!Source)
        return std::nullopt;
    return Source->Held();
}

bool BitmapPicture::OfferDecoded(QSize target, const QImage &image, const QByteArray &fileBytes) {
    if (!Source)
        return false;
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);
    return Source->Offer(target, image, fileBytes);
}

QByteArray BitmapPicture::FileBytes() const {
    return Source ? Source->FileBytes() : QByteArray();
}

void BitmapPicture::ForgetDecoded() const {
    if (Source)
        Source->DropDecoded();
}

void BitmapPicture::Materialize() {
    if (!Source)
        return;
    QImage full = Source->Decode(QSize());
    if (Source.use_count() == 1)
        Source->DropCache(); // the canvas becomes the only owner: painting copies nothing
    Source.reset();
    Pixels = std::move(full);
}

void BitmapPicture::Fill(const QRect &rect, const QColor &color) {
    Materialize();
    MakePaintable(Pixels);
    if (Pixels.isNull())
        return;
    QPainter painter(&Pixels);
    painter.fillRect(rect, color);
}

void BitmapPicture::StretchDraw(const QRect &target, const BitmapPicture &source) {
    Materialize();
    if (Pixels.isNull() || target.width() <= 0 || target.height() <= 0 || source.IsEmpty())
        return;
    const QImage image = source.ImageAtLeast(target.size());
    MakePaintable(Pixels);
    QPainter painter(&Pixels);
    DrawStretched(painter, target, image);
}

void BitmapPicture::Draw(QPoint at, const BitmapPicture &source) {
    Materialize();
    if (Pixels.isNull() || source.IsEmpty())
        return;
    const QImage image = source.Image();
    MakePaintable(Pixels);
    QPainter painter(&Pixels);
    painter.drawImage(at, image);
}

void BitmapPicture::SaveToFile(const QString &path) const {
    const QImage image = Image();
    SaveFileAtomically(path, [&image](const ByteSink &sink) { return WriteBmp24(image, sink); });
}

void StretchDraw(QPainter &painter, const QRect &target, const BitmapPicture &bitmap) {
    if (target.width() <= 0 || target.height() <= 0 || bitmap.IsEmpty())
        return;
    DrawStretched(painter, target, bitmap.ImageAtLeast(target.size()));
}

void DrawUnscaled(QPainter &painter, QPoint at, const BitmapPicture &bitmap) {
    if (bitmap.IsEmpty())
        return;
    painter.drawImage(at, bitmap.Image());
}

// ---- JpegPicture

JpegPicture::JpegPicture() = default;
JpegPicture::~JpegPicture() = default;
JpegPicture::JpegPicture(const JpegPicture &) = default;
JpegPicture &JpegPicture::operator=(const JpegPicture &) = default;

void JpegPicture::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureSource::Kind::Jpeg);
    Source = std::move(source);
    Pixels = QImage();
}

void JpegPicture::Assign(const BitmapPicture &bitmap) {
    Source = bitmap.Source;
    Pixels = bitmap.Pixels;
}

int JpegPicture::Width() const {
    return Source ? Source->Size().width() : Pixels.width();
}
int JpegPicture::Height() const {
    return Source ? Source->Size().height() : Pixels.height();
}

void JpegPicture::SaveToFile(const QString &path) const {
    const QImage image = Source ? Source->Decode(QSize()) : Pixels;
    SaveFileAtomically(path, EncodeJpeg(image, Quality));
}
