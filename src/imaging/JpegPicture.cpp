/*
 * JpegPicture holds either a PictureSource opened on a JPEG file, or pixels in memory. Size
 * queries prefer the source when there is one. Saving decodes the source (or takes the pixels) and
 * writes it at the picture's Quality, going through SaveFileAtomically.
 */
#include "imaging/Pictures.h"
#include "imaging/PictureSource.h"

#include "imaging/JpegCodec.h"
#include "platform/AtomicWriter.h"

// The JPEG object: a JPEG file held lazily, or a bitmap's picture to compress.

JpegPicture::JpegPicture() = default;
JpegPicture::~JpegPicture() = default;
JpegPicture::JpegPicture(const JpegPicture &) = default;
JpegPicture &JpegPicture::operator=(const JpegPicture &) = default;

// The source is opened into a local before any member changes, so if Open throws, the picture
// keeps its old state.
void JpegPicture::LoadFromFile(const QString &path) {
    auto source = PictureSource::Open(path, PictureKind::Jpeg);
    Source = std::move(source);
    Pixels = QImage();
}

// Copies both members, so the picture shares the bitmap's source or pixels, whichever it holds.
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
