/*
 * Tells a picture's kind from a type name, an extension, a path, or a file's first bytes. All name
 * lookups go through one table and report a kind as Other when this build cannot read it. Content
 * detection checks fixed signatures and, for ISO base media files, scans the ftyp box's brands.
 * LoadPictureByKind then loads the header through a scratch BitmapPicture, so the caller's objects
 * change only on success.
 */
#include "imaging/PictureKind.h"

#include "imaging/Pictures.h"
#include "platform/Paths.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

namespace {
struct KindName {
    const char *Type;
    PictureKind Kind;
};
// The type column holds the extension in capitals; every extension of a kind is listed.
constexpr KindName TypeNames[] = {
    {"BMP", PictureKind::Bitmap}, {"JPG", PictureKind::Jpeg},   {"JPEG", PictureKind::Jpeg},
    {"JPE", PictureKind::Jpeg},   {"JFIF", PictureKind::Jpeg},  {"PNG", PictureKind::Png},
    {"WEBP", PictureKind::WebP},  {"HEIC", PictureKind::Heif},  {"HEIF", PictureKind::Heif},
    {"AVIF", PictureKind::Avif},  {"JXL", PictureKind::JpegXl},
};

// The length is checked before slicing, so a head shorter than at plus the signature gives false
// rather than an out-of-range slice.
bool Starts(QByteArrayView head, QByteArrayView signature, qsizetype at = 0) {
    return head.size() >= at + signature.size() && head.sliced(at, signature.size()) == signature;
}

// An ISO base media file ("ftyp" box): HEIF or AVIF by its major and compatible brands.
PictureKind KindOfBrands(QByteArrayView head) {
    if (!Starts(head, "ftyp", 4))
        return PictureKind::Other;
    // The box's size is its first four bytes, big-endian; end is clamped to the bytes actually
    // read, so a box claiming more than the head holds is scanned only as far as the head goes.
    const qsizetype boxSize = qFromBigEndian<quint32>(head.data());
    const qsizetype end = std::min(head.size(), boxSize);
    bool heif = false;
    // With a 24-byte box the major brand at 8 is read, the minor version at 12 is skipped, then
    // the brands at 16 and 20 are read, and the loop stops at 24.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) { // skips the minor version
        const QByteArrayView brand = head.sliced(at, 4);
        // An AVIF brand decides at once, even when a HEIF brand came before it.
        if (brand == "avif" || brand == "avis")
            return PictureKind::Avif;
        heif = heif || brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" ||
               brand == "heim" || brand == "heis" || brand == "mif1" || brand == "msf1";
    }
    return heif ? PictureKind::Heif : PictureKind::Other;
}
} // namespace

PictureKind PictureKindOfType(const QString &type) {
    // Upper-cased so that "jpg", "Jpg" and "JPG" all match the table.
    const QString upper = UpperCaseAscii(type);
    for (const KindName &name : TypeNames)
        if (upper == QLatin1String(name.Type))
            return PictureKindIsBuilt(name.Kind) ? name.Kind : PictureKind::Other;
    return PictureKind::Other;
}

PictureKind PictureKindOfExtension(const QString &extension) {
    // Only a name with its leading dot counts; a bare "png" gives Other.
    if (!extension.startsWith(QLatin1Char('.')))
        return PictureKind::Other;
    return PictureKindOfType(extension.mid(1));
}

PictureKind PictureKindOfPath(const QString &path) {
    return PictureKindOfExtension(ExtractFileExt(path));
}

QString PictureTypeText(PictureKind kind) {
    switch (kind) {
    // Each name is the first table entry of its kind, so PictureKindOfType reads it back as the
    // same kind.
    case PictureKind::Bitmap:
        return QStringLiteral("BMP");
    case PictureKind::Jpeg:
        return QStringLiteral("JPG");
    case PictureKind::Png:
        return QStringLiteral("PNG");
    case PictureKind::WebP:
        return QStringLiteral("WEBP");
    case PictureKind::Heif:
        return QStringLiteral("HEIF");
    case PictureKind::Avif:
        return QStringLiteral("AVIF");
    case PictureKind::JpegXl:
        return QStringLiteral("JXL");
    case PictureKind::Other:
        break;
    }
    return QString();
}

PictureKind PictureKindOfContent(QByteArrayView head) {
    if (Starts(head, "BM"))
        return PictureKind::Bitmap;
    if (Starts(head, "\xFF\xD8\xFF"))
        return PictureKind::Jpeg;
    if (Starts(head, "\x89PNG\r\n\x1A\n"))
        return PictureKind::Png;
    if (Starts(head, "RIFF") && Starts(head, "WEBP", 8))
        return PictureKind::WebP;
    // A bare JPEG XL code stream, or the JPEG XL container.
    if (Starts(head, "\xFF\x0A") || Starts(head, QByteArrayView("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return PictureKind::JpegXl;
    return KindOfBrands(head);
}

PictureKind PictureKindOfFile(const QString &path, PictureKind named) {
    QFile file(path);
    // A file that cannot be opened falls back to the kind its name gives; the open error comes
    // later, from the loader.
    if (!file.open(QIODevice::ReadOnly))
        return named;
    const PictureKind shown = PictureKindOfContent(file.read(PictureSignatureBytes));
    return shown == PictureKind::Other ? named : shown;
}

QString PictureFilePatterns() {
    QStringList patterns;
    for (const KindName &name : TypeNames)
        if (PictureKindIsBuilt(name.Kind))
            patterns << QStringLiteral("*.") + QString::fromLatin1(name.Type).toLower();
    return patterns.join(QLatin1Char(';'));
}

bool LoadPictureByKind(PictureKind kind, OtherKind other, const QString &path,
                       BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (kind == PictureKind::Other && other == OtherKind::LoadsNothing)
        return false;
    // Copies, so that a failed load leaves both objects as they were.
    BitmapPicture loaded;
    // With ReadAsJpeg, a kind that is Other is read as JPEG so that the JPEG loader's error is the
    // one reported.
    const PictureKind read =
        loaded.LoadPicture(path, kind == PictureKind::Other ? PictureKind::Jpeg : kind);
    // The JPEG object is assigned before the move, while loaded still holds the picture.
    if (read == PictureKind::Jpeg)
        jpeg.Assign(loaded);
    bitmap = std::move(loaded);
    return true;
}
