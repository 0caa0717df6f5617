#pragma once

#include <QByteArrayView>
#include <QString>

class BitmapPicture;
class JpegPicture;

// What a picture file is. A file's name says whether the program lists it (".bmp",
// ".jpg", ".png", ... in any letter case); its first bytes say how it is read, so a JPEG
// named ".png" is read as the JPEG it is. A file whose bytes are of no kind the program
// knows is read as its name says, and fails with that kind's error.
enum class PictureKind { Bitmap, Jpeg, Png, WebP, Heif, Avif, JpegXl, Other };

// From a file name's extension with its dot (".BMP", ".jpeg"), or from a whole path. A kind
// this build does not read is Other.
PictureKind PictureKindOfExtension(const QString &extension);
PictureKind PictureKindOfPath(const QString &path);
// From a list entry's type column ("BMP", "jpg", "JPEG", "HEIC").
PictureKind PictureKindOfType(const QString &type);
// A short name for a kind that PictureKindOfType reads back ("BMP", "JPG", "PNG", "WEBP",
// "HEIF", "AVIF", "JXL"), or empty for any other.
QString PictureTypeText(PictureKind kind);

// How many of a file's first bytes PictureKindOfContent needs.
inline constexpr int PictureSignatureBytes = 32;
// The kind a file's first bytes show; Other when they show none the program reads.
PictureKind PictureKindOfContent(QByteArrayView head);
// Whether this build reads the kind (a build without a format's library leaves it out).
bool PictureKindIsBuilt(PictureKind kind);
// The kind a file's first bytes show, or `named` when they show none or the file cannot be
// read.
PictureKind PictureKindOfFile(const QString &path, PictureKind named);
// The names of the files that are listed, as patterns: "*.bmp;*.jpg;*.jpeg;...".
QString PictureFilePatterns();

// What a file of any other kind gives: nothing at all, or a read as a JPEG (so that its
// error is the JPEG loader's).
enum class OtherKind { LoadsNothing, ReadAsJpeg };

// Loads a picture into the given work objects, read by its content (`kind`, from its name
// or list entry, when the content shows no kind): a JPEG into `jpeg` and then into
// `bitmap`, every other kind into `bitmap`. Every loader reads the header only. True when
// a loader ran; throws the loader's errors.
bool LoadPictureByKind(PictureKind kind, OtherKind other, const QString &path,
                       BitmapPicture &bitmap, JpegPicture &jpeg);
