/*
 * Implements a bitmap that holds either a shared, lazily decoded PictureSource or a QImage canvas,
 * together with free functions that draw such bitmaps through a caller's QPainter. Size, pixel and
 * file queries go to the source while there is one and to the canvas otherwise. Fill, StretchDraw
 * and Draw first call Materialize, which decodes the whole source into Pixels and releases it, and
 * then, when there is something to paint, MakePaintable, which leaves the canvas RGB32 or
 * premultiplied ARGB32 and unshared. Copies share one source through a shared pointer, so
 * RequireCompleteData and Materialize check its use count before changing or dropping what other
 * copies still use.
 */
#include "imaging/Pictures.h"
#include "imaging/PictureSource.h"

#include "imaging/BmpCodec.h"
#include "platform/AtomicWriter.h"

#include <QPainter>

#include <new>

// The work bitmap: a picture held lazily or a canvas of pixels, and drawing onto it.

namespace {

// QPainter cannot paint on indexed or mono images; a picture with alpha becomes the
// opaque canvas the desktop would show.
void MakePaintable(QImage &image) {
    // Only RGB32 and premultiplied ARGB32 stay as they are; any other format, including ARGB32
    // that is not premultiplied, goes through OpaqueOverBlack and loses its alpha.
    if (!image.isNull() && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = OpaqueOverBlack(image);
    if (!image.isNull())
        image.bits(); // detach, so painting never writes into a shared picture
}

// False when there was nothing to draw: the image or its scaled copy could not be had.
bool DrawStretched(QPainter &painter, const QRect &target, const QImage &image) {
    if (image.isNull())
        return false;
    // An image that already has the target's size is drawn pixel for pixel with no scaling.
    if (image.size() == target.size()) {
        painter.drawImage(target.topLeft(), image);
        return true;
    }
    // Area-averaging scale when the painter only moves things; bilinear otherwise.
    if (painter.transform().type() <= QTransform::TxTranslate &&
        qint64(target.width()) * target.height() <= qint64(64) << 20) {
        const QImage scaled =
            image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A null scaled copy is reported as nothing drawn.
        if (scaled.isNull())
            return false;
        painter.drawImage(target.topLeft(), scaled);
        return true;
    }
    // save and restore leave the caller's render hints as they were after this one draw.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target), image);
    painter.restore();
    return true;
}

} // namespace

QImage OpaqueOverBlack(const QImage &image) {
    // Null and RGB32 images come back as the same shared image, so the common case copies nothing.
    if (image.format() == QImage::Format_RGB32 || image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    // Alpha is flattened by painting over black: a half-transparent white pixel, for example,
    // comes out mid grey.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    return opaque;
}

// ---- BitmapPicture

BitmapPicture::BitmapPicture() = default;
BitmapPicture::~BitmapPicture() = default;
BitmapPicture::BitmapPicture(const BitmapPicture &) = default;
BitmapPicture &BitmapPicture::operator=(const BitmapPicture &) = default;

void BitmapPicture::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureKind::Bitmap);
    Source = std::move(source);
    Pixels = QImage();
}

// Returns the kind the opened source reports, not `named`.
PictureKind BitmapPicture::LoadPicture(const QString &path, PictureKind named) {
    auto source = PictureSource::Open(path, named, true);
    Source = std::move(source);
    Pixels = QImage();
    return Source->Kind();
}

void BitmapPicture::RequireCompleteData() {
    // Nothing to do without a source, or when it already requires complete data.
    if (!Source || Source->RequiresComplete())
        return;
    // Copies of this bitmap keep decoding as they did.
    if (Source.use_count() > 1)
        Source = std::make_shared<PictureSource>(*Source);
    Source->RequireComplete();
}

// The bitmap shares the JPEG's source object instead of opening its own, and takes its canvas as
// well.
void BitmapPicture::Assign(const JpegPicture &jpeg) {
    Source = jpeg.Source;
    Pixels = jpeg.Pixels;
}

void BitmapPicture::SetImage(const QImage &image) {
    Source.reset();
    Pixels = image;
}

// A width or height of zero or less leaves an empty bitmap with no source, so SetSize(3, 0) gives
// an empty one; otherwise the canvas starts black.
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

// A zero or negative target is raised to 1 by 1, so it never becomes the empty QSize that Image
// passes for the whole picture; without a source the canvas comes back at its own size whatever
// the target.
QImage BitmapPicture::ImageAtLeast(QSize target, const std::atomic<bool> *stop) const {
    if (!Source)
        return Pixels;
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);
    return Source->Decode(target, stop);
}

// Mirrors ImageAtLeast: the canvas size without a source, else what the source reports for the
// clamped target.
QSize BitmapPicture::DecodedSize(QSize target) const {
    if (!Source)
        return Pixels.size();
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);
    return Source->DecodedSize(target);
}

std::optional<HeldPictureFile> BitmapPicture::SourceFile() const {
    if (!Source)
        return std::nullopt;
    return Source->Held();
}

// False without a source, since there is nothing to keep an offered decode in.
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

// Decodes at full size before the source is released; if that decode is null, Pixels becomes null
// and the drawing methods return without painting.
void BitmapPicture::Materialize() {
    if (!Source)
        return;
    QImage full = Source->Decode(QSize());
    // While other copies still hold the source, its cache stays for them.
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

// The source image is taken before MakePaintable: when `source` is this bitmap the image shares
// Pixels, and the detach in MakePaintable gives the painter its own buffer, so the picture is not
// read while it is being overwritten.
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
    // A picture with pixels whose memory could not be had is not saved as an empty file.
    if (image.isNull() && !IsEmpty())
        throw std::bad_alloc();
    SaveFileAtomically(path, [&image](const ByteSink &sink) { return WriteBmp24(image, sink); });
}

// True means drawn or nothing to draw: an empty bitmap or a target with no area succeeds without
// painting; false only when the image or its scaled copy could not be had.
bool StretchDraw(QPainter &painter, const QRect &target, const BitmapPicture &bitmap) {
    if (target.width() <= 0 || target.height() <= 0 || bitmap.IsEmpty())
        return true;
    return DrawStretched(painter, target, bitmap.ImageAtLeast(target.size()));
}

// Draws the full-size image at `at`; an empty bitmap counts as drawn, a bitmap whose image comes
// back null does not.
bool DrawUnscaled(QPainter &painter, QPoint at, const BitmapPicture &bitmap) {
    if (bitmap.IsEmpty())
        return true;
    const QImage image = bitmap.Image();
    if (image.isNull())
        return false;
    painter.drawImage(at, image);
    return true;
}
