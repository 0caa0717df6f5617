#include "Pictures.h"

#include "BmpCodec.h"
#include "Errors.h"
#include "JpegCodec.h"
#include "TextFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace {
void OpenOrThrow(QFile &file, const QString &path) {
    file.setFileName(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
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
        source->LoadedSize = file.size();
        source->LoadedTime = file.fileTime(QFileDevice::FileModificationTime);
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

    // At least `target` in both directions; an empty target asks for the full size.
    QImage Decode(QSize target) {
        const int need = SourceKind == Kind::Jpeg && target.width() > 0 && target.height() > 0
                             ? ChooseJpegScale(TrueSize, target)
                             : 8;
        // A somewhat larger cached image serves; a much larger one would cost more to
        // scale down than a fresh small decode.
        if (!Cached.isNull() && CachedScale >= need && CachedScale <= 2 * need)
            return Cached;
        Cached = QImage(); // give its buffer back before taking a new one
        QBuffer device;
        device.setData(Contents());
        device.open(QIODevice::ReadOnly);
        if (SourceKind == Kind::Jpeg) {
            Cached = DecodeJpeg(device, need);
            CachedScale = need;
        } else {
            Cached = DecodeBmp(device, Bmp);
            if (Cached.isNull())
                throw EInvalidGraphic();
            CachedScale = 8;
            Bytes = QByteArray(); // a bitmap is only ever decoded whole: the image serves
        }
        return Cached;
    }

    void DropCache() {
        Cached = QImage();
        Bytes = QByteArray();
    }

private:
    // Files beyond this are no picture the program can hold in memory.
    static constexpr qint64 MaxFileBytes = qint64(2) << 30;

    // The file's bytes, read once. A file that is gone, or was replaced since it was
    // loaded, cannot be opened as the picture that was loaded.
    const QByteArray &Contents() {
        if (!Bytes.isNull())
            return Bytes;
        QFile file;
        OpenOrThrow(file, Path);
        if (file.size() != LoadedSize ||
            file.fileTime(QFileDevice::FileModificationTime) != LoadedTime)
            throw EFOpenError(Path);
        if (LoadedSize > MaxFileBytes) {
            if (SourceKind == Kind::Bmp)
                throw EInvalidGraphic();
            throw EJpegError(JpegTooBigCode());
        }
        QByteArray bytes = file.readAll();
        if (bytes.size() != LoadedSize)
            throw EFOpenError(Path);
        Bytes = std::move(bytes);
        return Bytes;
    }

    QString Path;
    Kind SourceKind = Kind::Bmp;
    qint64 LoadedSize = 0;
    QDateTime LoadedTime;
    QSize TrueSize;
    BmpHeader Bmp;
    QByteArray Bytes;
    QImage Cached;
    int CachedScale = 0;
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

// ---- WorkBitmap

WorkBitmap::WorkBitmap() = default;
WorkBitmap::~WorkBitmap() = default;
WorkBitmap::WorkBitmap(const WorkBitmap &) = default;
WorkBitmap &WorkBitmap::operator=(const WorkBitmap &) = default;

void WorkBitmap::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureSource::Kind::Bmp);
    Source = std::move(source);
    Pixels = QImage();
}

void WorkBitmap::Assign(const WorkJpeg &jpeg) {
    Source = jpeg.Source;
    Pixels = jpeg.Pixels;
}

void WorkBitmap::SetImage(const QImage &image) {
    Source.reset();
    Pixels = image;
}

void WorkBitmap::SetSize(int width, int height) {
    Source.reset();
    Pixels = QImage();
    if (width <= 0 || height <= 0)
        return;
    Pixels = QImage(width, height, QImage::Format_RGB32);
    Pixels.fill(Qt::black);
}

int WorkBitmap::Width() const {
    return Source ? Source->Size().width() : Pixels.width();
}
int WorkBitmap::Height() const {
    return Source ? Source->Size().height() : Pixels.height();
}

QImage WorkBitmap::Image() const {
    return Source ? Source->Decode(QSize()) : Pixels;
}

QImage WorkBitmap::ImageAtLeast(QSize target) const {
    if (!Source)
        return Pixels;
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);
    return Source->Decode(target);
}

void WorkBitmap::Materialize() {
    if (!Source)
        return;
    QImage full = Source->Decode(QSize());
    if (Source.use_count() == 1)
        Source->DropCache(); // the canvas becomes the only owner: painting copies nothing
    Source.reset();
    Pixels = std::move(full);
}

void WorkBitmap::Fill(const QRect &rect, const QColor &color) {
    Materialize();
    MakePaintable(Pixels);
    if (Pixels.isNull())
        return;
    QPainter painter(&Pixels);
    painter.fillRect(rect, color);
}

void WorkBitmap::StretchDraw(const QRect &target, const WorkBitmap &source) {
    Materialize();
    if (Pixels.isNull() || target.width() <= 0 || target.height() <= 0 || source.IsEmpty())
        return;
    const QImage image = source.ImageAtLeast(target.size());
    MakePaintable(Pixels);
    QPainter painter(&Pixels);
    DrawStretched(painter, target, image);
}

void WorkBitmap::Draw(QPoint at, const WorkBitmap &source) {
    Materialize();
    if (Pixels.isNull() || source.IsEmpty())
        return;
    const QImage image = source.Image();
    MakePaintable(Pixels);
    QPainter painter(&Pixels);
    painter.drawImage(at, image);
}

void WorkBitmap::SaveToFile(const QString &path) const {
    SaveFileAtomically(path, EncodeBmp24(Image()));
}

void StretchDraw(QPainter &painter, const QRect &target, const WorkBitmap &bitmap) {
    if (target.width() <= 0 || target.height() <= 0 || bitmap.IsEmpty())
        return;
    DrawStretched(painter, target, bitmap.ImageAtLeast(target.size()));
}

void DrawUnscaled(QPainter &painter, QPoint at, const WorkBitmap &bitmap) {
    if (bitmap.IsEmpty())
        return;
    painter.drawImage(at, bitmap.Image());
}

// ---- WorkJpeg

WorkJpeg::WorkJpeg() = default;
WorkJpeg::~WorkJpeg() = default;
WorkJpeg::WorkJpeg(const WorkJpeg &) = default;
WorkJpeg &WorkJpeg::operator=(const WorkJpeg &) = default;

void WorkJpeg::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureSource::Kind::Jpeg);
    Source = std::move(source);
    Pixels = QImage();
}

void WorkJpeg::Assign(const WorkBitmap &bitmap) {
    Source = bitmap.Source;
    Pixels = bitmap.Pixels;
}

int WorkJpeg::Width() const {
    return Source ? Source->Size().width() : Pixels.width();
}
int WorkJpeg::Height() const {
    return Source ? Source->Size().height() : Pixels.height();
}

void WorkJpeg::SaveToFile(const QString &path) const {
    const QImage image = Source ? Source->Decode(QSize()) : Pixels;
    SaveFileAtomically(path, EncodeJpeg(image, Quality));
}
